// The progress window and its ring as the main window drives them, and the about box opened from
// its menu, offscreen.
#include "about.h"
#include "application.h"
#include "dialogrecorder.h"
#include "globalvars.h"
#include "installfixture.h"
#include "mainpanel.h"
#include "modalcloser.h"
#include "progress.h"
#include "progressring.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace
{

const QColor kGreen(0, 183, 0);

bool IsGreen(const QColor& c)
{
    return c.green() > 150 && c.red() < 40 && c.blue() < 40;
}

// What an about box showed while it was open.
struct AboutSeen {
    QPointer<TFAbout> box;
    bool modal = false;
    QString title;
    QSize size;
    int tab = -1;
    QStringList tabs;
    QStringList labels; // LblVersion, Label1, Label2, Label3
    QString license;
    QPoint centre;
};

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<InstallFixture>();
        QVERIFY(m_fx->isValid());
        m_rec = std::make_unique<DialogRecorder>();
        // Nobody is logged in: the configuration form that the first activation opens is closed.
        ModalCloser configForm;
        FPanel = new TFPanel();
        FPanel->show();
        QVERIFY(QTest::qWaitForWindowExposed(FPanel));
    }

    void cleanup()
    {
        delete FPanel;
        m_rec.reset();
        m_fx.reset();
    }

    void progressWindow()
    {
        FPanel->ShowHideProgress(true);
        QVERIFY(FProgress && FProgress->isVisible());
        QVERIFY(GProgressVisible);
        QCOMPARE(FProgress->size(), QSize(200, 200));
        QVERIFY(FProgress->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(FProgress->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(qRound(FProgress->windowOpacity() * 255), 220);
        QCOMPARE(FProgress->findChild<QLabel*>(QStringLiteral("LblProgress"))->text(),
                 QStringLiteral("Firmando..."));
        QVERIFY(qAbs(FProgress->frameGeometry().center().x() - FPanel->frameGeometry().center().x()) <= 1);
        QVERIFY(qAbs(FProgress->frameGeometry().center().y() - FPanel->frameGeometry().center().y()) <= 1);
        // A circle 200 pixels across: the middle and the edge midpoints belong to it, the corners not.
        const QRegion shape = FProgress->mask();
        for (const QPoint& in : {QPoint(100, 100), QPoint(3, 100), QPoint(196, 100), QPoint(100, 3)})
            QVERIFY2(shape.contains(in), qPrintable(QStringLiteral("%1,%2").arg(in.x()).arg(in.y())));
        for (const QPoint& out : {QPoint(2, 2), QPoint(197, 197), QPoint(20, 20)})
            QVERIFY2(!shape.contains(out), qPrintable(QStringLiteral("%1,%2").arg(out.x()).arg(out.y())));

        // The ring steps once a tick, from empty to full and round again.
        TProgressRing* ring = FProgress->ProgressBar();
        QCOMPARE(ring->value(), 0);
        auto* timer = FPanel->findChild<QTimer*>(QStringLiteral("Timer2"));
        QVERIFY(timer && timer->isActive());
        timer->setInterval(1);
        QList<int> seen;
        connect(timer, &QTimer::timeout, this, [&] { seen << ring->value(); });
        QTRY_VERIFY(seen.size() >= 103);
        QList<int> expected;
        for (int v = 1; v <= 100; ++v)
            expected << v;
        expected << 0 << 1 << 2;
        QCOMPARE(seen.mid(0, 103), expected);

        FPanel->ShowHideProgress(false);
        QVERIFY(!timer->isActive());
        QVERIFY(!GProgressVisible);
        QTRY_COMPARE(FProgress, nullptr);
    }

    // However the progress window goes, the flag goes with it, and the end of the run after it
    // only stops the ring.
    void progressWindowClosedBeforeTheEnd()
    {
        FPanel->ShowHideProgress(true);
        QPointer<TFProgress> first = FProgress;
        FProgress->close();
        QVERIFY(!GProgressVisible);
        QTRY_VERIFY(first.isNull());
        FPanel->ShowHideProgress(false);
        QVERIFY(!FPanel->findChild<QTimer*>(QStringLiteral("Timer2"))->isActive());

        // A window closed late does not take the flag from a newer one.
        FPanel->ShowHideProgress(true);
        QPointer<TFProgress> older = FProgress;
        FPanel->ShowHideProgress(false);
        FPanel->ShowHideProgress(true);
        QTRY_VERIFY(older.isNull());
        QVERIFY(GProgressVisible && FProgress);
        FPanel->ShowHideProgress(false);
    }

    void ringDrawsClockwiseFromTheTop()
    {
        TProgressRing ring;
        ring.resize(200, 200);
        ring.setLineWidth(25);
        ring.setLineColor(kGreen);
        ring.setBackgroundColor(QColor(166, 202, 240, 128));
        ring.setValue(25);
        const QImage quarter = ring.grab().toImage();
        // On the ring's middle line: the top right eighth is filled, the other quarters are not.
        QVERIFY(IsGreen(quarter.pixelColor(161, 39)));
        QVERIFY(!IsGreen(quarter.pixelColor(161, 161)));
        QVERIFY(!IsGreen(quarter.pixelColor(39, 39)));
        ring.setValue(150);
        QCOMPARE(ring.value(), 100);
        QVERIFY(IsGreen(ring.grab().toImage().pixelColor(39, 161)));
        ring.setValue(-5);
        QCOMPARE(ring.value(), 0);
    }

    // Each opening is a new box, read anew and released when closed.
    void aboutBox()
    {
        QFile licenseFile(QStringLiteral(PLUMARK_SOURCE_DIR "/LICENSE"));
        QVERIFY(licenseFile.open(QIODevice::ReadOnly));
        const QString license = QString::fromUtf8(licenseFile.readAll());
        QVERIFY(license.contains(QStringLiteral("Apache License")));

        AboutSeen first = openAbout([](TFAbout* box) {
            box->findChild<QTabWidget*>()->setCurrentIndex(1);
            box->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        });
        AboutSeen second = openAbout([](TFAbout* box) { box->close(); });
        for (const AboutSeen* seen : {&first, &second}) {
            QVERIFY(seen->modal);
            QCOMPARE(seen->title, QStringLiteral("Acerca de: Plumark - UI"));
            QCOMPARE(seen->size, QSize(540, 372));
            QCOMPARE(seen->tab, 0);
            QCOMPARE(seen->tabs, QStringList({"Versión", "Licencia"}));
            QCOMPARE(seen->labels.value(0), QStringLiteral("Versión: " PLUMARK_TEST_VERSION));
            QVERIFY2(seen->labels.value(1).startsWith(QStringLiteral("Compilador: ")) &&
                         seen->labels.value(1).size() > 14,
                     qPrintable(seen->labels.value(1)));
            QCOMPARE(seen->labels.value(2), QStringLiteral("Versión de Qt: ") + QLatin1String(qVersion()));
            QCOMPARE(seen->labels.value(3), QStringLiteral("Plataforma gráfica: offscreen"));
            QCOMPARE(seen->license.simplified(), license.simplified());
            QVERIFY((seen->centre - FPanel->frameGeometry().center()).manhattanLength() <= 2);
        }
        QTRY_VERIFY(first.box.isNull() && second.box.isNull());
        QCOMPARE(FAbout, nullptr);
    }

private:
    // Opens the about box from the menu; while it is open, notes what it shows, then lets close
    // it.
    template <typename Close> AboutSeen openAbout(Close close)
    {
        AboutSeen seen;
        QTimer::singleShot(0, this, [&seen, close] {
            TFAbout* box = FAbout;
            if (!box)
                return;
            seen.box = box;
            seen.modal = box->isModal() && QApplication::activeModalWidget() == box;
            seen.title = box->windowTitle();
            seen.size = box->size();
            auto* tabs = box->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            seen.tab = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i)
                seen.tabs << tabs->tabText(i);
            for (const char* name : {"LblVersion", "Label1", "Label2", "Label3"})
                seen.labels << box->findChild<QLabel*>(QLatin1String(name))->text();
            seen.license = box->findChild<QPlainTextEdit*>(QStringLiteral("TxtLicense"))->toPlainText();
            seen.centre = box->frameGeometry().center();
            close(box);
        });
        FPanel->findChild<QAction*>(QStringLiteral("MenuItem8"))->trigger();
        return seen;
    }

    std::unique_ptr<InstallFixture> m_fx;
    std::unique_ptr<DialogRecorder> m_rec;
};

int main(int argc, char** argv)
{
    PlumarkApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestProgress test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_progress.moc"
