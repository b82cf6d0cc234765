/*
 * Text helpers on QString that treat only "/" as a path separator; the path functions share
 * lastSeparator and extensionStart, so a dot counts only inside the last component.
 */
#include "strutil.h"

QString Trim(const QString& s)
{
    int begin = 0;
    int end = s.size();
    // Both ends stop at the first character above code 32, so "\t ab \n" gives "ab"; an all-blank
    // text leaves begin equal to end and gives "".
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

bool IsBlank(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 32)
            return false;
    return true;
}

QString NormalizedUserName(const QString& name)
{
    return name.toLower();
}

// ":" and "\" are ordinary characters of a file name here.
static int lastSeparator(const QString& path)
{
    return path.lastIndexOf(QLatin1Char('/'));
}

QString ExtractFileName(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

static int extensionStart(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last "/" belongs to a folder: "dir.v/file" has no extension, while
    // ".bashrc" is all extension.
    return dot > lastSeparator(path) ? dot : -1;
}

QString ExtractFileExt(const QString& path)
{
    const int dot = extensionStart(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString ChangeFileExt(const QString& path, const QString& ext)
{
    const int dot = extensionStart(path);
    return (dot < 0 ? path : path.left(dot)) + ext;
}

QStringList SplitWords(const QString& s, QChar sep)
{
    return s.split(sep, Qt::SkipEmptyParts);
}
