#pragma once
// Files a running copy of the program holds with a lock (flock) for as long as it works on them
// (an import's part file, a page being drawn): one that nobody holds was left by a copy that was
// killed, and may be removed by the next. The lock goes with the descriptor, however a copy ends.

#include <QByteArray>
#include <functional>
#include <sys/stat.h>

// Takes the lock on a file just created (fd); false when a cleaner removed it before the lock
// was had, or someone else holds it. On a file system without locks no cleaner can take it
// either: true.
bool LockNewFile(int fd);

// Makes a new file from pattern, whose "XXXXXX" followed by suffixLength more characters
// mkostemps fills in, and locks it; -1 with errno set when it cannot.
int MakeLockedTemp(QByteArray& name, const QByteArray& pattern, int suffixLength = 0);

// Removes name from folder (a descriptor) when it is a regular file that nobody holds and that
// left() takes (looked at as opened), still the same file under that name once the lock is had;
// follows no link. True when it was removed.
bool RemoveUnheld(int folder, const char* name, const std::function<bool(const struct stat&)>& left = {});

// Removes from folder every file whose name ours() takes and that RemoveUnheld removes.
void RemoveUnheldIn(const QByteArray& folder, const std::function<bool(const char* name)>& ours,
                    const std::function<bool(const struct stat&)>& left = {});
