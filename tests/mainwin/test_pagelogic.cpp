// The arithmetic and naming behind the page preview and the signature rectangle.
#include "errors.h"
#include "pagelogic.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

// Every permission bit but execution: a private file has exactly the owner's two.
constexpr QFileDevice::Permissions kReadWriteBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ReadOther | QFileDevice::WriteOther;

// Each slot with a _data twin runs once per row that the twin adds, because QtTest pairs them by
// name. The slots without a twin run once, and each builds its own folders.
class TestPageLogic : public QObject
{
    Q_OBJECT
private slots:
    void roundHalfEven_data();
    void roundHalfEven();
    void previewSize_data();
    void previewSize();
    void renderSize_data();
    void renderSize();
    void pictureSizeChecked_data();
    void pictureSizeChecked();
    void offset_data();
    void offset();
    void selection_data();
    void selection();
    void derivedNames_data();
    void derivedNames();
    void pageImageNeverTakesAUsersFile();
    void pageImageGoesToTempWhenFolderTakesNoFile();
    void leftReservations_data();
    void leftReservations();
};

namespace
{

// This is the argument that switches main from running the tests to acting as the holding child.
// HoldingChild passes it first, and main compares argv[1] with it.
const char kHoldChild[] = "--hold-page-image";

// A program that reserves the page image of pdf and holds it, as a draw does, until it is killed.
class HoldingChild
{
public:
    // Starts this same test executable in child mode and reads the single line it prints. It polls
    // in 100 ms steps for up to 60 seconds and stops early if the child exits. When no line
    // arrives, readLine gives an empty result, so path stays empty and the caller's QVERIFY
    // catches it.
    explicit HoldingChild(const QString& pdf)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QLatin1String(kHoldChild), pdf});
        m_process.waitForStarted();
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 60000 && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        path = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Killing here means a child started by a row never outlives that row, even when a failed
    // QVERIFY or QCOMPARE returns from the slot early.
    ~HoldingChild() { kill(); }
    // QProcess::kill ends the child without letting it tidy up, which leaves its reserved file
    // behind as a killed draw would. Waiting for it to finish makes sure the process is gone
    // before the next reservation inspects that file.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString path; // what it reserved; empty when it failed

private:
    QProcess m_process;
};

} // namespace

// Ties go to the even neighbour (100.5 to 100, 101.5 to 102, -0.5 to 0, -1.5 to -2), and other
// values go to the nearest integer (595.276 to 595, -7.6 to -8). Values beyond int saturate to
// INT_MAX or INT_MIN, and NaN gives 0.
void TestPageLogic::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("100.5 down to even") << 100.5 << 100;
    QTest::newRow("101.5 up to even") << 101.5 << 102;
    QTest::newRow("612.5") << 612.5 << 612;
    QTest::newRow("613.5") << 613.5 << 614;
    QTest::newRow("595.276") << 595.276 << 595;
    QTest::newRow("841.89") << 841.89 << 842;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("-1.5") << -1.5 << -2;
    QTest::newRow("-7.6") << -7.6 << -8;
    QTest::newRow("far beyond int") << 1e12 << INT_MAX;
    QTest::newRow("far below int") << -1e12 << INT_MIN;
    QTest::newRow("NaN") << std::nan("") << 0;
}

void TestPageLogic::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(RoundHalfEven(value), expected);
}

