/*
 * Tells a picture's format from its first bytes and counts the units a decoder repeats work for:
 * JPEG scan markers, PNG chunks, GIF data sub-blocks. A BMP or TIFF is passed to the JPEG or PNG
 * count according to the compression it declares. Each count stops at the first unit over its
 * bound and returns the refusal text from Refuse. Every walk goes through a Cursor, so running off
 * the end just stops the walk with the empty text; a cut-short file is never refused here.
 */
#include "picturecost.h"

#include <QLocale>
#include <optional>

namespace
{

constexpr int kBmpJpeg = 4, kBmpPng = 5;
constexpr int kTiffCompression = 259, kTiffOldJpeg = 6, kTiffJpeg = 7;

// Reads forward through the bytes; any read past the end leaves it at the end, and says so.
class Cursor
{
public:
    // Holds a reference, so the byte array must outlive the cursor.
    Cursor(const QByteArray& bytes, qsizetype at) : m_bytes(bytes), m_at(at) {}
    bool skip(qint64 n)
    {
        // Compared as n against what is left, so m_at + n cannot overflow; a failed skip pins the
        // cursor at the end, so every later read fails as well.
        if (n < 0 || n > m_bytes.size() - m_at) {
            m_at = m_bytes.size();
            return false;
        }
        m_at += qsizetype(n);
        return true;
    }
    std::optional<quint32> byte()
    {
        if (m_at >= m_bytes.size())
            return std::nullopt;
        return quint32(quint8(m_bytes[m_at++]));
    }
    std::optional<quint32> bigEndian32()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto b = byte();
            if (!b)
                return std::nullopt;
            value = value << 8 | *b;
        }
        return value;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_at;
};

// The inner text's %1 takes the bound, written with Spanish digit grouping; the whole phrase then
// fills the outer %1.
QString Refuse(const char* what, int bound)
{
    return QStringLiteral("La imagen de la firma pide demasiado trabajo para leerla: es %1. "
                          "Guárdela de nuevo como PNG.")
        .arg(QString::fromUtf8(what).arg(QLocale(QLocale::Spanish).toString(bound)));
}

bool StartsWith(const QByteArray& bytes, std::initializer_list<int> head)
{
    // A head longer than the bytes returns false before any byte is indexed.
    if (bytes.size() < qsizetype(head.size()))
        return false;
    qsizetype i = 0;
    for (int b : head)
        if (quint8(bytes[i++]) != b)
            return false;
    return true;
}

// The caller keeps at + size within the bytes; the BMP branch does so through its size check of
// 34. Bytes 04 00 00 00 give 4.
quint32 LittleEndian(const QByteArray& b, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(b[at + i]);
    return value;
}

// Every start-of-scan marker in the file: inside coded data 0xFF is always followed by 0 or a
// restart marker, so each one found is a scan (an embedded thumbnail's too, which only errs
// towards refusing).
QString CheckScans(const QByteArray& bytes)
{
    int scans = 0;
    bool marker = false;
    for (const char c : bytes) {
        const quint8 b = quint8(c);
        // marker is true only right after a 0xFF, so 0xFF 0xDA counts one scan; with a bound of
        // 128, the 129th scan refuses.
        if (marker && b == 0xda && ++scans > kMaxJpegScans)
            return Refuse("un JPEG de más de %1 pasadas", kMaxJpegScans);
        marker = b == 0xff;
    }
    return QString();
}

QString CheckChunks(const QByteArray& bytes, qint64 from)
{
    Cursor in(bytes, 0);
    // The second skip passes over the 8-byte PNG signature found at from, which is the pixel-data
    // offset for a BMP.
    if (!in.skip(from) || !in.skip(8))
        return QString();
    for (int chunks = 1;; ++chunks) {
        const auto length = in.bigEndian32();
        const auto type = in.bigEndian32();
        if (!length || !type)
            return QString();
        // Checked before the IEND test, so a chunk at position 32769 refuses even when it is IEND.
        if (chunks > kMaxPngChunks)
            return Refuse("un PNG de más de %1 bloques", kMaxPngChunks);
        if (*type == 0x49454e44) // IEND
            return QString();
        // Widened to qint64, so a length near 2^32 cannot wrap around.
        if (!in.skip(qint64(*length) + 4)) // and the CRC
            return QString();
    }
}

