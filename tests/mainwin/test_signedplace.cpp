// Where the signature lands, end to end: a page with a red square is loaded into the main window,
// the rectangle is dragged over the square as the preview shows it, quillex.jar signs with the
// rectangle the window stored, and the widget's /Rect in the signed PDF must be the square's own
// place on the page; the signed copy, shown by the window in turn, must show the signature's
// picture upright over the square and no red left. Pages with crop boxes (inside, wider or taller
// than the media box, partly outside it, inherited) and turned pages (/Rotate of any value)
// included, and pages whose boxes are malformed, which are refused; run at device pixel ratios 1
// and 2 (QT_SCALE_FACTOR).
#include "application.h"
#include "backendargs.h"
#include "dialogrecorder.h"
#include "globalvars.h"
#include "installfixture.h"
#include "mainpanel.h"
#include "openmainwindow.h"
#include "pageimage.h"
#include "pdfwriter.h"
#include "signkit.h"

#include <QMouseEvent>
#include <QtTest>
#include <memory>

using namespace signkit;

namespace
{

const QString kPassword = QStringLiteral("clave-1234");

// The smallest rectangle holding every pixel of the picture whose main colour is channel (0 red,
// 1 green, 2 blue) and nothing else, in its pixels.
QRect ColourArea(const QImage& picture, int channel)
{
    QRect area;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            const int v[3] = {c.red(), c.green(), c.blue()};
            if (v[channel] > 200 && v[(channel + 1) % 3] < 60 && v[(channel + 2) % 3] < 60)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

QRect RedArea(const QImage& picture)
{
    return ColourArea(picture, 0);
}

// The signature's picture: its left half blue, its right half green, so that a turned one shows.
bool WriteBlueGreenPng(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 255));
    return image.save(path, "PNG");
}

} // namespace

class TestSignedPlace : public QObject
{
    Q_OBJECT

    std::unique_ptr<InstallFixture> m_fx;
    std::unique_ptr<DialogRecorder> m_rec;
    QString m_pfx;

    TPageImage* image() const { return FPanel->findChild<TPageImage*>(QStringLiteral("ImgPageLoader")); }

    void mouse(QEvent::Type type, Qt::MouseButtons buttons, QPoint pos)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(image()->mapToGlobal(pos)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(image(), &event);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<InstallFixture>(QStringLiteral("instalación plumark"));
        QVERIFY(m_fx->isValid());
        QVERIFY(QFile::exists(m_fx->path(QStringLiteral("bin/plumark/quillex.jar"))));
        Identity id;
        QVERIFY(makeIdentity(m_fx->path(QStringLiteral("keystore")), QStringLiteral("Ana Rojas"), id));
        m_pfx = m_fx->path(QStringLiteral("keystore/ana.pfx"));
        QVERIFY(makePfx(id, m_pfx, kPassword));
        m_rec = std::make_unique<DialogRecorder>();
        GCodUsuario = 0;
        QVERIFY(OpenMainWindow());
        m_rec->clear();
    }

    void cleanupTestCase()
    {
        delete FPanel;
        m_rec.reset();
        m_fx.reset();
    }