// Sizes fit a budget of 4000 × 4000 pixels. For 14400 × 7200 both sides shrink by sqrt(16e6 /
// 103.68e6) ≈ 0.3928, giving 5657 × 2828. No side drops below one pixel, so for 1e9 × 1 the long
// side takes the whole budget. 0.6 rounds to 1 and is kept, while 0.4 rounds to 0 and is refused.
void TestPageLogic::previewSize_data()
{
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<QSize>("expected"); // empty: refused
    QTest::newRow("letter, one pixel per point") << QSizeF(612, 792) << QSize(612, 792);
    QTest::newRow("halves to even") << QSizeF(595.5, 842.5) << QSize(596, 842);
    QTest::newRow("at the limit") << QSizeF(4000, 4000) << QSize(4000, 4000);
    QTest::newRow("beyond Qt's limit, scaled") << QSizeF(6000, 6000) << QSize(4000, 4000);
    QTest::newRow("largest page, scaled") << QSizeF(14400, 7200) << QSize(5657, 2828);
    QTest::newRow("long and thin, one pixel across") << QSizeF(1e9, 1) << QSize(16000000, 1);
    QTest::newRow("one point") << QSizeF(0.6, 0.6) << QSize(1, 1);
    QTest::newRow("under a point") << QSizeF(0.4, 0.4) << QSize();
    QTest::newRow("zero") << QSizeF(0, 0) << QSize();
    QTest::newRow("one side zero") << QSizeF(612, 0) << QSize();
    QTest::newRow("negative") << QSizeF(-612, 792) << QSize();
    QTest::newRow("infinite") << QSizeF(qInf(), 792) << QSize();
    QTest::newRow("not a number") << QSizeF(612, qQNaN()) << QSize();
}

// For refused rows only the fixed start and end of the message are checked, because the page's
// measurements sit in between.
void TestPageLogic::previewSize()
{
    QFETCH(QSizeF, page);
    QFETCH(QSize, expected);
    if (expected.isEmpty()) {
        try {
            PreviewImageSize(page.width(), page.height());
            QFAIL("a page that cannot be shown was accepted");
        } catch (const PlumarkError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("La página mide ")), qPrintable(e.message()));
            QVERIFY(e.message().endsWith(QStringLiteral(" puntos y no se puede mostrar.")));
        }
        return;
    }
    // The product is taken in double so that a large width times height cannot overflow int before
    // it is compared with the limit.
    const QSize size = PreviewImageSize(page.width(), page.height());
    QCOMPARE(size, expected);
    QVERIFY(double(size.width()) * size.height() <= kMaxPreviewPixels);
}

void TestPageLogic::renderSize_data()
{
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<double>("deviceRatio");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("ratio");
    QTest::newRow("ratio 1") << QSize(612, 792) << 1.0 << QSize(612, 792) << 1.0;
    QTest::newRow("ratio 2") << QSize(612, 792) << 2.0 << QSize(1224, 1584) << 2.0;
    QTest::newRow("ratio 1.5, halves to even") << QSize(595, 842) << 1.5 << QSize(892, 1263) << 1.5;
    QTest::newRow("ratio under 1: one pixel per point") << QSize(612, 792) << 0.5 << QSize(612, 792) << 1.0;
    QTest::newRow("ratio 2 held to the limit") << QSize(3000, 3000) << 2.0 << QSize(4000, 4000) << 4.0 / 3;
    QTest::newRow("already at the limit") << QSize(4000, 4000) << 2.0 << QSize(4000, 4000) << 1.0;
    QTest::newRow("largest page") << QSize(5657, 2828) << 2.0 << QSize(5657, 2828) << 1.0;
    QTest::newRow("long and thin") << QSize(16000000, 1) << 2.0 << QSize(16000000, 1) << 1.0;
    QTest::newRow("ratio not a number") << QSize(612, 792) << qQNaN() << QSize(612, 792) << 1.0;
}

void TestPageLogic::renderSize()
{
    QFETCH(QSize, logical);
    QFETCH(double, deviceRatio);
    // The returned pixels and ratio must describe the same logical size: 892 / 1.5 = 594.67, which
    // toSize turns back into 595.
    const TRenderSize render = PreviewRenderSize(logical, deviceRatio);
    QTEST(render.pixels, "pixels");
    QTEST(render.ratio, "ratio");
    // The logical size a picture of that many pixels at that ratio has (QImage::deviceIndependentSize).
    QCOMPARE((QSizeF(render.pixels) / render.ratio).toSize(), logical);
    // The extra width plus height allows for each side having been rounded up by less than one
    // pixel past the exact budget.
    QVERIFY(double(render.pixels.width()) * render.pixels.height() <=
            kMaxPreviewPixels + render.pixels.width() + render.pixels.height());
}

