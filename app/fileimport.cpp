#include "fileimport.h"

#include "lockedfile.h"
#include "paintwork.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString Failure(const char* what, int error)
{
    return QStringLiteral("%1 (%2)").arg(QLatin1String(what), FileErrorReason(error));
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies the whole of in from its start, whatever was read from it before.
bool CopyContents(int in, int out, QString& why)
{
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(in, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = Failure("no se pudo leer", errno);
            return false;
        }
        if (n == 0)
            return true;
        if (!WriteAll(out, buffer, size_t(n))) {
            why = Failure("no se pudo escribir la copia", errno);
            return false;
        }
        offset += n;
    }
}

// A part file is named ".imp-" and six letters of mkostemp's, and is locked (flock) by the copy
// that writes it for as long as that runs: one that nobody holds was left by a copy that was
// killed, and may be as large as a whole key store.
const char kPartPrefix[] = ".imp-";
constexpr size_t kPartNameLength = sizeof kPartPrefix - 1 + 6;

bool IsPartName(const char* name)
{
    return std::strlen(name) == kPartNameLength &&
           std::strncmp(name, kPartPrefix, sizeof kPartPrefix - 1) == 0;
}

// Gives the finished temporary file its name. Without replace, a file of that name that exists
// (or appears meanwhile) is never replaced.
bool Publish(const QByteArray& src, const QByteArray& dst, bool replace)
{
    if (replace)
        return std::rename(src.constData(), dst.constData()) == 0;
    if (renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a hard link is refused as well when the name is taken.
    if (link(src.constData(), dst.constData()) != 0)
        return false;
    unlink(src.constData());
    return true;
}

bool EnsurePrivateFolder(const QString& folder, QString& why)
{
    if (QFileInfo(folder).isDir())
        return true;
    // mkdir's mode is cut by the umask, so the mode is set again once the folder is there.
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), 0700) == 0)
        return true;
    why = QStringLiteral("no se pudo crear la carpeta \"%1\" (%2)")
              .arg(QFileInfo(folder).fileName(), FileErrorReason(errno));
    return false;
}

enum class TContent { None, InTheWay, Same, Other };

// What is at target next to the whole of in: nothing, something that is no file (a link that
// leads nowhere, a FIFO, a folder), a file of the same bytes, or one of other bytes (also when it
// cannot be read).
TContent CompareWith(int in, const QString& target)
{
    QFile file;
    QString why;
    const QFileInfo info(target);
    if (!info.isFile())
        return info.exists() || info.isSymLink() ? TContent::InTheWay : TContent::None;
    if (!OpenRegularFile(target, file, why))
        return TContent::Other;
    struct stat ours {
    }, theirs{};
    if (::fstat(in, &ours) != 0 || ::fstat(file.handle(), &theirs) != 0 || ours.st_size != theirs.st_size)
        return TContent::Other;
    static constexpr size_t kChunk = 64 * 1024;
    QByteArray a(kChunk, Qt::Uninitialized), b(kChunk, Qt::Uninitialized);
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(in, a.data(), kChunk, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? TContent::Same : TContent::Other;
        // The other file is read to the same length, in as many reads as it takes.
        for (ssize_t got = 0; got < n;) {
            const ssize_t m = ::pread(file.handle(), b.data() + got, size_t(n - got), offset + got);
            if (m < 0 && errno == EINTR)
                continue;
            if (m <= 0)
                return TContent::Other;
            got += m;
        }
        if (std::memcmp(a.constData(), b.constData(), size_t(n)) != 0)
            return TContent::Other;
        offset += n;
    }
}

