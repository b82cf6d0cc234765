#include "fileimport.h"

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

// The system's reason, in the words a user reads.
QString Reason(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("no existe");
    case EACCES:
    case EPERM:
        return QStringLiteral("permiso denegado");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("no queda espacio en el disco");
    case EROFS:
        return QStringLiteral("el disco es de solo lectura");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre es demasiado largo");
    case EISDIR:
        return QStringLiteral("hay una carpeta con ese nombre");
    case EEXIST:
        return QStringLiteral("ya hay un archivo con ese nombre");
    case EIO:
        return QStringLiteral("error de lectura o escritura en el disco");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString Failure(const char* what, int error)
{
    return QStringLiteral("%1 (%2)").arg(QLatin1String(what), Reason(error));
}

QString NotRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("es una carpeta");
    if (S_ISFIFO(mode))
        return QStringLiteral("es una tubería (FIFO), no un archivo");
    if (S_ISSOCK(mode))
        return QStringLiteral("es un socket, no un archivo");
    return QStringLiteral("es un dispositivo, no un archivo");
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
              .arg(QFileInfo(folder).fileName(), Reason(errno));
    return false;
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

bool OpenRegularFile(const QString& path, QFile& file, QString& why)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {
    };
    // Looked at before it is opened: opening a device may already act on it.
    if (::stat(name.constData(), &st) != 0) {
        why = errno == ENOENT ? Reason(errno) : Failure("no se pudo abrir", errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = NotRegular(st.st_mode);
        return false;
    }
    // Opened without waiting, and looked at again: a FIFO put in its place meanwhile would
    // otherwise hold the window until something wrote to it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = Failure("no se pudo abrir", errno);
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISREG(st.st_mode) ? Failure("no se pudo abrir", errno) : NotRegular(st.st_mode);
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        why = QStringLiteral("no se pudo abrir");
        ::close(fd);
        return false;
    }
    return true;
}

bool WriteFilePrivate(const QString& target, bool replace, const std::function<bool(int fd)>& write,
                      QString& why)
{
    why.clear();
    // A short name of a fixed length: target's own name may be as long as a name can be.
    QByteArray temp = QFile::encodeName(QFileInfo(target).absolutePath() + QStringLiteral("/.imp-XXXXXX"));
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        why = Failure("no se pudo escribir la copia", errno);
        return false;
    }
    // The mode is set on the descriptor, so the umask does not count.
    bool ok = ::fchmod(fd, 0600) == 0 && write(fd) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        if (Publish(temp, QFile::encodeName(target), replace))
            return true;
        error = errno;
        why = error == EEXIST || error == EISDIR ? Reason(error)
                                                 : Failure("no se pudo escribir la copia", error);
    } else if (why.isEmpty()) {
        why = Failure("no se pudo escribir la copia", error);
    }
    ::unlink(temp.constData());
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
                             QString& message)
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
    return CopyFilePrivate(in, target, true, why) ? TImportResult::Copied : fail(why);
}

QStringList ListFolderFiles(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}
