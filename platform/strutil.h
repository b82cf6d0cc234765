#pragma once
// Text helpers shared by every subsystem.

#include <QString>
#include <QStringList>

// Removes leading and trailing characters of code 32 or below (blanks and control characters).
// Unlike QString::trimmed(), a no-break space or other Unicode space is kept.
QString Trim(const QString& s);

// True when nothing is left of the text after Trim.
bool IsBlank(const QString& s);

// A user name in the form accounts are stored and looked up in: Unicode lower case, so that a
// name typed in any letter case, accented capitals and Ñ included, finds its account.
QString NormalizedUserName(const QString& name);

// The last path component: the text after the last "/" (only "/" separates folders here).
QString ExtractFileName(const QString& path);

// The text from the last "." of the last path component on; empty when that component has no dot.
QString ExtractFileExt(const QString& path);

// The path with its extension (see ExtractFileExt) replaced by ext; ext may be empty.
QString ChangeFileExt(const QString& path, const QString& ext);

// Splits at sep; a run of separators counts as one and separators at either end are ignored.
QStringList SplitWords(const QString& s, QChar sep);
