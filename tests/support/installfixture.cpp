/*
 * Builds a throwaway installation tree in a temporary folder and makes it the working directory,
 * so code that looks for its files relative to the current directory finds this copy. The
 * constructor creates the subfolders, copies the empty database, SQLite library and logging
 * configuration, and links the runtime, libraries, jars and tools. Any failing step leaves isValid
 * false. writeScript and its two wrappers replace a linked program with an executable shell
 * script. RunLayout runs CMake in script mode to lay out a full installation in a given folder.
 */
#include "installfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace
{

const QString kInstall = QStringLiteral(PLUMARK_INSTALL_DIR);

// The target is removed first because QFile::copy does not overwrite an existing file.
bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A link to what the build's folder links or holds at rel.
bool linkLike(const QString& rel, const QString& root)
{
    // A symbolic link in the build's tree is followed to its target, so the new link reaches the
    // same file whether the source is a link or the file itself.
    const QFileInfo source(kInstall + QLatin1Char('/') + rel);
    const QString target = source.isSymLink() ? source.symLinkTarget() : source.absoluteFilePath();
    QFile::remove(root + QLatin1Char('/') + rel);
    return QFile::link(target, root + QLatin1Char('/') + rel);
}

} // namespace

InstallFixture::InstallFixture(const QString& dirName)
{
    // Without a temporary folder the fixture stays invalid, and both paths stay empty, so the
    // destructor has nothing to undo.
    if (!m_tmp.isValid())
        return;
    m_root = m_tmp.path() + QLatin1Char('/') + dirName;
    QDir dir;
    // The && short-circuits, so no further step runs after the first failure.
    bool ok = true;
    for (const char* sub : {"conf", "keystore", "firmas", "bin/plumark/runtime/bin", "bin/plumark/jwt_tokens",
                            "bin/poppler/Library/bin"})
        ok = ok && dir.mkpath(m_root + QLatin1Char('/') + QLatin1String(sub));
    ok = ok && copyFile(QStringLiteral(PLUMARK_EMPTY_DB), path(QStringLiteral("conf/data.db")));
    ok = ok && copyFile(kInstall + QStringLiteral("/conf/libsqlite3.so"),
                        path(QStringLiteral("conf/libsqlite3.so")));
    ok = ok &&
         copyFile(kInstall + QStringLiteral("/conf/logback.xml"), path(QStringLiteral("conf/logback.xml")));
    // The runtime's own folder, where the worker runs it, with links to the build's: the
    // class-data archives are named from there. Its java is a link a test may replace.
    ok = ok && linkLike(QStringLiteral("bin/plumark/runtime/bin/java"), m_root);
    ok = ok && linkLike(QStringLiteral("bin/plumark/runtime/lib"), m_root);
    ok = ok && linkLike(QStringLiteral("bin/plumark/lib"), m_root);
    ok = ok && linkLike(QStringLiteral("bin/poppler/Library/bin/pdfinfo"), m_root);
    ok = ok && linkLike(QStringLiteral("bin/poppler/Library/bin/pdftoppm"), m_root);
    const QStringList jars =
        QDir(kInstall + QStringLiteral("/bin/plumark")).entryList({QStringLiteral("*.jar")});
    for (const QString& jar : jars)
        ok = ok && linkLike(QStringLiteral("bin/plumark/") + jar, m_root);
    // Gives the owner read and write on the copy, so tests can write the database whatever
    // permissions it was copied with.
    QFile::setPermissions(path(QStringLiteral("conf/data.db")), QFile::ReadOwner | QFile::WriteOwner);
    m_previousDir = QDir::currentPath();
    // The previous directory is recorded before switching, so the destructor goes back to it even
    // if the switch fails.
    m_valid = ok && QDir::setCurrent(m_root);
}

InstallFixture::~InstallFixture()
{
    if (!m_previousDir.isEmpty())
        QDir::setCurrent(m_previousDir);
    // A test may have made the folder read-only; make it removable again.
    if (!m_root.isEmpty())
        QFile::setPermissions(m_root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool InstallFixture::writeScript(const QString& rel, const QString& scriptBody)
{
    const QString file = path(rel);
    // Removing first replaces the link itself instead of writing through it into the file it
    // points at.
    QFile::remove(file);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n");
    f.write(scriptBody.toUtf8());
    f.write("\n");
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool InstallFixture::setJavaScript(const QString& scriptBody)
{
    return writeScript(QStringLiteral("bin/plumark/runtime/bin/java"), scriptBody);
}

bool InstallFixture::setToolScript(const QString& tool, const QString& scriptBody)
{
    return writeScript(QStringLiteral("bin/poppler/Library/bin/") + tool, scriptBody);
}

bool RunLayout(const QString& dir, const QStringList& extraArgs)
{
    QStringList args{QStringLiteral("-DINSTALL_DIR=") + dir};
    args += QStringLiteral(PLUMARK_LAYOUT_ARGS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    args += extraArgs;
    args += {QStringLiteral("-P"), QStringLiteral(PLUMARK_LAYOUT_SCRIPT)};
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(PLUMARK_CMAKE_COMMAND), args);
    // Waits up to ten minutes; a timeout, a crash or a non-zero exit code all count as failure.
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
