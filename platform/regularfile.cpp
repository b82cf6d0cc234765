/*
 * Opens user-chosen paths only when they are regular files, and turns errno values and file types
 * into short Spanish reasons. OpenRegularFile checks the path with stat, opens it without
 * blocking, and checks it again with fstat. It then hands the descriptor to QFile with
 * AutoCloseHandle.
 */
#include "regularfile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString NotRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("es una carpeta");
    if (S_ISFIFO(mode))
        return QStringLiteral("es una tubería (FIFO), no un archivo");
    if (S_ISSOCK(mode))
        return QStringLiteral("es un socket, no un archivo");
    // Any type that is not a directory, FIFO or socket reaches this line; stat follows links, so
    // it is taken as a device.
    return QStringLiteral("es un dispositivo, no un archivo");
}

QString CannotOpen(int error)
{
    return QStringLiteral("no se pudo abrir (%1)").arg(FileErrorReason(error));
}

} // namespace

QString FileErrorReason(int error)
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
        // Other errors use the C library's message, decoded from the local encoding, so its
        // language follows the system.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool OpenRegularFile(const QString& path, QFile& file, QString& why)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {
    };
    // Looked at before it is opened: opening a device may already act on it.
    if (::stat(name.constData(), &st) != 0) {
        // A missing file reads as "no existe" alone; other stat failures get the "no se pudo abrir
        // (...)" wrapper.
        why = errno == ENOENT ? FileErrorReason(errno) : CannotOpen(errno);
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
        why = CannotOpen(errno);
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // When fstat itself failed, st still holds the regular mode from stat, so errno gives the
        // reason. Otherwise the file was swapped for a non-regular one, and its type is named.
        why = S_ISREG(st.st_mode) ? CannotOpen(errno) : NotRegular(st.st_mode);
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
