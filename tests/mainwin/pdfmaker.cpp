/*
 * Builds sample PDF bytes for tests. For each page, PageContent writes drawing operators: a band
 * in the page's colour across the top 60 points, white "Page n" text, and grey bars every 24
 * points. MakeSamplePdf pairs each content with a "width height" string and hands both lists to
 * MakePdf. WriteSamplePdf writes the result with WriteFile.
 */
#include "pdfmaker.h"

#include "pdfwriter.h"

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
    // PDF's origin is the bottom-left, so the band starts at h - 60; for Letter (h = 792) it spans
    // 732 to 792.
    s += "0 " + Num(h - 60) + ' ' + Num(w) + " 60 re f\n";
    s += "BT /F1 36 Tf 1 1 1 rg 24 " + Num(h - 45) + " Td (Page " + QByteArray::number(page) + ") Tj ET\n";
    s += "0.6 0.6 0.6 rg\n";
    // Bars are 36 points in from each side; for Letter they run from y = 692 down to 44.
    for (double y = h - 100; y > 40; y -= 24)
        s += "36 " + Num(y) + ' ' + Num(w - 72 > 0 ? w - 72 : 1) + " 8 re f\n";
    return s;
}

} // namespace

QColor PdfPageColour(int page)
{
    static const QColor colours[] = {QColor(30, 90, 200),  QColor(200, 40, 40), QColor(30, 150, 60),
                                     QColor(150, 60, 170), QColor(220, 140, 0), QColor(0, 140, 150)};
    // Colours repeat every six pages: page 7 gets page 1's colour.
    return colours[(page - 1) % 6];
}

QByteArray MakeSamplePdf(const QList<QSizeF>& pages)
{
    QStringList sizes;
    QList<QByteArray> contents;
    for (int i = 0; i < pages.size(); ++i) {
        // Ten significant digits keep fractional sizes such as 595.276 as given.
        sizes << QString::number(pages[i].width(), 'g', 10) + QLatin1Char(' ') +
                     QString::number(pages[i].height(), 'g', 10);
        contents << PageContent(i + 1, pages[i]);
    }
    return MakePdf(sizes, contents);
}

bool WriteSamplePdf(const QString& path, const QList<QSizeF>& pages)
{
    return WriteFile(path, MakeSamplePdf(pages));
}
