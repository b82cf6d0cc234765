#pragma once
// Base64 (RFC 4648, standard alphabet, with padding) as the stored hashes and secrets use it.

#include <QByteArray>
#include <QString>

// Strict standard Base64: a length that is a multiple of 4, only the standard alphabet, and "="
// only as the last one or two characters. Blanks and line breaks are refused like any other
// stranger. Unused low bits of the last character are ignored, as the common decoders do.
// Returns false, leaving out as it was, for a text that is not such Base64.
bool DecodeBase64(const QString& text, QByteArray& out);

QString EncodeBase64(const QByteArray& bytes);
