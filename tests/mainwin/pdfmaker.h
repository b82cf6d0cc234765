#pragma once
// Writes small valid PDF documents with chosen page sizes, for the tests and the benchmark.
// Each page has a coloured band along its top (its colour tells the pages apart), its number
// in large type and a few grey lines standing for text.

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

// The band colour of page n (from 1).
QColor PdfPageColour(int page);

// The document's bytes; each size is a page's width and height in points.
QByteArray MakePdf(const QList<QSizeF>& pages);

// Writes it to path; false when the file cannot be written.
bool WritePdf(const QString& path, const QList<QSizeF>& pages);
