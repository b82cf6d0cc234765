#pragma once
// Records travel between the windows and the store as lists of name=value lines.
// The value of a name is the text after the first "=" of the first line with that name;
// a missing name reads as the empty text.

#include <QString>
#include <QStringList>

QString NvGet(const QStringList& list, const QString& name);

// Replaces the value of the first line with that name in place, or appends "name=value".
// An empty value leaves the line "name=".
void NvSet(QStringList& list, const QString& name, const QString& value);
