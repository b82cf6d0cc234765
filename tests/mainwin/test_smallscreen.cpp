// The main window on a screen smaller than it: 1024 by 600, as on a small laptop. Offscreen, with
// that screen set up before the application starts.
#include "dialogrecorder.h"
#include "installfixture.h"
#include "openmainwindow.h"
#include "utils.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <memory>

class TestSmallScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everythingWithinTheScreen();
    void shrinksToFit();

private:
    // The part of a widget that the screen shows, in screen coordinates.
    static QRect OnScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

    std::unique_ptr<InstallFixture> m_fx;
    std::unique_ptr<DialogRecorder> m_rec;
};

void TestSmallScreen::init()
{
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1024, 600));
    m_fx = std::make_unique<InstallFixture>();
    QVERIFY(m_fx->isValid());
    m_rec = std::make_unique<DialogRecorder>();
    QVERIFY(OpenMainWindow());
}

void TestSmallScreen::cleanup()
{
    delete FPanel;
    m_rec.reset();
    m_fx.reset();
}

// The frame with its title bar, the menu, every tool button and the status bar lie on the screen.
void TestSmallScreen::everythingWithinTheScreen()
{
    const QRect screen = FPanel->screen()->availableGeometry();
    const QRect frame(FPanel->pos(), FPanel->size().grownBy(FrameMargins(FPanel)));
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                    .arg(frame.x())
                                                    .arg(frame.y())
                                                    .arg(frame.width())
                                                    .arg(frame.height())));
    QVERIFY(screen.contains(OnScreen(FPanel->menuBar())));
    QVERIFY(screen.contains(OnScreen(FPanel->statusBar())));
    const auto* toolBar = FPanel->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    for (QAction* action : toolBar->actions())
        if (QWidget* button = toolBar->widgetForAction(action); button && !action->isSeparator())
            QVERIFY2(screen.contains(OnScreen(button)), qPrintable(action->text()));
}

// The window can be made smaller than its content: the content then scrolls between the menu and
// the status bar, and the menu and the status bar stay in the window.
void TestSmallScreen::shrinksToFit()
{
    QVERIFY(FPanel->minimumWidth() <= 1024 && FPanel->minimumHeight() < 600);
    FPanel->resize(FPanel->minimumSize());
    QTRY_COMPARE(FPanel->size(), FPanel->minimumSize());
    const QRect window = OnScreen(FPanel);
    QVERIFY(window.contains(OnScreen(FPanel->menuBar())));
    QVERIFY(window.contains(OnScreen(FPanel->statusBar())));

    // Narrower and lower than the content still: the content scrolls to every part of it.
    FPanel->setMinimumSize(0, 0);
    FPanel->resize(600, 300);
    auto* content = FPanel->findChild<QScrollArea*>(QStringLiteral("ContentScroll"));
    QVERIFY(content);
    QTRY_VERIFY(content->horizontalScrollBar()->maximum() > 0);
    QVERIFY(content->verticalScrollBar()->maximum() > 0);
    QVERIFY(OnScreen(FPanel).contains(OnScreen(FPanel->menuBar())));
    QVERIFY(OnScreen(FPanel).contains(OnScreen(FPanel->statusBar())));
    auto* exit = FPanel->findChild<QToolBar*>(QStringLiteral("ToolBar1"))
                     ->widgetForAction(FPanel->findChild<QAction*>(QStringLiteral("TBExit")));
    content->ensureWidgetVisible(exit);
    QVERIFY(OnScreen(content->viewport()).contains(OnScreen(exit)));
}

int main(int argc, char** argv)
{
    // One screen of 1024 by 600.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1024, "height": 600,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_smallscreen.moc"
