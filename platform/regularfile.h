#pragma once
// Opening a file the user chose, taking regular files only: a folder, a FIFO or a device chosen
// (or swapped in at the last moment) is refused without waiting on it. Whatever fails says why,
// in a few Spanish words that follow the file's name in a message ("es una carpeta").

#include <QString>

class QFile;

// Opens path into file for reading when it is a regular file; otherwise false with why.
bool OpenRegularFile(const QString& path, QFile& file, QString& why);

// The system's reason for error (an errno value), in the words a user reads.
QString FileErrorReason(int error);
