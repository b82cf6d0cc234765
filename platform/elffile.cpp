#include "elffile.h"

#include <QIODevice>
#include <cstring>

namespace
{

quint64 fileSize(const QIODevice& f)
{
    return static_cast<quint64>(f.size());
}

// True when [offset, offset + length) lies inside the file; no sum may wrap around.
bool inside(const QIODevice& f, quint64 offset, quint64 length)
{
    const quint64 size = fileSize(f);
    return offset <= size && length <= size - offset;
}

template <typename T> bool readAt(QIODevice& f, quint64 offset, T& value)
{
    if (!inside(f, offset, sizeof value) || !f.seek(static_cast<qint64>(offset)))
        return false;
    return f.read(reinterpret_cast<char*>(&value), sizeof value) == static_cast<qint64>(sizeof value);
}

QByteArray readBytes(QIODevice& f, quint64 offset, quint64 size)
{
    if (!inside(f, offset, size) || !f.seek(static_cast<qint64>(offset)))
        return QByteArray();
    return f.read(static_cast<qint64>(size));
}

// The fields of an ELF64 header, section header and program header that the program needs
// (native byte order: the files read are the running program and libraries it loads).
struct ElfHeader {
    quint64 phoff, shoff;
    quint16 phentsize, phnum, shentsize, shnum, shstrndx;
};

struct SectionHeader {
    quint32 name, type;
    quint64 offset, size;
    quint32 link;
};

const quint16 kProgramHeaderSize = 56;
const quint16 kSectionHeaderSize = 64;

bool readElfHeader(QIODevice& f, ElfHeader& h)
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
    return readAt(f, 0x20, h.phoff) && readAt(f, 0x28, h.shoff) && readAt(f, 0x36, h.phentsize) &&
           readAt(f, 0x38, h.phnum) && readAt(f, 0x3A, h.shentsize) && readAt(f, 0x3C, h.shnum) &&
           readAt(f, 0x3E, h.shstrndx);
}

// The offset of entry index of a table of entries of entrySize bytes at tableOffset; false when
// it does not fit in 64 bits.
bool entryOffset(quint64 tableOffset, quint64 index, quint64 entrySize, quint64& at)
{
    if (index != 0 && entrySize > (~quint64(0) - tableOffset) / index)
        return false;
    at = tableOffset + index * entrySize;
    return true;
}

bool readSection(QIODevice& f, const ElfHeader& h, quint64 index, SectionHeader& s)
{
    quint64 at = 0;
    return entryOffset(h.shoff, index, h.shentsize, at) && readAt(f, at, s.name) &&
           readAt(f, at + 4, s.type) && readAt(f, at + 24, s.offset) && readAt(f, at + 32, s.size) &&
           readAt(f, at + 40, s.link);
}

} // namespace

QByteArray ReadElfSection(QIODevice& f, const char* wanted, quint64 maxSize)
{
    ElfHeader h;
    if (!readElfHeader(f, h) || h.shoff == 0 || h.shentsize < kSectionHeaderSize)
        return QByteArray();
    // Large section tables keep their count and the name table's index in section 0.
    SectionHeader first;
    if (!readSection(f, h, 0, first))
        return QByteArray();
    const quint64 count = h.shnum != 0 ? h.shnum : first.size;
    const quint64 namesIndex = h.shstrndx != 0xffff ? h.shstrndx : first.link;
    quint64 tableEnd = 0;
    if (count == 0 || namesIndex >= count || !entryOffset(h.shoff, count, h.shentsize, tableEnd) ||
        tableEnd > fileSize(f))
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
        if (QByteArray(name, qstrnlen(name, nameTable.size() - s.name)) != wanted)
            continue;
        if (s.type == noBits || s.size == 0 || s.size > maxSize)
            return QByteArray();
        return readBytes(f, s.offset, s.size);
    }
    return QByteArray();
}

bool ElfSegmentsTruncated(QIODevice& f)
{
    ElfHeader h;
    // A file cut inside its header, or a table of entries of another size, is refused by the
    // loader with a message of its own before it maps anything.
    if (!readElfHeader(f, h) || h.phnum == 0 || h.phentsize != kProgramHeaderSize)
        return false;
    quint64 tableEnd = 0;
    if (!entryOffset(h.phoff, h.phnum, h.phentsize, tableEnd) || tableEnd > fileSize(f))
        return true;
    for (quint64 i = 0; i < h.phnum; ++i) {
        const quint64 at = h.phoff + i * h.phentsize;
        quint64 offset = 0;
        quint64 size = 0;
        if (!readAt(f, at + 8, offset) || !readAt(f, at + 32, size))
            return true;
        if (size != 0 && !inside(f, offset, size))
            return true;
    }
    return false;
}
