// The global drag watch and the main window's drop zone, offscreen: the watch's procedure fed
// with synthetic pointer events, the zone's highlight through the main window's callback, and
// files dropped through Qt's drop events with poppler's real tools in a temporary installation.
#include "application.h"
#include "dialogrecorder.h"
#include "droparea.h"
#include "globalvars.h"
#include "installfixture.h"
#include "mainpanel.h"
#include "modalcloser.h"
#include "pdfwriter.h"
#include "utils.h"

#include <QMimeData>
#include <QStatusBar>
#include <QtTest>
#include <memory>

namespace
{

const QColor kRed(255, 0, 0);
const QColor kGray(128, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kLight3D(227, 227, 227);

QString onlyPdf()
{
    return QStringLiteral("Solo se permiten archivos PDF.");
}

// Feeds the watch's procedure a script of pointer events: "P x,y" a press of the left button,
// "M x,y" a move with the left button down, "m x,y" a move with it up, "R" its release. The
// point is an offset from origin.
void Feed(const QString& script, QPoint origin = QPoint())
{
    const QStringList steps = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        const QStringList xy = step.mid(1).split(QLatin1Char(','));
        const QPoint p = origin + QPoint(xy.value(0).toInt(), xy.value(1).toInt());
        switch (step.at(0).toLatin1()) {
        case 'P':
            LowLevelMouseProc(TPointerAction::Press, p, true);
            break;
        case 'M':
            LowLevelMouseProc(TPointerAction::Move, p, true);
            break;
        case 'm':
            LowLevelMouseProc(TPointerAction::Move, p, false);
            break;
        case 'R':
            LowLevelMouseProc(TPointerAction::Release, p, false);
            break;
        default:
            QFAIL(qPrintable(QStringLiteral("bad step ") + step));
        }
    }
}

// Hands a drag event to the main window as the window system's drag and drop would. Past
// QApplication::notify, which expects a drag in progress that offscreen has none of.
void Deliver(QEvent* event)
{
    static_cast<QObject*>(FPanel)->event(event);
}

} // namespace

class TestDropZone : public QObject
{
    Q_OBJECT
private slots:
    void hookProcedure_data();
    void hookProcedure();

    void init();
    void cleanup();
    void zoneFollowsDrags();
    void movingWindowKeepsZoneDark();
    void dragEnterTakesLocalFilesOnly();
    void drops_data();
    void drops();
    void destroyedWindowHearsNothing();

private:
    TDropArea* zone() const { return FPanel->findChild<TDropArea*>(QStringLiteral("PanelDropArea")); }
    QWidget* icon() const { return FPanel->findChild<QWidget*>(QStringLiteral("ImgPDF")); }
    QString doc(const QString& name) const { return m_fx->path(QStringLiteral("docs/") + name); }
    // A point well inside the main window, as the watch measures it.
    QPoint inside() const { return FPanel->pos() + QPoint(300, 300); }
    void verifyZone(bool lit);

    std::unique_ptr<InstallFixture> m_fx;
    std::unique_ptr<DialogRecorder> m_rec;
};

void TestDropZone::hookProcedure_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("reports"); // "in" and "out" for drags, "end" for the release
    QTest::addColumn<bool>("dragging");   // afterwards

    // The drop target covers x 200 to 499 and y 100 to 299.
    QTest::newRow("5 px on both axes is no drag") << "P100,100 M105,105 M95,95"
                                                  << "" << false;
    QTest::newRow("6 px right") << "P100,100 M106,100"
                                << "out" << true;
    QTest::newRow("6 px up") << "P100,100 M100,94"
                             << "out" << true;
    QTest::newRow("every move beyond reports") << "P250,150 M260,150 M300,180 M260,150"
                                               << "in in in" << true;
    QTest::newRow("back within the threshold reports nothing") << "P250,150 M260,150 M252,150 M245,145"
                                                               << "in" << true;
    QTest::newRow("leaving the target") << "P250,150 M300,150 M600,150 M300,150"
                                        << "in out in" << true;
    QTest::newRow("release ends the drag") << "P250,150 M260,150 R R"
                                           << "in end" << false;
    QTest::newRow("release without a drag") << "P250,150 M253,153 R"
                                            << "" << false;
    QTest::newRow("button up during a move") << "P250,150 m300,150 m400,150"
                                             << "" << false;
    QTest::newRow("a new press ends the drag silently") << "P250,150 M300,150 P400,150 R"
                                                        << "in" << false;
    QTest::newRow("left and top edges inside") << "P190,90 M200,100"
                                               << "in" << true;
    QTest::newRow("one left of the left edge") << "P189,150 M199,150"
                                               << "out" << true;
    QTest::newRow("last column inside") << "P489,150 M499,150"
                                        << "in" << true;
    QTest::newRow("right edge outside") << "P490,150 M500,150"
                                        << "out" << true;
    QTest::newRow("last row inside") << "P300,289 M300,299"
                                     << "in" << true;
    QTest::newRow("bottom edge outside") << "P300,290 M300,300"
                                         << "out" << true;
}

