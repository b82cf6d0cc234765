/*
 * Checks a signing output path before a back end runs and cleans up after one. ClassifyOutputPath
 * tells what already stands at the path, OutputPathRefusal turns a refused kind into its message,
 * RemovePartFiles deletes the partial files one back-end process left, and StampFile records a
 * regular file's identity.
 */
#include "outputpath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

// The same file under both names: the same name once made absolute, or the same file once links
// are followed.
static bool SameFile(const QString& a, const QString& b, const struct stat& aTarget)
{
    // The name comparison comes first; b is looked up with stat only when the names differ.
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    struct stat bTarget {
    };
    return stat(QFile::encodeName(b).constData(), &bTarget) == 0 && aTarget.st_dev == bTarget.st_dev &&
           aTarget.st_ino == bTarget.st_ino;
}

TOutputPathKind ClassifyOutputPath(const QString& path, const QString& source)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat link {
    };
    // lstat fails only when nothing at all is at the path, not even a link, and only then is the
    // path free.
    if (path.isEmpty() || lstat(native.constData(), &link) != 0)
        return TOutputPathKind::Free;
    struct stat target {
    };
    // A link that leads nowhere is still something of the user's at that path.
    if (stat(native.constData(), &target) != 0)
        return TOutputPathKind::Present;
    // Tested before the kind checks, so the source reached through another name or a link is
    // reported as Source.
    if (!source.isEmpty() && SameFile(path, source, target))
        return TOutputPathKind::Source;
    if (S_ISDIR(target.st_mode))
        return TOutputPathKind::Folder;
    if (!S_ISREG(target.st_mode))
        return TOutputPathKind::Special;
    return TOutputPathKind::Present;
}

QString OutputPathRefusal(TOutputPathKind kind, const QString& path)
{
    // The back ends refuse both in the same words.
    switch (kind) {
    case TOutputPathKind::Folder:
        return QStringLiteral("La salida es una carpeta, no un archivo: ") + path;
    case TOutputPathKind::Special:
        return QStringLiteral("La salida no es un archivo común (es una tubería o un dispositivo): ") + path;
    case TOutputPathKind::Source:
        return QStringLiteral("El archivo de salida no puede ser el mismo archivo PDF de entrada.");
    default:
        return QString();
    }
}

void RemovePartFiles(const QString& output, qint64 pid)
{
    if (output.isEmpty() || pid <= 0)
        return;
    const QFileInfo out(output);
    // With output "/d/out.pdf" and pid 42, ".out.pdf.42.3fa.part" is removed, but
    // ".out.pdf.421.3fa.part" and ".out.pdf.42.3fa.tmp" are not.
    const QString prefix =
        QLatin1Char('.') + out.fileName() + QLatin1Char('.') + QString::number(pid) + QLatin1Char('.');
    static const QRegularExpression tail(QStringLiteral("^[0-9a-f]{1,16}\\.part$"));
    QDir dir = out.absoluteDir();
    // Hidden is needed because the names start with "."; links are not listed, so a link named
    // like a part file is never removed.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (name.startsWith(prefix) && tail.match(QStringView(name).mid(prefix.size())).hasMatch())
            dir.remove(name);
    }
}

TFileStamp StampFile(const QString& path)
{
    TFileStamp stamp;
    struct stat st {
    };
    // A missing or non-regular file gives the stamp as default-constructed, without regular set.
    if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    stamp.regular = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}