    void widgetOnTheSquare_data()
    {
        QTest::addColumn<QByteArray>("pageEntries"); // the page's boxes and /Rotate
        QTest::addColumn<QByteArray>("treeEntries"); // what the page inherits from the page tree
        QTest::addColumn<QRect>("square");           // in the page's own space: x, y of its lower left, w, h
        QTest::addColumn<QString>("refusal");        // the back end's message; empty: it signs

        const QByteArray media = "/MediaBox [0 0 612 792]";
        const QList<std::pair<QByteArray, QRect>> boxes = {
            {QByteArray(), QRect(150, 200, 60, 40)},
            {"0 0 306 396", QRect(150, 200, 60, 40)},
            {"100 100 512 692", QRect(150, 150, 60, 40)},
            {"306 396 612 792", QRect(400, 500, 60, 40)},
        };
        for (int rotate : {0, 90})
            for (const auto& [crop, square] : boxes) {
                QByteArray page = media;
                if (!crop.isEmpty())
                    page += " /CropBox [" + crop + "]";
                if (rotate)
                    page += " /Rotate " + QByteArray::number(rotate);
                QTest::addRow("crop box %s, /Rotate %d", crop.isEmpty() ? "none" : crop.constData(), rotate)
                    << page << QByteArray() << square << QString();
            }

        // The preview shows what poppler shows: a crop box wider or taller than the media box takes
        // the media box's extent on that side, and what lies outside the media box is cut off.
        const QRect square(150, 200, 60, 40);
        QTest::newRow("crop box wider than the media box")
            << media + " /CropBox [300 0 1000 792]" << QByteArray() << square << QString();
        QTest::newRow("crop box taller than the media box")
            << media + " /CropBox [0 300 612 1200]" << QByteArray() << square << QString();
        QTest::newRow("crop box wider than the media box and partly below it, /Rotate 270")
            << media + " /CropBox [300 -100 1000 500] /Rotate 270" << QByteArray() << square << QString();
        // Only an integer turns the page.
        QTest::newRow("/Rotate 90.0") << media + " /Rotate 90.0" << QByteArray() << square << QString();
        QTest::newRow("/Rotate 90.0 under a tree turned 180")
            << media + " /Rotate 90.0" << QByteArray("/Rotate 180") << square << QString();
        QTest::newRow("inherited crop box taller than the media box, /Rotate 90")
            << QByteArray() << media + " /CropBox [0 300 612 1200] /Rotate 90" << square << QString();
        QTest::newRow("crop box wider than an inherited media box")
            << QByteArray("/CropBox [200 150 900 500]") << media << square << QString();
        // The crop box is measured against the media box at the page alone: here it shows 700 x 792
        // from x = 300, not the tree's 612 x 792.
        QTest::newRow("crop box inherited from a tree of a narrower media box")
            << QByteArray("/MediaBox [0 0 2000 792]") << media + " /CropBox [300 0 1000 792]"
            << QRect(850, 200, 60, 40) << QString();
        // The preview finds the page down the tree and ignores its /Parent; a reader going up
        // would take the crop box of the node it names.
        QTest::newRow("page naming a stray parent that has a crop box")
            << media + " /Parent << /Type /Pages /Kids [] /Count 1 /CropBox [100 100 300 300] >>" << QByteArray()
            << square
            << QStringLiteral("El árbol de páginas del documento está dañado: la página 1 o un nodo sobre ella no "
                              "nombra como /Parent al nodo que la contiene.");

        const QString malformed = QStringLiteral(
            "La página 1 tiene un recuadro /%1 mal formado: no se puede saber dónde quedaría la firma.");
        QTest::newRow("crop box of 3 numbers")
            << media + " /CropBox [100 100 400]" << QByteArray() << square << malformed.arg("CropBox");
        QTest::newRow("crop box of 5 numbers") << media + " /CropBox [100 100 400 500 700]" << QByteArray()
                                               << square << malformed.arg("CropBox");
        QTest::newRow("media box holding a name")
            << QByteArray("/MediaBox [0 0 612 /Alto]") << QByteArray() << square << malformed.arg("MediaBox");
    }