bool HasExtension(const QString& name, const QStringList& extensions)
{
    for (const QString& ext : extensions) {
        const QString suffix = QLatin1Char('.') + ext;
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

bool WriteFilePrivate(const QString& target, bool replace, const std::function<bool(int fd)>& write,
                      QString& why)
{
    why.clear();
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    RemoveUnheldIn(folder, IsPartName);
    // A short name of a fixed length: target's own name may be as long as a name can be.
    QByteArray temp;
    const int fd = MakeLockedTemp(temp, folder + '/' + kPartPrefix + "XXXXXX");
    if (fd < 0) {
        why = Failure("no se pudo escribir la copia", errno);
        return false;
    }
    // The mode is set on the descriptor, so the umask does not count.
    bool ok = ::fchmod(fd, 0600) == 0 && write(fd) && ::fsync(fd) == 0;
    int error = errno;
    // Published or removed while still open, so that its lock keeps cleaners off it until then;
    // fsync has reported any write error already.
    if (ok) {
        if (Publish(temp, QFile::encodeName(target), replace)) {
            ::close(fd);
            return true;
        }
        error = errno;
        why = error == EEXIST || error == EISDIR ? FileErrorReason(error)
                                                 : Failure("no se pudo escribir la copia", error);
    } else if (why.isEmpty()) {
        why = Failure("no se pudo escribir la copia", error);
    }
    ::unlink(temp.constData());
    ::close(fd);
    errno = error;
    return false;
}

bool CopyFilePrivate(QFile& source, const QString& target, bool replace, QString& why)
{
    return WriteFilePrivate(
        target, replace, [&](int fd) { return CopyContents(source.handle(), fd, why); }, why);
}

bool CopyFilePrivate(const QString& source, const QString& target, bool replace, QString& why)
{
    QFile in;
    return OpenRegularFile(source, in, why) && CopyFilePrivate(in, target, replace, why);
}

TImportResult ImportFileInto(const QString& source, const QString& folder, const QStringList& extensions,
                             const std::function<bool(const QString&)>& mayReplace, QString& message)
{
    const QString name = QFileInfo(source).fileName();
    if (!HasExtension(name, extensions))
        return TImportResult::Refused;
    const auto fail = [&](const QString& why) {
        message = QStringLiteral("No se pudo importar \"%1\": %2.").arg(name, why);
        return TImportResult::Failed;
    };
    QString why;
    QFile in;
    if (!OpenRegularFile(source, in, why) || !EnsurePrivateFolder(folder, why))
        return fail(why);
    const QString target = folder + QLatin1Char('/') + name;
    const QString existing = QFileInfo(target).canonicalFilePath();
    if (!existing.isEmpty() && existing == QFileInfo(source).canonicalFilePath())
        return TImportResult::AlreadyThere;
    // Another copy of the program may put a file of that name there between the comparison and
    // the copy: the copy is named only where nothing is, and what it finds there instead is
    // compared in turn. Both reads and the copy may take long (a large file, a slow stick): the
    // window paints on.
    for (int attempt = 0;; ++attempt) {
        TContent content = TContent::None;
        RunPainting([&] { content = CompareWith(in.handle(), target); });
        if (content == TContent::Same)
            return TImportResult::Copied;
        // Another profile may sign with the file of that name: it is never lost unasked.
        if (content == TContent::Other &&
            !(mayReplace &&
              mayReplace(QStringLiteral("Ya hay un archivo \"%1\" con otro contenido en la carpeta "
                                        "\"%2\".\n¿Desea reemplazarlo?")
                             .arg(name, QFileInfo(folder).fileName())))) {
            message = QStringLiteral("No se importó \"%1\": se conserva el archivo que ya estaba.").arg(name);
            return TImportResult::Kept;
        }
        // A yes replaces whatever is there by then: the user chose. What is no file goes too.
        const bool replace = content != TContent::None;
        bool copied = false;
        int error = 0;
        RunPainting([&] {
            copied = CopyFilePrivate(in, target, replace, why);
            error = errno;
        });
        if (copied)
            return TImportResult::Copied;
        if (replace || error != EEXIST || attempt == 8)
            return fail(why);
    }
}

QStringList ListFolderFiles(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}
