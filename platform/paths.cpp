/*
 * Builds installation paths by joining the current directory and a relative name.
 */
#include "paths.h"

#include <QDir>

QString CurrentDir()
{
    return QDir::currentPath();
}

QString InstallPath(const QString& rel)
{
    QString dir = CurrentDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + rel;
}
