#pragma once
// The files a user brings into the installation: PKCS#11 configurations into conf/, key stores
// into keystore/, signature images into firmas/. Each arrives whole or not at all, readable by
// its owner only, and never lands under a name it was not meant for.

#include <QString>
#include <QStringList>

// Copies source to target through a temporary file in target's folder, then gives it target's
// name in one step, with mode 0600 whatever the umask. With replace an earlier target is replaced;
// without, it is left alone and the copy fails. A copy that fails leaves no temporary file behind
// and any earlier target as it was.
bool CopyFilePrivate(const QString& source, const QString& target, bool replace);

enum class TImportResult {
    Copied,       // the file is in the folder under its own name
    AlreadyThere, // the file chosen is the one in the folder: nothing was written
    Refused,      // its name does not end in one of the extensions
    Failed        // the folder or the copy could not be made
};

// Copies a file chosen anywhere into folder under its own name, replacing a file of that name,
// when its name ends in "." and one of extensions (letter case ignored). A missing folder is
// created, private to the user (0700).
TImportResult ImportFileInto(const QString& source, const QString& folder, const QStringList& extensions);

// The names of the files directly in folder that match pattern (letter case ignored), in name
// order; none when the folder is missing.
QStringList ListFolderFiles(const QString& folder, const QString& pattern);
