/*
 * Creates, locks and sweeps temporary files whose flock marks a live owner. MakeLockedTemp creates
 * a file and locks it through LockNewFile. RemoveUnheldIn walks a folder and hands each name
 * ours() accepts to RemoveUnheld, which deletes a file only when it can lock that file itself.
 */
#include "lockedfile.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool LockNewFile(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;
    struct stat st {
    };
    // A link count of zero means a cleaner unlinked the file between its creation and this lock,
    // so the caller must not use it.
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

int MakeLockedTemp(QByteArray& name, const QByteArray& pattern, int suffixLength)
{
    // Up to eight fresh names: each lost race closes the unlinked file and tries again, and after
    // the eighth the result is -1 with EBUSY.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The name is reset every attempt because mkostemps overwrites the X's in place.
        name = pattern;
        const int fd = ::mkostemps(name.data(), suffixLength, O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (LockNewFile(fd))
            return fd;
        ::close(fd);
    }
    errno = EBUSY;
    return -1;
}

bool RemoveUnheld(int folder, const char* name, const std::function<bool(const struct stat&)>& left)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {
    }, named{};
    // Still the same file under that name once the lock is had: one that was published or
    // removed meanwhile is not ours to touch.
    const bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && (!left || left(opened)) &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
                         ::unlinkat(folder, name, 0) == 0;
    ::close(fd);
    return removed;
}

void RemoveUnheldIn(const QByteArray& folder, const std::function<bool(const char* name)>& ours,
                    const std::function<bool(const struct stat&)>& left)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir))
        if (ours(entry->d_name))
            RemoveUnheld(::dirfd(dir), entry->d_name, left);
    ::closedir(dir);
}
