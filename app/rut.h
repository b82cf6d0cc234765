#pragma once
// The Chilean RUT: its check digit, its written form and its check. No widgets: the RUT fields'
// key filter and exit step are in utils.h.

#include <QString>

// The RUT's check digit ("0" to "9" or "K") for its number, or "E" when the number holds
// anything but decimal digits.
QString RutCheckDigit(const QString& Body);
// 12.345.678-5 from 123456785 and the like; the text without dashes and dots when its number
// does not read as a 32-bit integer.
QString FormatRut(const QString& Text);
// True when the text's check digit (after the "-") is the right one for its number.
bool IsValidRut(const QString& Text);
