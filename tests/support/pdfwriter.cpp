/*
 * Builds small PDF and PNG byte strings in memory for tests. The page-level builders assemble each
 * object's dictionary text and pass the list down to MakePdfObjects, which numbers the objects
 * from 1 and writes the cross-reference table and trailer. In that layout object 1 is the catalog,
 * 2 is the page tree and the pages start at 3, and the other builders rely on that numbering when
 * they refer to objects. WithUserPassword only rewrites the trailer of a finished document.
 */
#include "pdfwriter.h"

#include <QDataStream>
#include <QFile>

QByteArray MakePdf(const QStringList& pageSizes)
{
    return MakePdf(pageSizes, {});
}

QByteArray MakePdf(const QStringList& pageSizes, const QList<QByteArray>& contents)
{
    // With contents, each page has a stream (object pages + 3 + its index) and the font follows them.
    const bool withContents = !contents.isEmpty();
    // For two pages, the pages are objects 3 and 4, their streams are 5 and 6, and the font is 7,
    // which is firstStream plus the page count.
    const qsizetype firstStream = pageSizes.size() + 3;
    const QByteArray font = QByteArray::number(firstStream + pageSizes.size());
    QList<QByteArray> entries;
    QList<QByteArray> extras;
    for (qsizetype i = 0; i < pageSizes.size(); ++i) {
        QByteArray entry = "/MediaBox [0 0 " + pageSizes[i].toLatin1() + "] /Resources << ";
        if (withContents) {
            entry += "/Font << /F1 " + font + " 0 R >> >> /Contents " + QByteArray::number(firstStream + i) +
                     " 0 R";
            // value() returns an empty array past the end of contents, so pages without content
            // get an empty stream.
            const QByteArray content = contents.value(i);
            extras << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                          "endstream";
        } else {
            entry += ">>";
        }
        entries << entry;
    }
    if (withContents)
        extras << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    return MakePdfPages(entries, extras);
}

QByteArray MakePdfPages(const QList<QByteArray>& pageEntries, const QList<QByteArray>& extraObjects,
                        const QByteArray& treeEntries)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (int i = 0; i < pageEntries.size(); ++i)
        kids += QByteArray::number(i + 3) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageEntries.size()) +
                   (treeEntries.isEmpty() ? QByteArray() : ' ' + treeEntries) + " >>";
    for (const QByteArray& entry : pageEntries)
        objects << "<< /Type /Page " + (entry.contains("/Parent") ? QByteArray() : QByteArray("/Parent 2 0 R ")) + entry +
                       " >>";
    return MakePdfObjects(objects + extraObjects);
}

QByteArray MakePdfObjects(const QList<QByteArray>& objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Each offset is taken before its object is appended, so it points at the "N 0 obj" line
        // that the xref entry must locate.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The cross-reference table: one 20-byte entry per object, object 0 free.
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Size counts the free object 0 as well, so it is one more than the number of objects.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray WithUserPassword(const QByteArray& pdf)
{
    // The trailer follows the cross-reference table: adding to it moves no object. The keys are
    // of no password at all.
    QByteArray out = pdf;
    return out.replace("/Root 1 0 R >>", "/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" +
                                             QByteArray(64, '1') + "> /U <" + QByteArray(64, '2') +
                                             "> >> /ID [<00112233445566778899aabbccddeeff> "
                                             "<00112233445566778899aabbccddeeff>] >>");
}

QByteArray MakeNestedFormsPdf(int levels, int uses)
{
    const auto stream = [](const QByteArray& content, const QByteArray& entries) {
        return "<< /Length " + QByteArray::number(content.size()) + ' ' + entries + " >>\nstream\n" +
               content + "\nendstream";
    };
    QByteArray drawNext;
    for (int i = 0; i < uses; ++i)
        drawNext += "q 1 0 0 1 " + QByteArray::number(i) + " 0 cm /X Do Q ";
    // Object 4 is the page's content; the form of level k is object 4 + k.
    const auto xobject = [](int object) {
        return "/Resources << /XObject << /X " + QByteArray::number(object) + " 0 R >> >>";
    };
    // The page is object 3, so this first extra object is 4, the page's content.
    QList<QByteArray> objects{stream(drawNext, {})};
    for (int k = 1; k <= levels; ++k) {
        const QByteArray form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
        // Each level below the last draws the next form, object 4+k+1. With levels=2 and uses=3,
        // the page draws form 5 three times, and each of those draws form 6 three times, giving 9
        // filled squares.
        objects << (k < levels ? stream(drawNext, form + ' ' + xobject(4 + k + 1))
                               : stream("0 0 1 1 re f", form));
    }
    // The page's /X points to object 5, which is the form for level 1.
    return MakePdfPages({"/MediaBox [0 0 612 792] " + xobject(5) + " /Contents 4 0 R"}, objects);
}

QByteArray MakeNestedArrayPdf(int depth)
{
    return MakePdfPages(
        {"/MediaBox [0 0 612 792] /Nested " + QByteArray(depth, '[') + QByteArray(depth, ']')});
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // The write must report every byte written. A short write returns false even though the file
    // was opened.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray PngHeader(quint32 w, quint32 h)
{
    auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray body = type + data;
        quint32 crc = 0xffffffffu;
        for (const char byte : body) {
            crc ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        QByteArray out;
        // QDataStream writes big-endian by default, which is the byte order PNG requires for the
        // length and the CRC.
        QDataStream(&out, QIODevice::WriteOnly) << quint32(data.size());
        out += body;
        // The CRC covers the type and the data but not the length, and it is stored complemented.
        QDataStream(&out, QIODevice::Append) << quint32(~crc);
        return out;
    };
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly)
        << w << h << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", {});
}
