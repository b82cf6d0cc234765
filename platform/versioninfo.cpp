#include "versioninfo.h"

#include <QFile>
#include <cstring>

namespace
{

const char kSectionName[] = ".plumark_version";
// A version section is a few hundred bytes; anything far larger is not ours.
const quint64 kMaxSectionSize = 64 * 1024;

template <typename T> bool readAt(QFile& f, quint64 offset, T& value)
{
    const quint64 size = static_cast<quint64>(f.size());
    if (offset > size || sizeof value > size - offset || !f.seek(static_cast<qint64>(offset)))
        return false;
    return f.read(reinterpret_cast<char*>(&value), sizeof value) == static_cast<qint64>(sizeof value);
}

QByteArray readBytes(QFile& f, quint64 offset, quint64 size)
{
    if (offset > static_cast<quint64>(f.size()) || size > static_cast<quint64>(f.size()) - offset)
        return QByteArray();
    if (!f.seek(static_cast<qint64>(offset)))
        return QByteArray();
    return f.read(static_cast<qint64>(size));
}

// The fields of an ELF64 header and section header that the lookup needs (native byte order:
// the file read is the running program, or one built for the same machine).
struct ElfHeader {
    quint64 shoff;
    quint16 shentsize, shnum, shstrndx;
};

struct SectionHeader {
    quint32 name, type;
    quint64 offset, size;
    quint32 link;
};

bool readElfHeader(QFile& f, ElfHeader& h)
{
    unsigned char ident[16];
    if (!readAt(f, 0, ident) || std::memcmp(ident,
                                            "\x7f"
                                            "ELF",
                                            4) != 0)
        return false;
    const unsigned char elfClass64 = 2;
    const unsigned char nativeData = (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) ? 1 : 2;
    if (ident[4] != elfClass64 || ident[5] != nativeData)
        return false;
    return readAt(f, 0x28, h.shoff) && readAt(f, 0x3A, h.shentsize) && readAt(f, 0x3C, h.shnum) &&
           readAt(f, 0x3E, h.shstrndx) && h.shentsize >= 64;
}

bool readSection(QFile& f, const ElfHeader& h, quint64 index, SectionHeader& s)
{
    const quint64 at = h.shoff + index * h.shentsize;
    if (at < h.shoff)
        return false;
    return readAt(f, at, s.name) && readAt(f, at + 4, s.type) && readAt(f, at + 24, s.offset) &&
           readAt(f, at + 32, s.size) && readAt(f, at + 40, s.link);
}

QByteArray findSection(QFile& f)
{
    ElfHeader h;
    if (!readElfHeader(f, h) || h.shoff == 0)
        return QByteArray();
    // Large section tables keep their count and the name table's index in section 0.
    SectionHeader first;
    if (!readSection(f, h, 0, first))
        return QByteArray();
    const quint64 count = h.shnum != 0 ? h.shnum : first.size;
    const quint64 namesIndex = h.shstrndx != 0xffff ? h.shstrndx : first.link;
    const quint64 tableEnd = h.shoff + count * h.shentsize;
    if (count == 0 || namesIndex >= count || tableEnd < h.shoff || tableEnd > static_cast<quint64>(f.size()))
        return QByteArray();

    SectionHeader names;
    if (!readSection(f, h, namesIndex, names))
        return QByteArray();
    const QByteArray nameTable = readBytes(f, names.offset, names.size);
    if (nameTable.isEmpty())
        return QByteArray();

    const quint32 noBits = 8;
    for (quint64 i = 1; i < count; ++i) {
        SectionHeader s;
        if (!readSection(f, h, i, s))
            return QByteArray();
        if (s.name >= static_cast<quint64>(nameTable.size()))
            continue;
        const char* name = nameTable.constData() + s.name;
        if (QByteArray(name, qstrnlen(name, nameTable.size() - s.name)) != kSectionName)
            continue;
        if (s.type == noBits || s.size == 0 || s.size > kMaxSectionSize)
            return QByteArray();
        return readBytes(f, s.offset, s.size);
    }
    return QByteArray();
}

} // namespace

QMap<QString, QString> ParseVersionStrings(const QByteArray& section)
{
    QMap<QString, QString> strings;
    qsizetype pos = 0;
    while (pos < section.size()) {
        const qsizetype keyEnd = section.indexOf('\0', pos);
        const qsizetype valueEnd = keyEnd < 0 ? -1 : section.indexOf('\0', keyEnd + 1);
        if (valueEnd < 0)
            break; // cut off
        const QByteArray key = section.mid(pos, keyEnd - pos);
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
    const QByteArray section = findSection(f);
    if (section.isEmpty())
        return false;
    m_strings = ParseVersionStrings(section);
    return !m_strings.isEmpty();
}

bool TFileVersionInfo::ReadFileInfo()
{
    return ReadFromFile(QStringLiteral("/proc/self/exe"));
}