void TestDropZone::hookProcedure()
{
    QFETCH(QString, events);
    QFETCH(QString, reports);
    QFETCH(bool, dragging);

    QWidget target; // a window, never shown: placed where it is told
    target.move(200, 100);
    target.resize(300, 200);
    QStringList seen;
    const THookHandle handle = InstallMouseHook(
        [&seen](bool drag, bool in) { seen << (drag ? (in ? "in" : "out") : (in ? "end in" : "end")); },
        &target);
    // Offscreen there is no view of the whole screen: the watch is not installed, and only
    // synthetic events reach the procedure.
    QCOMPARE(handle, THookHandle(0));
    QCOMPARE(GMouseHook, THookHandle(0));

    Feed(events);
    QCOMPARE(seen.join(QLatin1Char(' ')), reports);
    QCOMPARE(GDragging, dragging);
    RemoveMouseHook();
    GDragging = false;
}

void TestDropZone::init()
{
    m_fx = std::make_unique<InstallFixture>(QStringLiteral("zona de arrastre"));
    QVERIFY(m_fx->isValid());
    QVERIFY(QDir().mkpath(doc(QStringLiteral("carpeta.pdf"))));
    m_rec = std::make_unique<DialogRecorder>();
    GCodUsuario = 0;
    GDragging = false;
    // Nobody is logged in: the configuration form that the first activation opens is closed.
    ModalCloser configForm;
    FPanel = new TFPanel();
    FPanel->show();
    FPanel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FPanel));
    QCOMPARE(GMouseHook, THookHandle(0));
    m_rec->clear();
}

void TestDropZone::cleanup()
{
    delete FPanel;
    m_rec.reset();
    m_fx.reset();
}

// The zone's look once it has painted: the colours set while painting show at the next paint.
void TestDropZone::verifyZone(bool lit)
{
    QCOMPARE(zone()->Tag(), lit ? 1 : 0);
    zone()->grab();
    const QImage look = zone()->grab().toImage();
    QCOMPARE(look.pixelColor(10, 1), lit ? kRed : kGray); // the dashed frame
    QCOMPARE(look.pixelColor(20, 20), lit ? kYellow : kLight3D);
    QCOMPARE(zone()->FontColor(), lit ? kRed : kGray);
    QCOMPARE(icon()->isVisible(), lit);
}

void TestDropZone::zoneFollowsDrags()
{
    verifyZone(false);
    QCOMPARE(zone()->FontColor(), kGray); // silver in the form, grey once painted
    Feed(QStringLiteral("P0,0 M10,0"), inside());
    verifyZone(true);
    Feed(QStringLiteral("M0,-400"), inside()); // above the window
    verifyZone(false);
    Feed(QStringLiteral("M20,20"), inside());
    verifyZone(true);
    Feed(QStringLiteral("R"), inside());
    verifyZone(false);
    // Any drag lights it, wherever it started; a click inside does not.
    Feed(QStringLiteral("P-500,-200 M0,0"), inside());
    verifyZone(true);
    Feed(QStringLiteral("R P0,0 R"), inside());
    verifyZone(false);
}

void TestDropZone::movingWindowKeepsZoneDark()
{
    QEvent moveCommand(SystemMoveEventType());
    QApplication::sendEvent(FPanel, &moveCommand);
    Feed(QStringLiteral("P0,0 M30,0 M60,0"), inside());
    verifyZone(false);
    // The button is up: the next tick of the timer ends the move, and then a drag lights the
    // zone. Waited for, not slept on: a loaded machine delivers the tick late.
    QTRY_VERIFY_WITH_TIMEOUT((Feed(QStringLiteral("M90,0"), inside()), zone()->Tag() == 1), 10000);
    verifyZone(true);
}