// An exact match and a quarter turn (width and height swapped) are accepted. Any other size throws
// with a message giving the picture's size first and the requested size second.
void TestPageLogic::pictureSizeChecked_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::newRow("as asked") << QSize(612, 792) << QSize(612, 792) << QString();
    QTest::newRow("turned a quarter") << QSize(612, 792) << QSize(792, 612) << QString();
    QTest::newRow("the tool gave up")
        << QSize(4000, 4000) << QSize(1, 1)
        << "La imagen de la página no tiene el tamaño pedido: 1 x 1 píxeles en lugar de 4000 x 4000.";
    QTest::newRow("one pixel off")
        << QSize(612, 792) << QSize(612, 791)
        << "La imagen de la página no tiene el tamaño pedido: 612 x 791 píxeles en lugar de 612 x 792.";
}

void TestPageLogic::pictureSizeChecked()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, picture);
    QFETCH(QString, message);
    // An accepted row must not throw. A refused row must throw with exactly the expected text, so
    // a wrongful throw fails on the QCOMPARE against an empty message.
    try {
        CheckPictureSize(requested, picture);
        QVERIFY2(message.isEmpty(), "a picture of the wrong size was accepted");
    } catch (const PlumarkError& e) {
        QCOMPARE(e.message(), message);
    }
}

// Each offset is half the difference of control minus picture, truncated towards zero: (105 − 100)
// / 2 = 2, (107 − 100) / 2 = 3, and (612 − 615) / 2 = −1.5 becomes −1.
void TestPageLogic::offset_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("control");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("same size") << QSize(612, 792) << QSize(612, 792) << QPoint(0, 0);
    QTest::newRow("odd margins drop the half") << QSize(100, 100) << QSize(105, 107) << QPoint(2, 3);
    QTest::newRow("picture larger: towards zero") << QSize(615, 795) << QSize(612, 792) << QPoint(-1, -1);
}

void TestPageLogic::offset()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, control);
    QFETCH(QPoint, expected);
    // Both start at 99 so that a CalculateOffset that left either output untouched would fail
    // every row.
    int x = 99;
    int y = 99;
    CalculateOffset(picture.width(), picture.height(), control.width(), control.height(), x, y);
    QCOMPARE(QPoint(x, y), expected);
}

void TestPageLogic::selection_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<QRect>("expected"); // (llx, lly) and (urx, ury) as QRect(x1, y1, x2, y2)

    // The picture is as many pixels as the page is points, so y in points is 792 minus the pixel
    // y.
    const QSize letterPx(612, 792);
    const QSizeF letter(612, 792);
    // The stored rectangle ends 10 points below the top edge of the one drawn.
    QTest::newRow("drag down") << QPoint(100, 100) << QPoint(300, 200) << QPoint() << letterPx << letter
                               << QRect(QPoint(100, 592), QPoint(300, 682));
    // Dragged upwards, the start corner is the bottom one and the rectangle reaches 10 below.
    QTest::newRow("drag up") << QPoint(300, 200) << QPoint(100, 100) << QPoint() << letterPx << letter
                             << QRect(QPoint(100, 582), QPoint(300, 692));
    // Even a click yields a rectangle 10 high. The halves-to-even row below shows that this margin
    // is counted in pixels, since at half a point per pixel it becomes 5 points (396 down to 391).
    QTest::newRow("click without moving") << QPoint(100, 100) << QPoint(100, 100) << QPoint() << letterPx
                                          << letter << QRect(QPoint(100, 682), QPoint(100, 692));
    // Subtracting the offset of (6, 3) from each point gives the same rectangle as the drag-down
    // row.
    QTest::newRow("offsets are taken off") << QPoint(106, 103) << QPoint(306, 203) << QPoint(6, 3) << letterPx
                                           << letter << QRect(QPoint(100, 592), QPoint(300, 682));
    // Half a point per pixel: x 201 is 100.5 points, x 203 is 101.5.
    QTest::newRow("halves to even") << QPoint(201, 0) << QPoint(203, 0) << QPoint() << letterPx
                                    << QSizeF(306, 396) << QRect(QPoint(100, 391), QPoint(102, 396));
    // 101.49999999 in double precision is 101.5 in single precision, which rounds to 102.
    QTest::newRow("single precision before rounding")
        << QPoint(0, 0) << QPoint(1000, 0) << QPoint() << QSize(1000, 1000) << QSizeF(101.49999999, 1000)
        << QRect(QPoint(0, 990), QPoint(102, 1000));
    // Nothing is clamped to the page. The start's y of 800 is lower than the end's y of −30, so it
    // is the bottom corner: 792 − 800 − 10 = −18, and the top is 792 + 30 = 822.
    QTest::newRow("outside the page") << QPoint(-20, 800) << QPoint(700, -30) << QPoint() << letterPx
                                      << letter << QRect(QPoint(-20, -18), QPoint(700, 822));
}

