#include "pagelogic.h"

#include "errors.h"
#include "lockedfile.h"
#include "strutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace
{

// A reservation is held by an exclusive lock (flock) on its file for as long as the page is drawn;
// the lock goes with the descriptor, however the program ends.
std::shared_ptr<void> HoldLock(int fd)
{
    return std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
}

// What a killed draw leaves: an empty private file of this user's. A user's own file is never
// empty and private at once by chance alone, and holds nothing to lose.
bool LeftByADraw(const struct stat& st)
{
    return st.st_size == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600;
}

// Creates path, empty, private and locked, following no link; -1 when something is there
// (errno EEXIST) or the folder takes no file. What a killed draw left there is removed first.
int CreateLocked(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray folderPath = QFile::encodeName(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    for (int attempt = 0; attempt < 8; ++attempt) {
        // O_EXCL fails on anything already there, a dangling link included. The page is the
        // document's content: nobody else reads it while it is there.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (LockNewFile(fd))
                return fd;
            ::close(fd);
            continue;
        }
        if (errno != EEXIST)
            return -1;
        const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool removed = folder >= 0 && RemoveUnheld(folder, name.constData(), LeftByADraw);
        if (folder >= 0)
            ::close(folder);
        if (!removed) {
            errno = EEXIST;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Reserves the first free one of "<first>", "<first> (1)", ... Empty when the folder takes no
// new file at all.
TPageImageFile ReserveFreeName(const QString& first)
{
    for (int n = 0; n < 1000; ++n) {
        const QString candidate =
            n == 0 ? first : ChangeFileExt(first, QStringLiteral(" (%1)").arg(n) + ExtractFileExt(first));
        const int fd = CreateLocked(candidate);
        if (fd >= 0)
            return {candidate, false, HoldLock(fd)};
        if (errno != EEXIST)
            return {};
    }
    return {};
}

const char kTempPrefix[] = "plumark-page-";
constexpr size_t kTempNameLength = sizeof kTempPrefix - 1 + 6 + 4; // six of mkstemp's and ".png"

bool IsTemporaryName(const char* name)
{
    return std::strlen(name) == kTempNameLength && std::strncmp(name, kTempPrefix, sizeof kTempPrefix - 1) == 0;
}

} // namespace

TPageImageFile ReservePageImage(const QString& pdfPath)
{
    TPageImageFile beside = ReserveFreeName(PageImagePath(pdfPath));
    if (!beside.path.isEmpty())
        return beside;
    // The temporary folder is shared: a name nobody can guess, made by mkstemp's rule (0600).
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    // What killed draws left there goes first.
    RemoveUnheldIn(folder, IsTemporaryName, LeftByADraw);
    QByteArray name;
    const int fd = MakeLockedTemp(name, folder + '/' + kTempPrefix + "XXXXXX.png", 4);
    if (fd >= 0)
        return {QFile::decodeName(name), true, HoldLock(fd)};
    return {};
}
