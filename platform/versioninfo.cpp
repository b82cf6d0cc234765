/*
 * Reads the version section of an ELF file through ReadElfSection, capped at kMaxSectionSize
 * bytes, and parses it into the key/value strings held in m_strings. Each read method clears the
 * strings first, so a failed read leaves them empty.
 */
#include "versioninfo.h"

#include "elffile.h"

#include <QFile>

namespace
{

const char kSectionName[] = ".plumark_version";
// A version section is a few hundred bytes; anything far larger is not ours.
const quint64 kMaxSectionSize = 64 * 1024;

} // namespace

QMap<QString, QString> ParseVersionStrings(const QByteArray& section)
{
    QMap<QString, QString> strings;
    qsizetype pos = 0;
    while (pos < section.size()) {
        // Pairs are read from NUL to NUL: "A\0B\0" gives A=B, and a value with no NUL after it
        // ends the loop.
        const qsizetype keyEnd = section.indexOf('\0', pos);
        const qsizetype valueEnd = keyEnd < 0 ? -1 : section.indexOf('\0', keyEnd + 1);
        if (valueEnd < 0)
            break; // cut off
        const QByteArray key = section.mid(pos, keyEnd - pos);
        // Padding NULs are consumed two at a time as a pair with an empty key and skipped.
        if (!key.isEmpty()) // padding
            strings.insert(QString::fromUtf8(key),
                           QString::fromUtf8(section.mid(keyEnd + 1, valueEnd - keyEnd - 1)));
        pos = valueEnd + 1;
    }
    return strings;
}

bool TFileVersionInfo::ReadFromFile(const QString& path)
{
    m_strings.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return ReadFromDevice(f);
}

bool TFileVersionInfo::ReadFromDevice(QIODevice& file)
{
    m_strings.clear();
    const QByteArray section = ReadElfSection(file, kSectionName, kMaxSectionSize);
    if (section.isEmpty())
        return false;
    m_strings = ParseVersionStrings(section);
    return !m_strings.isEmpty();
}

bool TFileVersionInfo::ReadFileInfo()
{
    // On Linux, /proc/self/exe is the link to the running program's executable.
    return ReadFromFile(QStringLiteral("/proc/self/exe"));
}
