#pragma once
// Sample documents for the main window's tests and benchmark: each page has a coloured band along
// its top (its colour tells the pages apart), its number in large type and grey lines standing for
// text.

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

// The band colour of page n (from 1).
QColor PdfPageColour(int page);

// The document's bytes; each size is a page's width and height in points.
QByteArray MakeSamplePdf(const QList<QSizeF>& pages);

// Writes it to path; false when the file cannot be written.
bool WriteSamplePdf(const QString& path, const QList<QSizeF>& pages);