void TestPageLogic::selection()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(QPoint, offset);
    QFETCH(QSize, picture);
    QFETCH(QSizeF, page);
    QFETCH(QRect, expected);
    // Only the fields read by ConvertSelection are set from the row.
    TPageGeometry g;
    g.offsetX = offset.x();
    g.offsetY = offset.y();
    g.pictureWidth = picture.width();
    g.pictureHeight = picture.height();
    g.pageWidth = page.width();
    g.pageHeight = page.height();
    const TPdfRect r = ConvertSelection(start.x(), start.y(), end.x(), end.y(), g);
    // Each corner is rounded with RoundHalfEven so that rows compare integers. The fractional
    // values therefore follow the rounding rule tested in roundHalfEven.
    QCOMPARE(QRect(QPoint(RoundHalfEven(r.llx), RoundHalfEven(r.lly)),
                   QPoint(RoundHalfEven(r.urx), RoundHalfEven(r.ury))),
             expected);
}

// Only an extension in the file's own name is dropped, matched without regard to case, as the PDF
// row shows. A dot in a folder name is left alone. Blanks and non-ASCII letters pass through
// unchanged.
void TestPageLogic::derivedNames_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("signedOutput");
    QTest::addColumn<QString>("pageImage");
    QTest::newRow("plain") << "/docs/contrato.pdf"
                           << "/docs/contrato_signed.pdf"
                           << "/docs/contrato_page.png";
    QTest::newRow("several dots") << "/docs/informe.final.pdf"
                                  << "/docs/informe.final_signed.pdf"
                                  << "/docs/informe.final_page.png";
    QTest::newRow("dot in a folder only") << "/mis.docs/acta"
                                          << "/mis.docs/acta_signed.pdf"
                                          << "/mis.docs/acta_page.png";
    QTest::newRow("capitals and blanks") << "/a b/Año Nuevo.PDF"
                                         << "/a b/Año Nuevo_signed.pdf"
                                         << "/a b/Año Nuevo_page.png";
}

void TestPageLogic::derivedNames()
{
    QFETCH(QString, pdf);
    QFETCH(QString, signedOutput);
    QFETCH(QString, pageImage);
    QCOMPARE(DefaultSignedOutput(pdf), signedOutput);
    QCOMPARE(PageImagePath(pdf), pageImage);
}

