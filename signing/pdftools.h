#pragma once
// What the program knows of a PDF document's pages comes from poppler's tools, run from
// bin/poppler/Library/bin under the current directory. Failures raise PlumarkError (or
// ConvertError) with a Spanish message. A document protected by a password, or without a page,
// raises with that reason ("El documento está protegido con contraseña.", "El documento no tiene
// páginas.") whichever routine finds it. While a tool runs, the user's input is dropped (see
// TInputDrop).

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes count when pdfinfo reports a "Pages:" line; otherwise leaves it as it was.
void GetPdfPageCount(const QString& pdfPath, int& count);

// Writes width and height in points when pdfinfo reports the page's size line.
void GetPdfPageSize(const QString& pdfPath, int page, double& width, double& height);

// Renders one page's crop box (the page as viewers show it, and as the signature is placed on
// it) to pngPath at exactly width x height pixels.
void RenderPdfPage(const QString& pdfPath, const QString& pngPath, int width, int height, int page);

// A tool still running after this long is ended and counts as failed: pdfinfo's routines then
// report nothing, RenderPdfPage raises as for a failed render. Some small documents take poppler
// hours to draw, and the window waits for its tools, painted but taking no input meanwhile. A tool
// dies with the program: a killed program leaves none running.
constexpr int kPageToolTimeLimitMs = 30000;

// pdfinfo's output as lines, split at CR LF, LF or CR.
QStringList SplitToolOutput(const QByteArray& output);
// What GetPdfPageCount and GetPdfPageSize make of pdfinfo's lines. pdfinfo prints the document's
// own texts (title, author, dates...), line breaks and all, before its "Pages:" line and nothing
// of the document's after it: the last line that holds "Pages:" is pdfinfo's own and gives the
// count, and the first line after it that holds both "Page" and "size:" gives the size. Without
// them the outputs keep their values.
void ParsePdfPageCount(const QStringList& lines, int& count);
void ParsePdfPageSize(const QStringList& lines, double& width, double& height);

// True once a pdfinfo run has set the program's decimal separator to "." (it stays so).
bool PdfDecimalSeparatorSet();
