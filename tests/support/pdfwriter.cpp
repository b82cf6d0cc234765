#include "pdfwriter.h"

#include <QFile>

QByteArray MakePdf(const QStringList& pageSizes)
{
    return MakePdf(pageSizes, {});
}

QByteArray MakePdf(const QStringList& pageSizes, const QList<QByteArray>& contents)
{
    // Objects: the catalog, the page tree, the pages, then the content streams and the font.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (int i = 0; i < pageSizes.size(); ++i)
        kids += QByteArray::number(i + 3) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageSizes.size()) + " >>";
    // With contents, each page has a stream (object n + 3 + its index) and the font follows them.
    const bool withContents = !contents.isEmpty();
    const qsizetype firstStream = pageSizes.size() + 3;
    const QByteArray font = QByteArray::number(firstStream + pageSizes.size());
    for (qsizetype i = 0; i < pageSizes.size(); ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pageSizes[i].toLatin1() +
                       "] /Resources << " +
                       (withContents ? "/Font << /F1 " + font + " 0 R >> >> /Contents " +
                                           QByteArray::number(firstStream + i) + " 0 R >>"
                                     : QByteArray(">> >>"));
    }
    if (withContents) {
        for (qsizetype i = 0; i < pageSizes.size(); ++i) {
            const QByteArray content = contents.value(i);
            objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                           "endstream";
        }
        objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    }

    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The cross-reference table: one 20-byte entry per object, object 0 free.
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
