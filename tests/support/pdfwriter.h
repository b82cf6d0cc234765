#pragma once
// Small valid PDF documents for tests and benchmarks, and a picture's bare header.

#include <QByteArray>
#include <QList>
#include <QStringList>

// One empty page per entry, each entry the page's "width height" in points, written into the
// media box as given (so "595.276 841.89" is what pdfinfo reports back).
QByteArray MakePdf(const QStringList& pageSizes);

// The same with a content stream for each page (an empty one leaves that page blank). The
// streams may use the font /F1, which is Helvetica.
QByteArray MakePdf(const QStringList& pageSizes, const QList<QByteArray>& contents);

// One page per entry, each entry what the page's dictionary holds besides its type and parent
// (its boxes, its /Rotate, ...; a /Parent of its own replaces the tree's root as its parent).
// extraObjects follow the pages, numbered from pages + 3 on. treeEntries go into the page tree's
// root, for every page to inherit.
QByteArray MakePdfPages(const QList<QByteArray>& pageEntries, const QList<QByteArray>& extraObjects = {},
                        const QByteArray& treeEntries = {});

// The objects as they are, numbered from 1; object 1 is the catalog.
QByteArray MakePdfObjects(const QList<QByteArray>& objects);

// pdf (one of the above) protected by a user password that no reader is told: poppler opens
// nothing of it.
QByteArray WithUserPassword(const QByteArray& pdf);

// One letter page that draws a form object uses times, each of which draws the next level's
// uses times, levels deep: a few KB that take a renderer uses^levels drawings (hours for 10^9).
QByteArray MakeNestedFormsPdf(int levels, int uses);

// One letter page whose dictionary holds an array nested depth deep ("[[[...]]]"): a reader
// that follows nesting by recursion runs out of stack long before 200,000.
QByteArray MakeNestedArrayPdf(int depth);

// A PNG made of its signature and its header alone, declaring w x h pixels in colour: a reader
// that went on to decode it would fail.
QByteArray PngHeader(quint32 w, quint32 h);

// Writes data to path; false when the file cannot be written whole.
bool WriteFile(const QString& path, const QByteArray& data);
