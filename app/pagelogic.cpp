#include "pagelogic.h"

#include "errors.h"
#include "strutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <climits>
#include <cmath>

int RoundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // nearbyint follows the current rounding mode, which is to-nearest-even unless someone
    // changed it; nothing in the program does.
    const double rounded = std::nearbyint(value);
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    return int(rounded);
}

QSize PreviewImageSize(double pageWidth, double pageHeight)
{
    if (!std::isfinite(pageWidth) || !std::isfinite(pageHeight) || RoundHalfEven(pageWidth) < 1 ||
        RoundHalfEven(pageHeight) < 1)
        throw PlumarkError(QStringLiteral("La página mide %1 x %2 puntos y no se puede mostrar.")
                               .arg(pageWidth)
                               .arg(pageHeight));
    // Each side scaled on its own, so that no product of two large sides is ever formed.
    const double scale = std::min(1.0, std::sqrt(kMaxPreviewPixels / pageWidth) * std::sqrt(1 / pageHeight));
    // A very thin page keeps one pixel across; then its length alone is held to the limit.
    const int most = int(kMaxPreviewPixels);
    return QSize(std::clamp(RoundHalfEven(pageWidth * scale), 1, most),
                 std::clamp(RoundHalfEven(pageHeight * scale), 1, most));
}

TRenderSize PreviewRenderSize(const QSize& logical, double deviceRatio)
{
    // Each side on its own, as in PreviewImageSize; a NaN ratio fails the test below.
    const double ratio = std::min(deviceRatio, std::sqrt(kMaxPreviewPixels / logical.width()) *
                                                   std::sqrt(1 / double(logical.height())));
    if (!(ratio > 1))
        return {logical, 1};
    // Each side is within half a pixel of ratio times the logical one, so that dividing by the
    // ratio gives the logical size back.
    const QSize pixels(RoundHalfEven(logical.width() * ratio), RoundHalfEven(logical.height() * ratio));
    if (pixels == logical)
        return {logical, 1};
    return {pixels, ratio};
}

void CheckPictureSize(const QSize& requested, const QSize& picture)
{
    if (picture != requested && !IsTurnedPicture(requested, picture))
        throw PlumarkError(
            QStringLiteral("La imagen de la página no tiene el tamaño pedido: %1 x %2 píxeles en "
                           "lugar de %3 x %4.")
                .arg(picture.width())
                .arg(picture.height())
                .arg(requested.width())
                .arg(requested.height()));
}

bool IsTurnedPicture(const QSize& requested, const QSize& picture)
{
    return requested.width() != requested.height() && picture == requested.transposed();
}

void CalculateOffset(int pictureWidth, int pictureHeight, int controlWidth, int controlHeight, int& offsetX,
                     int& offsetY)
{
    offsetX = (controlWidth - pictureWidth) / 2;
    offsetY = (controlHeight - pictureHeight) / 2;
}

TPointF ScaleCoordinatesWithOffset(double x, double y, double offsetX, double offsetY, double pictureWidth,
                                   double pictureHeight, double pageWidth, double pageHeight)
{
    const double px = (pageWidth / pictureWidth) * (x - offsetX);
    const double py = pageHeight - (pageHeight / pictureHeight) * (y - offsetY);
    return {float(px), float(py)};
}

// On a tie, or when either value is NaN, the second one wins.
static double Smaller(double first, double second)
{
    return first < second ? first : second;
}

static double Larger(double first, double second)
{
    return first > second ? first : second;
}

TPdfRect ConvertSelection(int startX, int startY, int endX, int endY, const TPageGeometry& g)
{
    const TPointF p1 = ScaleCoordinatesWithOffset(startX, double(startY) + 10, g.offsetX, g.offsetY,
                                                  g.pictureWidth, g.pictureHeight, g.pageWidth, g.pageHeight);
    const TPointF p2 = ScaleCoordinatesWithOffset(endX, endY, g.offsetX, g.offsetY, g.pictureWidth,
                                                  g.pictureHeight, g.pageWidth, g.pageHeight);
    TPdfRect r;
    r.llx = Smaller(p1.x, p2.x);
    r.urx = Larger(p1.x, p2.x);
    r.lly = Smaller(p1.y, p2.y);
    r.ury = Larger(p1.y, p2.y);
    return r;
}

QString DefaultSignedOutput(const QString& pdfPath)
{
    return ChangeFileExt(pdfPath, QString()) + QStringLiteral("_signed.pdf");
}

QString PageImagePath(const QString& pdfPath)
{
    return ChangeFileExt(pdfPath, QStringLiteral("_page.png"));
}

// Creates the first free one of "<first>", "<first> (1)", ... Empty when the folder takes no
// new file at all.
static QString ReserveFreeName(const QString& first)
{
    for (int n = 0; n < 1000; ++n) {
        const QString candidate =
            n == 0 ? first : ChangeFileExt(first, QStringLiteral(" (%1)").arg(n) + ExtractFileExt(first));
        QFile file(candidate);
        // NewOnly fails on anything already there, a dangling link included, and follows no link.
        // The page is the document's content: nobody else reads it while it is there.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return candidate;
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink())
            return QString();
    }
    return QString();
}

TPageImageFile ReservePageImage(const QString& pdfPath)
{
    const QString beside = ReserveFreeName(PageImagePath(pdfPath));
    if (!beside.isEmpty())
        return {beside, false};
    // The temporary folder is shared: a name nobody can guess, made by mkstemp's rule (0600).
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/plumark-page-XXXXXX.png"));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return {file.fileName(), true};
}
