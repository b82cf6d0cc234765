// Where the signature lands, end to end: a page with a red square is loaded into the main window,
// the rectangle is dragged over the square as the preview shows it, quillex.jar signs with the
// rectangle the window stored, and the widget's /Rect in the signed PDF must be the square's own
// place on the page. Pages with crop boxes and turned pages included; run at device pixel ratios 1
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

// The smallest rectangle holding every red pixel of the picture, in its pixels.
QRect RedArea(const QImage& picture)
{
    QRect area;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

} // namespace

class TestSignedPlace : public QObject
{
    Q_OBJECT

    std::unique_ptr<InstallFixture> m_fx;
    std::unique_ptr<DialogRecorder> m_rec;
    QString m_pfx;
    QString m_image;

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
        m_image = m_fx->path(QStringLiteral("firmas/Firma-1.png"));
        QVERIFY(writeHalfRedPng(m_image, 60, 30));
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
        QTest::addColumn<QByteArray>("cropBox"); // empty: none
        QTest::addColumn<int>("rotate");
        QTest::addColumn<QRect>("square"); // in the page's own space: x, y of its lower left, w, h

        const QList<std::pair<QByteArray, QRect>> boxes = {
            {QByteArray(), QRect(150, 200, 60, 40)},
            {"0 0 306 396", QRect(150, 200, 60, 40)},
            {"100 100 512 692", QRect(150, 150, 60, 40)},
            {"306 396 612 792", QRect(400, 500, 60, 40)},
        };
        for (int rotate : {0, 90})
            for (const auto& [crop, square] : boxes)
                QTest::addRow("crop box %s, /Rotate %d", crop.isEmpty() ? "none" : crop.constData(), rotate)
                    << crop << rotate << square;
    }

    void widgetOnTheSquare()
    {
        QFETCH(QByteArray, cropBox);
        QFETCH(int, rotate);
        QFETCH(QRect, square);
        const QByteArray paint = "1 0 0 rg " + QByteArray::number(square.x()) + ' ' +
                                 QByteArray::number(square.y()) + ' ' + QByteArray::number(square.width()) +
                                 ' ' + QByteArray::number(square.height()) + " re f";
        QByteArray page = "/MediaBox [0 0 612 792] /Contents 4 0 R";
        if (!cropBox.isEmpty())
            page += " /CropBox [" + cropBox + "]";
        if (rotate)
            page += " /Rotate " + QByteArray::number(rotate);
        const QString pdf = m_fx->path(QStringLiteral("cuadro.pdf"));
        QVERIFY(WriteFile(pdf, MakePdfPages({page}, {"<< /Length " + QByteArray::number(paint.size()) +
                                                     " >>\nstream\n" + paint + "\nendstream"})));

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
        r.image = m_image;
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
        QVERIFY2(run.finished && run.success, qPrintable(run.message + QLatin1Char('\n') + run.output));
        checkWidget(r.output, r.field, 1,
                    {double(square.left()), double(square.top()), double(square.left() + square.width()),
                     double(square.top() + square.height())});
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