// Each QTemporaryDir removes its folder with everything in it when it goes out of scope, so the
// reserved files need no cleanup here.
void TestPageLogic::pageImageNeverTakesAUsersFile()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("contrato.pdf"));

    // Nothing there: the usual name, reserved as an empty file that only its owner reads.
    const TPageImageFile reserved = ReservePageImage(pdf);
    const QString first = reserved.path;
    QCOMPARE(first, dir.filePath(QStringLiteral("contrato_page.png")));
    QVERIFY(!reserved.temporary);
    QVERIFY(QFile::exists(first));
    QCOMPARE(QFileInfo(first).size(), 0);
    // Masking with kReadWriteBits ignores execute bits and compares only read and write bits,
    // which must be the owner's alone.
    QCOMPARE(QFile::permissions(first) & kReadWriteBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // That name taken (here by the first reservation, as by a user's file): the next free one,
    // and the file already there keeps its bytes.
    QFile users(first);
    QVERIFY(users.open(QIODevice::WriteOnly));
    users.write("user's picture");
    users.close();
    // Each further call takes the next free numbered name, since the reservations are kept and so
    // each name stays taken.
    const TPageImageFile second = ReservePageImage(pdf);
    QCOMPARE(second.path, dir.filePath(QStringLiteral("contrato_page (1).png")));
    const TPageImageFile third = ReservePageImage(pdf);
    QCOMPARE(third.path, dir.filePath(QStringLiteral("contrato_page (2).png")));
    QVERIFY(users.open(QIODevice::ReadOnly));
    QCOMPARE(users.readAll(), QByteArray("user's picture"));

    // A link at the usual name is not followed.
    QTemporaryDir other;
    const QString target = other.filePath(QStringLiteral("elsewhere.png"));
    // The link's target does not exist, so the link dangles, yet the name still counts as taken.
    QVERIFY(QFile::link(target, other.filePath(QStringLiteral("acta_page.png"))));
    QCOMPARE(ReservePageImage(other.filePath(QStringLiteral("acta.pdf"))).path,
             other.filePath(QStringLiteral("acta_page (1).png")));
    // QFile::exists follows the link, so a false result shows that the reservation neither used
    // the link nor created its target.
    QVERIFY(!QFile::exists(target));
}