void TestDropZone::dragEnterTakesLocalFilesOnly()
{
    struct Case {
        const char* what;
        QList<QUrl> urls;
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {"a file", {QUrl::fromLocalFile(doc(QStringLiteral("a.pdf")))}, {}, true},
        {"a web page and a file",
         {QUrl(QStringLiteral("https://example.org/a.pdf")),
          QUrl::fromLocalFile(doc(QStringLiteral("b.txt")))},
         {},
         true},
        {"a web page", {QUrl(QStringLiteral("https://example.org/a.pdf"))}, {}, false},
        {"text", {}, QStringLiteral("/tmp/a.pdf"), false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        if (!c.text.isEmpty())
            data.setText(c.text);
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        Deliver(&enter);
        QVERIFY2(enter.isAccepted() == c.accepted, c.what);
    }
}

void TestDropZone::drops_data()
{
    QTest::addColumn<QStringList>("files"); // under docs/, in the dropped order
    QTest::addColumn<QString>("loaded");    // the document loaded, or empty
    QTest::addColumn<QString>("message");   // the box shown, or empty
    QTest::addColumn<bool>("zoneShown");    // afterwards
    QTest::newRow("PDF") << QStringList{"a.pdf"} << "a.pdf" << QString() << false;
    QTest::newRow("PDF in capitals") << QStringList{"B.PDF"} << "B.PDF" << QString() << false;
    QTest::newRow("PDF then text") << QStringList{"a.pdf", "notas.txt"} << "a.pdf" << QString() << false;
    QTest::newRow("text file") << QStringList{"notas.txt"} << QString() << onlyPdf() << true;
    QTest::newRow("no extension") << QStringList{"sin_extension"} << QString() << onlyPdf() << true;
    QTest::newRow("dot in the folder only")
        << QStringList{"carpeta.pdf/notas"} << QString() << onlyPdf() << true;
    QTest::newRow("text then PDF") << QStringList{"notas.txt", "a.pdf"} << QString() << onlyPdf() << true;
    QTest::newRow("nothing") << QStringList{} << QString() << QString() << true;
    // With no document loaded, the zone stays where a document goes.
    QTest::newRow("PDF that cannot be loaded")
        << QStringList{"roto.pdf"} << QString()
        << QStringLiteral("Error cargando archivo PDF: Error al convertir el PDF a imagen") << true;
}

void TestDropZone::drops()
{
    QFETCH(QStringList, files);
    QFETCH(QString, loaded);
    QFETCH(QString, message);
    QFETCH(bool, zoneShown);

    const QByteArray pdf = MakePdf({QStringLiteral("612 792")});
    QVERIFY(WriteFile(doc(QStringLiteral("a.pdf")), pdf));
    QVERIFY(WriteFile(doc(QStringLiteral("B.PDF")), pdf));
    QVERIFY(WriteFile(doc(QStringLiteral("roto.pdf")), "hola"));
    for (const char* other : {"notas.txt", "sin_extension", "carpeta.pdf/notas"})
        QVERIFY(WriteFile(doc(QString::fromLatin1(other)), pdf));

    // Dragged in: the zone is lit when the files arrive.
    Feed(QStringLiteral("P0,0 M10,0"), inside());
    QCOMPARE(zone()->Tag(), 1);
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(doc(f));
    QMimeData data;
    data.setUrls(urls);
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    Deliver(&drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(zone()->Tag(), 0);

    const QString status = FPanel->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->currentMessage();
    QCOMPARE(status, loaded.isEmpty() ? QString() : QStringLiteral("Página 1 de 1"));
    if (!loaded.isEmpty())
        QCOMPARE(GSourceFile, doc(loaded));
    QCOMPARE(zone()->isVisible(), zoneShown);
    QCOMPARE(m_rec->messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        const bool warning = message == onlyPdf();
        QCOMPARE(m_rec->messages[0].text, message);
        QCOMPARE(m_rec->messages[0].icon, warning ? BoxIcon::Warning : BoxIcon::Error);
        QCOMPARE(m_rec->messages[0].caption,
                 warning ? QStringLiteral("DIZOVERE") : QStringLiteral("Dizovere de PDF"));
    }
    // At rest again, also when it stands over a loaded page later.
    zone()->show();
    verifyZone(false);
}

void TestDropZone::destroyedWindowHearsNothing()
{
    const QPoint where = inside();
    delete FPanel;
    QCOMPARE(FPanel, nullptr);
    QVERIFY(!GOnMouseDrag);
    QCOMPARE(GDropTarget.data(), nullptr);
    Feed(QStringLiteral("P0,0 M50,0 R"), where);
    QCOMPARE(GDragging, false);
}

int main(int argc, char** argv)
{
    PlumarkApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestDropZone test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dropzone.moc"
