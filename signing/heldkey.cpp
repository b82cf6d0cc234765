/*
 * Ties the held key password to the identity of its key file, read with stat, so that comparing it
 * with CurrentKeyTarget later tells whether the password may still be sent.
 */
#include "heldkey.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

TKeyTarget CurrentKeyTarget()
{
    TKeyTarget target;
    if (GSignMethod != stPFX && GSignMethod != stToken)
        return target;
    target.method = GSignMethod;
    target.path =
        QDir::cleanPath(QDir::current().absoluteFilePath(GSignMethod == stPFX ? GPfxPath : GPkcs11Conf));
    struct stat st {
    };
    // A file that is not there has no identity: the back end says it is missing.
    if (::stat(QFile::encodeName(target.path).constData(), &st) == 0) {
        target.device = quint64(st.st_dev);
        target.inode = quint64(st.st_ino);
        target.size = qint64(st.st_size);
        // Seconds and nanoseconds in one count: 5 s and 20 ns give 5000000020.
        target.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return target;
}

void HoldKeyPassword(const QString& password)
{
    GKeyPassword = password;
    GKeyPasswordFor = password.isEmpty() ? TKeyTarget() : CurrentKeyTarget();
}

void ForgetKeyPasswordForOtherTarget()
{
    if (GKeyPasswordFor != CurrentKeyTarget())
        ForgetKeyPassword();
}

void ForgetKeyPassword()
{
    GKeyPassword.clear();
    GKeyPasswordFor = TKeyTarget();
}