    void widgetOnTheSquare()
    {
        QFETCH(QByteArray, pageEntries);
        QFETCH(QByteArray, treeEntries);
        QFETCH(QRect, square);
        QFETCH(QString, refusal);
        const QByteArray paint = "1 0 0 rg " + QByteArray::number(square.x()) + ' ' +
                                 QByteArray::number(square.y()) + ' ' + QByteArray::number(square.width()) +
                                 ' ' + QByteArray::number(square.height()) + " re f";
        const QString pdf = m_fx->path(QStringLiteral("cuadro.pdf"));
        QVERIFY(WriteFile(pdf, MakePdfPages({pageEntries + " /Contents 4 0 R"},
                                            {"<< /Length " + QByteArray::number(paint.size()) +
                                             " >>\nstream\n" + paint + "\nendstream"},
                                            treeEntries)));

        FPanel->LoadPdfFile(pdf);
        QCOMPARE(m_rec->messages.size(), 0);
        // The square as the preview shows it, in the control's logical pixels (the picture lies at
        // its top left).
        const qreal ratio = image()->picture().devicePixelRatio();
        QCOMPARE(ratio, FPanel->devicePixelRatioF());
        const QRect red = RedArea(image()->picture());
        QVERIFY(!red.isEmpty());
        const QRect shown(QPoint(qRound(red.left() / ratio), qRound(red.top() / ratio)),
                          QPoint(qRound((red.right() + 1) / ratio), qRound((red.bottom() + 1) / ratio)));
        // The drag starts 10 pixels above the square: the window moves the start corner that far down.
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, shown.topLeft() - QPoint(0, 10));
        mouse(QEvent::MouseMove, Qt::LeftButton, shown.bottomRight());
        mouse(QEvent::MouseButtonRelease, Qt::NoButton, shown.bottomRight());

        SignatureRequest r;
        r.source = GSourceFile;
        r.output = GOutputFile;
        // Shaped like the square as shown, so that it fills the rectangle drawn over it.
        r.image = m_fx->path(QStringLiteral("firmas/Firma-2.png"));
        QVERIFY(WriteBlueGreenPng(r.image, shown.size()));
        r.llx = GLlx;
        r.lly = GLly;
        r.urx = GUrx;
        r.ury = GUry;
        r.page = GSignPage;
        r.field = QStringLiteral("Firma1");
        setSignatureState(r);
        GSignMethod = stPFX;
        GPfxPath = m_pfx;
        GKeyPassword = kPassword;
        QStringList lines;
        BuildTokenPfxArgs(lines);
        QFile::remove(r.output);
        const SignOutcome run = runSigner(lines);
        QVERIFY(run.finished);
        if (!refusal.isEmpty()) {
            QVERIFY2(!run.success, qPrintable(run.output));
            QCOMPARE(run.message.split(QLatin1Char('\n')).last().trimmed(), refusal);
            QVERIFY(!QFile::exists(r.output));
            return;
        }
        QVERIFY2(run.success, qPrintable(run.message + QLatin1Char('\n') + run.output));
        checkWidget(r.output, r.field, 1,
                    {double(square.left()), double(square.top()), double(square.left() + square.width()),
                     double(square.top() + square.height())});

        // The signed copy as the window shows it: the picture covers the square, upright.
        FPanel->LoadPdfFile(r.output);
        QCOMPARE(m_rec->messages.size(), 0);
        const QImage signedPage = image()->picture();
        QCOMPARE(RedArea(signedPage), QRect());
        const QRect blue = ColourArea(signedPage, 2), green = ColourArea(signedPage, 1);
        QVERIFY(!blue.isEmpty() && !green.isEmpty());
        const int slack = qCeil(2 * ratio);
        QVERIFY2(red.adjusted(-slack, -slack, slack, slack).contains(blue | green),
                 qPrintable(QStringLiteral("square at %1,%2 %3x%4, picture at %5,%6 %7x%8")
                                .arg(red.x())
                                .arg(red.y())
                                .arg(red.width())
                                .arg(red.height())
                                .arg((blue | green).x())
                                .arg((blue | green).y())
                                .arg((blue | green).width())
                                .arg((blue | green).height())));
        QVERIFY(blue.center().x() < green.center().x());
        QVERIFY(qAbs(blue.center().y() - green.center().y()) <= slack);
    }
};

int main(int argc, char** argv)
{
    PlumarkApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestSignedPlace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_signedplace.moc"