// The temporary folder is shared with every user: there the name is one nobody can guess or
// take first, and the file is private.
void TestPageLogic::pageImageGoesToTempWhenFolderTakesNoFile()
{
    // TMPDIR is pointed at a private folder so the temporary path holds only this test's files.
    // The scope guard restores the old value even when a check returns early.
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const auto restore = qScopeGuard([&oldTemp] { qputenv("TMPDIR", oldTemp); });
    // The process id makes the folder name one that does not exist, so the reservation has to fall
    // back to the temporary folder.
    const QString pdf =
        QStringLiteral("/nonexistent-folder-%1/informe.pdf").arg(QCoreApplication::applicationPid());
    // Files an attacker could have laid out at the names an earlier version used.
    QVERIFY(QFile::link(temp.filePath(QStringLiteral("elsewhere")),
                        temp.filePath(QStringLiteral("informe_page.png"))));

    const TPageImageFile first = ReservePageImage(pdf);
    const TPageImageFile second = ReservePageImage(pdf);
    // Each reservation must be in the temporary folder, empty, and private to its owner. Its name
    // must not carry the document's name.
    for (const TPageImageFile& png : {first, second}) {
        QVERIFY(png.temporary);
        QCOMPARE(QFileInfo(png.path).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
        QVERIFY2(!png.path.contains(QStringLiteral("informe")), qPrintable(png.path));
        QVERIFY(png.path.endsWith(QStringLiteral(".png")));
        QCOMPARE(QFileInfo(png.path).size(), 0);
        QCOMPARE(QFile::permissions(png.path) & kReadWriteBits,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Two calls for the same document must give two distinct files.
    QVERIFY(first.path != second.path);
    QVERIFY(!QFile::exists(temp.filePath(QStringLiteral("elsewhere"))));
}

// A draw that was killed leaves its reserved file behind, empty: the next one removes it and takes
// its name again, and kills leave no trail of "_page (n).png" files. A file held by a running
// draw, or one that may be the user's, stays.
void TestPageLogic::leftReservations_data()
{
    QTest::addColumn<bool>("temporary"); // the document's folder takes no file
    QTest::addColumn<QString>("left");   // what is at the usual name first
    QTest::addColumn<bool>("reused");    // the next reservation takes that name again
    // The killed and running cases are covered both in the document's folder and in the temporary
    // folder. The user-file rows apply only to the document's folder.
    for (const bool temporary : {false, true}) {
        const char* where = temporary ? "temporary folder, " : "";
        QTest::newRow(qPrintable(QStringLiteral("%1killed draw").arg(QLatin1String(where))))
            << temporary << "killed" << true;
        QTest::newRow(qPrintable(QStringLiteral("%1running draw").arg(QLatin1String(where))))
            << temporary << "running" << false;
    }
    // Each user file is a leftover that a reservation must not take: one is empty but readable by
    // others (644), the other is private but has content (600).
    QTest::newRow("user's empty file") << false << "empty 644" << false;
    QTest::newRow("user's private picture") << false << "picture 600" << false;
}

void TestPageLogic::leftReservations()
{
    QFETCH(bool, temporary);
    QFETCH(QString, left);
    QFETCH(bool, reused);
    QTemporaryDir dir;
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const auto restore = qScopeGuard([&oldTemp] { qputenv("TMPDIR", oldTemp); });
    // getpid makes the folder name one that does not exist, which sends the temporary rows to the
    // temporary folder.
    const QString pdf = temporary ? QStringLiteral("/nonexistent-folder-%1/acta.pdf").arg(::getpid())
                                  : dir.filePath(QStringLiteral("acta.pdf"));
    const QString folder = temporary ? temp.path() : dir.path();
    // Hidden files are listed too, so any hidden file left in the folder would also show in the
    // counts.
    const auto files = [&folder] { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };

    std::unique_ptr<HoldingChild> child;
    QString there;
    if (left == QLatin1String("killed") || left == QLatin1String("running")) {
        // The child reserves through the same ReservePageImage and reports its path, which must
        // lie in the folder the row expects.
        child = std::make_unique<HoldingChild>(pdf);
        there = child->path;
        QVERIFY(!there.isEmpty());
        QCOMPARE(QFileInfo(there).absolutePath(), QFileInfo(folder).absoluteFilePath());
        if (left == QLatin1String("killed"))
            child->kill();
    } else {
        // The user's file is created at the usual derived name, where a reservation would
        // otherwise go first.
        there = PageImagePath(pdf);
        QFile file(there);
        const bool picture = left.startsWith(QLatin1String("picture"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (picture)
            file.write("user's picture");
        file.close();
        QVERIFY(file.setPermissions(picture ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    // Exactly one file, the leftover, exists before any reservation.
    QCOMPARE(files().size(), 1);

    // Three rounds of reserve and remove show that a reused name is taken again each time, and
    // that a file left in place stays the only extra file.
    for (int draw = 0; draw < 3; ++draw) {
        const TPageImageFile next = ReservePageImage(pdf);
        QVERIFY(!next.path.isEmpty());
        QCOMPARE(next.temporary, temporary);
        // Temporary names are not fixed, so there comparing paths says nothing. In that case only
        // the file count shows whether the leftover was removed.
        if (!temporary)
            QCOMPARE(next.path == there, reused);
        // A reused name means the leftover was removed first, leaving one file. Otherwise the
        // leftover and the new file sit side by side.
        QCOMPARE(files().size(), reused ? 1 : 2);
        // As a draw ends: the file goes, then the lock.
        QVERIFY(QFile::remove(next.path));
    }
    // After the last removal, reused rows leave an empty folder, and the others keep only the
    // original leftover.
    QCOMPARE(files().size(), reused ? 0 : 1);
    QCOMPARE(QFile::exists(there), !reused);
}

int main(int argc, char** argv)
{
    // QCoreApplication is created before the child check because applicationFilePath and QProcess
    // rely on it.
    QCoreApplication app(argc, argv);
    // leftReservations' child: holds a page image's reservation until it is killed.
    if (argc == 3 && qstrcmp(argv[1], kHoldChild) == 0) {
        // In child mode the program reserves the page image and prints its path as one UTF-8 line,
        // which is what HoldingChild reads.
        const TPageImageFile held = ReservePageImage(QString::fromLocal8Bit(argv[2]));
        std::printf("%s\n", held.path.toUtf8().constData());
        // The flush makes the line reach the pipe now rather than when the program exits, which
        // never happens normally. pause then blocks until the parent's kill.
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    // Outside child mode, all slots run. qExec gets argv so QtTest options and names of slots and
    // rows pass through.
    TestPageLogic test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_pagelogic.moc"
