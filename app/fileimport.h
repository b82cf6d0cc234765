#pragma once
// The files a user brings into the installation: PKCS#11 configurations into conf/, key stores
// into keystore/, signature images into firmas/. Each arrives whole or not at all, readable by
// its owner only, and never lands under a name it was not meant for. Only regular files are
// taken (OpenRegularFile). Whatever fails says why, in a few Spanish words that follow the file's
// name in a message ("es una carpeta").

#include "regularfile.h"

#include <QString>
#include <QStringList>
#include <functional>

// Makes target through a temporary file of a short name in target's folder, filled by write
// (given the temporary file's descriptor; false when it failed, with errno set), then gives it
// target's name in one step, with mode 0600 whatever the umask. With replace an earlier target
// is replaced; without, it is left alone and the write fails with errno EEXIST (a name taken
// meanwhile included: the check and the naming are one step). A write that fails leaves no
// temporary file behind and any earlier target as it was; temporary files that writes killed
// before they ended left in that folder are removed first (never one a running write holds).
bool WriteFilePrivate(const QString& target, bool replace, const std::function<bool(int fd)>& write,
                      QString& why);

// WriteFilePrivate with the contents of source (from its start), or of the file at source.
bool CopyFilePrivate(QFile& source, const QString& target, bool replace, QString& why);
bool CopyFilePrivate(const QString& source, const QString& target, bool replace, QString& why);

enum class TImportResult {
    Copied,       // the file is in the folder under its own name
    AlreadyThere, // the file chosen is the one in the folder: nothing was written
    Kept,         // a file of that name with other content stays, as asked: see the message
    Refused,      // its name does not end in one of the extensions
    Failed        // the folder or the copy could not be made: see the message
};

// Copies a file chosen anywhere into folder under its own name when its name ends in "." and one
// of extensions (letter case ignored). A missing folder is created, private to the user (0700).
// A file of that name with the same content is taken as it is; one with other content is
// replaced only when mayReplace, given the question to put, says yes (asked before anything is
// written). Another copy of the program importing a file of that name at the same moment never
// has its file replaced unasked: the copy is named only where no file is, and a file found there
// then is compared (and asked about) in turn. When it fails or keeps the earlier file, message
// says so, naming the file. The reads and the copy run off the GUI thread while the windows keep
// painting, taking no user input.
TImportResult ImportFileInto(const QString& source, const QString& folder, const QStringList& extensions,
                             const std::function<bool(const QString& question)>& mayReplace,
                             QString& message);

// The names of the files directly in folder that match pattern (letter case ignored), in name
// order; none when the folder is missing.
QStringList ListFolderFiles(const QString& folder, const QString& pattern);
