#pragma once
// The arithmetic and file naming behind the main window's page preview and signature
// rectangle. Nothing here needs a widget.

#include <QSize>
#include <QString>
#include <memory>

// Rounds to the nearest integer, halves to the even neighbour (612.5 -> 612, 613.5 -> 614).
// Values beyond the int range are clamped and a NaN gives 0.
int RoundHalfEven(double value);

// The most pixels a page's picture may have: 4,000 x 4,000, 64 MB in memory. Qt refuses to read
// a picture of more than 128 MB, and the rectangle's drawing works on copies of the picture.
constexpr double kMaxPreviewPixels = 16e6;

// The size of the picture a page is shown in: one pixel per point, each side rounded as
// RoundHalfEven does; a page of more than kMaxPreviewPixels square points at the scale that
// brings it down to that many pixels (the rectangle is converted with the ratio of page to
// picture, so it still lands on the right points). Raises PlumarkError, before anything is
// rendered, for a page under one point either way or whose size is not a number.
QSize PreviewImageSize(double pageWidth, double pageHeight);

// The page's picture on a screen of deviceRatio device pixels per logical pixel: shown at the
// logical size PreviewImageSize gives (one logical pixel per point, so the rectangle's conversion
// is the same on every screen), drawn with deviceRatio device pixels to each logical one, fewer
// where that would go over kMaxPreviewPixels (give or take each side's rounding), never fewer
// than one. ratio is the density used: pixels divided by it round back to the logical size.
struct TRenderSize {
    QSize pixels;
    double ratio = 1;
};
TRenderSize PreviewRenderSize(const QSize& logical, double deviceRatio);

// Raises PlumarkError unless the rendered picture has the size asked for, or that size turned a
// quarter (see IsTurnedPicture). pdftoppm gives up on some pages with a zero status and a tiny
// picture.
void CheckPictureSize(const QSize& requested, const QSize& picture);

// pdfinfo gives a page's size before its /Rotate, while pdftoppm draws the page turned: a page
// turned a quarter comes back with width and height swapped.
bool IsTurnedPicture(const QSize& requested, const QSize& picture);

// Offset of a picture centred inside a control; each half drops its fraction towards zero.
void CalculateOffset(int pictureWidth, int pictureHeight, int controlWidth, int controlHeight, int& offsetX,
                     int& offsetY);

// A point on the page in PDF points (origin bottom left), in single precision.
struct TPointF {
    float x;
    float y;
};

// Converts a point of the image control (pixels, origin top left) to PDF points.
TPointF ScaleCoordinatesWithOffset(double x, double y, double offsetX, double offsetY, double pictureWidth,
                                   double pictureHeight, double pageWidth, double pageHeight);

// A rectangle in PDF points: lower-left and upper-right corners.
struct TPdfRect {
    double llx = 0;
    double lly = 0;
    double urx = 0;
    double ury = 0;
};

// Geometry of the page shown: offset of the picture in its control, picture size in pixels,
// page size in points.
struct TPageGeometry {
    int offsetX = 0;
    int offsetY = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    double pageWidth = 0;
    double pageHeight = 0;
};

// The rectangle dragged from (startX, startY) to (endX, endY), in PDF points. The start corner is
// taken 10 pixels lower than it was pressed, which keeps the signature clear of the line the user
// aimed at.
TPdfRect ConvertSelection(int startX, int startY, int endX, int endY, const TPageGeometry& geometry);

// Where a document's signed copy goes by default: "/docs/contrato.pdf" -> "/docs/contrato_signed.pdf".
QString DefaultSignedOutput(const QString& pdfPath);

// The page image's usual name: "/docs/contrato.pdf" -> "/docs/contrato_page.png".
QString PageImagePath(const QString& pdfPath);

// A file reserved for the rendered page.
struct TPageImageFile {
    QString path;           // empty when no file could be created at all
    bool temporary = false; // in the temporary folder: removed whatever happens
    // The reservation's lock (flock), held by every copy of this; the file is removed before the
    // last copy goes. Nothing else needs to be done with it.
    std::shared_ptr<void> lock;
};

// Reserves a file for the rendered page, creating it empty and readable by its owner only, so
// that nobody else takes it or reads the page meanwhile, and locking it while the reservation is
// held. It is the usual name beside the document when no file is there; a file already there
// belongs to the user and is left alone, so the next free "<name>_page (n).png" is taken. A
// file that only a killed program's reservation can have left (empty, private, this user's, and
// held by no one) is removed and its name taken again, so kills leave no trail of empty files.
// When the document's folder takes no new file, it is a file of a unique, unpredictable name in
// the temporary folder, where what killed programs left is removed the same way.
TPageImageFile ReservePageImage(const QString& pdfPath);