qint64 ColourTable(quint32 flags)
{
    // With bit 0x80 set, the table holds 3 << (n + 1) bytes: low bits 7 give 3 << 8 = 768.
    return (flags & 0x80) == 0 ? 0 : qint64(3) << ((flags & 7) + 1);
}

// The blocks up to the end of the first picture: extensions, their parts, its data.
QString CheckBlocks(const QByteArray& bytes)
{
    // Byte 10 holds the screen flags, after the signature and the screen's width and height.
    Cursor in(bytes, 10);
    const auto flags = in.byte();
    // The 2 bytes after the flags are the background index and the aspect ratio.
    if (!flags || !in.skip(2 + ColourTable(*flags)))
        return QString();
    int blocks = 0;
    for (bool picture = false; !picture;) {
        const auto introducer = in.byte();
        if (!introducer)
            return QString();
        if (*introducer == 0x2c) { // the picture: where, how large, its colours, its code size
            if (!in.skip(8))
                return QString();
            const auto pictureFlags = in.byte();
            if (!pictureFlags || !in.skip(ColourTable(*pictureFlags) + 1))
                return QString();
            picture = true;
        } else if (*introducer == 0x21) {
            if (!in.skip(1)) // the kind of extension
                return QString();
        } else {
            return QString(); // the end, or not a GIF the reader takes
        }
        // Each length byte counts as a block, the closing zero included; the loop ends on that
        // zero.
        for (quint32 size = 1; size != 0;) {
            const auto next = in.byte();
            if (!next)
                return QString();
            size = *next;
            if (++blocks > kMaxGifBlocks)
                return Refuse("un GIF de más de %1 bloques", kMaxGifBlocks);
            if (!in.skip(size))
                return QString();
        }
    }
    return QString();
}

// The compression of a TIFF's first image, from its directory's entries; 0 when not told.
int TiffCompression(const QByteArray& bytes, bool little)
{
    const auto read = [&](qint64 at, int size) -> std::optional<quint32> {
        // The offsets come from the file, so they are bounds-checked as qint64 before any read.
        if (at < 0 || at + size > bytes.size())
            return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < size; ++i)
            value = little ? value | quint32(quint8(bytes[at + i])) << (8 * i)
                           : value << 8 | quint8(bytes[at + i]);
        return value;
    };
    const auto directory = read(4, 4);
    const auto entries = directory ? read(*directory, 2) : std::nullopt;
    if (!entries)
        return 0;
    for (quint32 i = 0; i < *entries; ++i) {
        // Entries are 12 bytes each, after the directory's 2-byte count; the value is read from
        // the first two bytes at offset 8.
        const qint64 entry = qint64(*directory) + 2 + 12 * qint64(i);
        const auto tag = read(entry, 2);
        const auto value = read(entry + 8, 2);
        if (!tag || !value)
            return 0;
        if (*tag == kTiffCompression)
            return int(*value);
    }
    return 0;
}

} // namespace

QString PictureCostRefusal(const QByteArray& bytes)
{
    if (StartsWith(bytes, {0xff, 0xd8, 0xff}))
        return CheckScans(bytes);
    if (StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}))
        return CheckChunks(bytes, 0);
    if (StartsWith(bytes, {'G', 'I', 'F', '8'}))
        return CheckBlocks(bytes);
    // 34 bytes make the compression field at 30..33 and the offset at 10..13 readable.
    if (StartsWith(bytes, {'B', 'M'}) && bytes.size() >= 34) {
        const quint32 compression = LittleEndian(bytes, 30, 4);
        if (compression == kBmpJpeg)
            return CheckScans(bytes);
        if (compression == kBmpPng)
            return CheckChunks(bytes, LittleEndian(bytes, 10, 4));
        return QString();
    }
    if (StartsWith(bytes, {'I', 'I', 42, 0}) || StartsWith(bytes, {'M', 'M', 0, 42})) {
        const int compression = TiffCompression(bytes, bytes[0] == 'I');
        if (compression == kTiffOldJpeg || compression == kTiffJpeg)
            return CheckScans(bytes);
    }
    return QString();
}
