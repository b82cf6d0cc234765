#include "fileimport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool CopyContents(QFile& in, QFile& out)
{
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out.write(buffer, n) != n)
            return false;
    }
}

// Gives the finished temporary file its name. Without replace, a file of that name that exists
// (or appears meanwhile) is never replaced.
bool Publish(const QString& from, const QString& to, bool replace)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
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

bool EnsurePrivateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    // mkdir's mode is cut by the umask, so the mode is set again once the folder is there.
    return QDir().mkdir(folder, kPrivateFolder) && QFile::setPermissions(folder, kPrivateFolder);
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

bool CopyFilePrivate(const QString& source, const QString& target, bool replace)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo info(target);
    QTemporaryFile out(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                       QStringLiteral(".XXXXXX"));
    if (!out.open() || !out.setPermissions(kPrivateFile) || !CopyContents(in, out) || !out.flush() ||
        fsync(out.handle()) != 0)
        return false;
    if (!Publish(out.fileName(), target, replace))
        return false;
    out.setAutoRemove(false);
    return true;
}

TImportResult ImportFileInto(const QString& source, const QString& folder, const QStringList& extensions)
{
    const QString name = QFileInfo(source).fileName();
    if (!HasExtension(name, extensions))
        return TImportResult::Refused;
    if (!EnsurePrivateFolder(folder))
        return TImportResult::Failed;
    const QString target = folder + QLatin1Char('/') + name;
    const QString existing = QFileInfo(target).canonicalFilePath();
    if (!existing.isEmpty() && existing == QFileInfo(source).canonicalFilePath())
        return TImportResult::AlreadyThere;
    return CopyFilePrivate(source, target, true) ? TImportResult::Copied : TImportResult::Failed;
}

QStringList ListFolderFiles(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}
