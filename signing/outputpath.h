#pragma once
// What stands at the path a signed document is to be written to, and the hidden part file a back
// end writes beside it before renaming it into place.

#include <QString>

enum class TOutputPathKind {
    Free,    // nothing there: the signed file goes there unasked
    Present, // a file, or a symbolic link (a dangling one too): replaced only when the user says so
    Folder,  // refused
    Special, // a named pipe, a device or a socket, or a link to one: refused
    Source   // the document being signed, by its own name or another (a link): refused
};

// What stands at path, the output of signing source.
TOutputPathKind ClassifyOutputPath(const QString& path, const QString& source);

// The message that refuses a folder, a special file or the source at path; empty for the other
// kinds.
QString OutputPathRefusal(TOutputPathKind kind, const QString& path);

// Removes the part files that the back end with process id pid, now ended, left beside output
// (".<name>.<pid>.<hex>.part"). Nothing else is touched.
void RemovePartFiles(const QString& output, qint64 pid);

// What tells one file at a path from another: a file written anew (renamed into place, or
// rewritten) differs from the one that was there before.
struct TFileStamp {
    bool regular = false; // a regular file is there, links followed
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const TFileStamp& o) const
    {
        return regular == o.regular && device == o.device && inode == o.inode && size == o.size &&
               modifiedNs == o.modifiedNs;
    }
    bool operator!=(const TFileStamp& o) const { return !(*this == o); }
};

TFileStamp StampFile(const QString& path);
