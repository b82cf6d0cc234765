/*
 * Reads and writes name=value lines in a QStringList, matching a name only when it is exactly the
 * text before a line's first '='.
 */
#include "namevalue.h"

static int indexOfName(const QStringList& list, const QString& name)
{
    for (int i = 0; i < list.size(); ++i) {
        const QString& line = list.at(i);
        const int eq = line.indexOf(QLatin1Char('='));
        // For name "ab", "abc=1" fails (eq 3, not 2); a line without '=' gives eq -1 and never
        // matches.
        if (eq == name.size() && line.startsWith(name))
            return i;
    }
    return -1;
}

QString NvGet(const QStringList& list, const QString& name)
{
    const int i = indexOfName(list, name);
    if (i < 0)
        return QString();
    const QString& line = list.at(i);
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void NvSet(QStringList& list, const QString& name, const QString& value)
{
    const QString line = name + QLatin1Char('=') + value;
    const int i = indexOfName(list, name);
    if (i < 0)
        list.append(line);
    else
        list[i] = line;
}
