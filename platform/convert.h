#pragma once
// Strict text-to-number conversions. They never depend on the user's locale: the decimal
// separator is always ".". A text that does not convert raises ConvertError naming the text.

#include <QString>

// Decimal 32-bit signed integer: an optional sign, then digits only (leading zeros allowed).
int StrToInt(const QString& s);

// Decimal number with "." as separator and an optional exponent.
double StrToFloat(const QString& s);

// "True"/"False" in any letter case, or an integer (0 is false, anything else true).
bool StrToBool(const QString& s);

// The boolean as a number, the way a stored boolean is written: "-1" or "0".
QString BoolToNumText(bool b);
