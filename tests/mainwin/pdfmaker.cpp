#include "pdfmaker.h"

#include <QFile>

namespace
{

QByteArray Num(double v)
{
    return QByteArray::number(v, 'f', 3);
}

QByteArray PageContent(int page, const QSizeF& size)
{
    const QColor c = PdfPageColour(page);
    const double w = size.width();
    const double h = size.height();
    QByteArray s;
    s += Num(c.redF()) + ' ' + Num(c.greenF()) + ' ' + Num(c.blueF()) + " rg\n";
    s += "0 " + Num(h - 60) + ' ' + Num(w) + " 60 re f\n";
    s += "BT /F1 36 Tf 1 1 1 rg 24 " + Num(h - 45) + " Td (Page " + QByteArray::number(page) + ") Tj ET\n";
    s += "0.6 0.6 0.6 rg\n";
    for (double y = h - 100; y > 40; y -= 24)
        s += "36 " + Num(y) + ' ' + Num(w - 72 > 0 ? w - 72 : 1) + " 8 re f\n";
    return s;
}

} // namespace

QColor PdfPageColour(int page)
{
    static const QColor colours[] = {QColor(30, 90, 200),  QColor(200, 40, 40), QColor(30, 150, 60),
                                     QColor(150, 60, 170), QColor(220, 140, 0), QColor(0, 140, 150)};
    return colours[(page - 1) % 6];
}

QByteArray MakePdf(const QList<QSizeF>& pages)
{
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content for each page.
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int i = 0; i < pages.size(); ++i) {
        const QSizeF& size = pages.at(i);
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(size.width()) + ' ' +
                       Num(size.height()) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       QByteArray::number(5 + 2 * i) + " 0 R >>";
        const QByteArray content = PageContent(i + 1, size);
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "endstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool WritePdf(const QString& path, const QList<QSizeF>& pages)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(MakePdf(pages)) >= 0;
}
