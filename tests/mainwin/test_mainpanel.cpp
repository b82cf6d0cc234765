// The main window, offscreen, with poppler's real tools in a temporary installation folder and
// documents made by the test. Boxes are answered and read through the dialog recorder.
#include "application.h"
#include "dialogrecorder.h"
#include "globalvars.h"
#include "installfixture.h"
#include "login.h"
#include "mainpanel.h"
#include "modalcloser.h"
#include "openmainwindow.h"
#include "pageimage.h"
#include "pdfmaker.h"
#include "pdftools.h"
#include "pdftoolslimit.h"
#include "pdfwriter.h"
#include "windowsystemqueue.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace
{

const QSizeF kLetter(612, 792);

QString RealTool(const QString& tool)
{
    return QFileInfo(QStringLiteral(PLUMARK_INSTALL_DIR "/bin/poppler/Library/bin/") + tool).symLinkTarget();
}

bool IsRed(const QColor& c)
{
    return c == QColor(255, 0, 0);
}

bool Near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// Adds up the area of every paint a widget gets.
class PaintedArea : public QObject
{
public:
    explicit PaintedArea(QWidget* widget) { widget->installEventFilter(this); }
    qint64 area = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                area += qint64(r.width()) * r.height();
        return false;
    }
};

// The program's application object, counting the exceptions that reach its notify. One that a
// handler let out gets there through Qt's frames, which run no destructor on the way (Qt is built
// without unwind tables): the handlers must stop every exception themselves.
class ProbeApplication : public PlumarkApplication
{
public:
    using PlumarkApplication::PlumarkApplication;
    int escaped = 0;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ++escaped;
            return false;
        }
    }
};

} // namespace

class TestMainPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void frameAtStart();
    void pictureFitsTheControl_data();
    void pictureFitsTheControl();
    void loadAndPageThroughMixedSizes();
    void onePageDocument();
    void placementInScrollBox();
    void newPageShowsFromItsTop();
    void usersPageImageLeftAlone();
    void loadFailures_data();
    void loadFailures();
    void failedPageTurn_data();
    void failedPageTurn();
    void windowPaintedWhilePageDrawn();
    void inputDuringADraw_data();
    void inputDuringADraw();
    void pageTooLargeForOnePixelPerPoint();
    void pageDensity_data();
    void pageDensity();
    void pagePictureInTemporaryFolder();
    void cancelledDialogShowsDropZone();
    void rectangle_data();
    void rectangle();
    void rectangleIgnoredCases();
    void turnedPage();
    void inputBoxes();
    void firstActivation_data();
    void firstActivation();
    void logout_data();
    void logout();

private:
    QString doc(const QString& name) const { return m_fx->path(QStringLiteral("docs/") + name); }
    QStringList docsFiles() const { return QDir(m_fx->path(QStringLiteral("docs"))).entryList(QDir::Files); }
    QStringList toolCalls() const;
    // The tool becomes poppler's own, each run logged for toolCalls; before it, the script's lines.
    bool logToolRuns(const QString& tool, const QString& before = QString()) const
    {
        return m_fx->setToolScript(
            tool, QStringLiteral("echo %1 >> '%2'\n%4\nexec '%3' \"$@\"")
                      .arg(tool, m_fx->path(QStringLiteral("calls.log")), RealTool(tool), before));
    }
    QAction* action(const char* name) const { return FPanel->findChild<QAction*>(QLatin1String(name)); }
    QWidget* button(const char* name) const
    {
        return FPanel->findChild<QToolBar*>(QStringLiteral("ToolBar1"))->widgetForAction(action(name));
    }
    // The renderer waits until the file flag exists (a minute at most), then draws.
    bool renderAfter(const QString& flag) const
    {
        return logToolRuns(
            QStringLiteral("pdftoppm"),
            QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done").arg(flag));
    }
    TPageImage* image() const { return FPanel->findChild<TPageImage*>(QStringLiteral("ImgPageLoader")); }
    QWidget* dropArea() const { return FPanel->findChild<QWidget*>(QStringLiteral("PanelDropArea")); }
    QString status() const
    {
        return FPanel->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->currentMessage();
    }
    QColor bandColour() const { return image()->picture().pixelColor(5, 5); }
    // The page image as the user sees it: the picture with whatever is drawn over it.
    QImage shown() const { return image()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    void load(const QString& path);
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos);
    int redAlongRow(int y, int x0, int x1) const;

    std::unique_ptr<InstallFixture> m_fx;
    std::unique_ptr<DialogRecorder> m_rec;
};

void TestMainPanel::initTestCase()
{
    // The login window of the run, hidden while a main window is open.
    FLogin = new TFLogin();
}

void TestMainPanel::cleanupTestCase()
{
    delete FLogin;
    FLogin = nullptr;
}

void TestMainPanel::init()
{
    m_fx = std::make_unique<InstallFixture>(QStringLiteral("instalación plumark"));
    QVERIFY(m_fx->isValid());
    QVERIFY(QDir().mkpath(m_fx->path(QStringLiteral("docs"))));
    // The tools log each run, then hand over to poppler's own.
    for (const char* name : {"pdfinfo", "pdftoppm"})
        QVERIFY(logToolRuns(QString::fromLatin1(name)));
    m_rec = std::make_unique<DialogRecorder>();
    GLlx = GLly = GUrx = GUry = 0;
    GSourceFile.clear();
    GOutputFile.clear();
    QVERIFY(OpenMainWindow());
    m_rec->clear();
}

void TestMainPanel::cleanup()
{
    delete FPanel;
    QCOMPARE(FPanel, nullptr);
    m_rec.reset();
    m_fx.reset();
}

QStringList TestMainPanel::toolCalls() const
{
    QFile f(m_fx->path(QStringLiteral("calls.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList calls = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    f.close();
    f.remove();
    return calls;
}

void TestMainPanel::load(const QString& path)
{
    m_rec->fileAnswers << path;
    action("TBLoad")->trigger();
}

void TestMainPanel::mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), QPointF(image()->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(image(), &event);
}

int TestMainPanel::redAlongRow(int y, int x0, int x1) const
{
    const QImage picture = shown();
    int red = 0;
    for (int x = x0; x <= x1; ++x)
        red += IsRed(picture.pixelColor(x, y)) ? 1 : 0;
    return red;
}

void TestMainPanel::frameAtStart()
{
    QCOMPARE(FPanel->windowTitle(), QStringLiteral("PDF Plumark v1.0.0.4 - Usuario autenticado: [ana]"));
    const QList<QAction*> buttons = FPanel->findChild<QToolBar*>(QStringLiteral("ToolBar1"))->actions();
    QStringList captions;
    QStringList enabled;
    for (QAction* a : buttons) {
        captions << (a->isSeparator() ? QStringLiteral("|") : a->text());
        if (!a->isSeparator() && a->isEnabled())
            enabled << a->text();
    }
    QCOMPARE(captions,
             QStringList({"Cargar PDF", "Materia", "|", "Firmar", "|", "Pg. Anterior", "|", "Pg. Inicio", "|",
                          "Pg. Final", "|", "Pg. Siguiente", "|", "Configuración", "|", "Salir"}));
    QCOMPARE(enabled, QStringList({"Cargar PDF", "Materia", "Configuración", "Salir"}));
    auto* loadButton = qobject_cast<QToolButton*>(
        FPanel->findChild<QToolBar*>(QStringLiteral("ToolBar1"))->widgetForAction(action("TBLoad")));
    QCOMPARE(loadButton->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QVERIFY(!action("MenuItem7")->isVisible());
    QVERIFY(dropArea()->isVisible());
    QCOMPARE(dropArea()->size(), QSize(527, 341));
    QVERIFY(!FPanel->findChild<QWidget*>(QStringLiteral("ImgPDF"))->isVisible());
    QCOMPARE(image()->size(), QSize(600, 1));
    QCOMPARE(status(), QString());
    QVERIFY(GSignerArgs && GLocalConfig && FPanel->Logger);
}

void TestMainPanel::loadAndPageThroughMixedSizes()
{
    const QList<QSizeF> pages = {kLetter, QSizeF(842, 595.5), QSizeF(595.276, 841.89), QSizeF(300, 300)};
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("informe.final.pdf")), pages));
    GLlx = 7; // a rectangle marked on an earlier document stays
    load(doc(QStringLiteral("informe.final.pdf")));
    QCOMPARE(m_rec->messages.size(), 0);
    QCOMPARE(m_rec->fileDialogs.value(0).filter, QStringLiteral("Archivos PDF (*.pdf)"));
    QCOMPARE(toolCalls(), QStringList({"pdfinfo", "pdfinfo", "pdftoppm"}));
    QCOMPARE(GSourceFile, doc(QStringLiteral("informe.final.pdf")));
    QCOMPARE(GOutputFile, doc(QStringLiteral("informe.final_signed.pdf")));
    QCOMPARE(GSignPage, 1);
    QCOMPARE(GLlx, 7);
    QCOMPARE(status(), QStringLiteral("Página 1 de 4"));
    QVERIFY(!dropArea()->isVisible());
    QVERIFY(action("TBSign")->isEnabled());
    for (const char* nav : {"TBPrevious", "TBFirst", "TBLast", "TBNext"})
        QVERIFY2(action(nav)->isEnabled(), nav);
    QCOMPARE(image()->picture().size(), QSize(612, 792));
    QCOMPARE(image()->size(), QSize(612, 792));
    QVERIFY(Near(bandColour(), PdfPageColour(1)));
    QCOMPARE(docsFiles(), QStringList({"informe.final.pdf"}));
    QVERIFY(!QApplication::overrideCursor());

    struct Step {
        const char* button;
        int page;      // page shown afterwards
        QSize picture; // its size in pixels
        int toolRuns;  // 0 when the press changes nothing
    };
    const Step steps[] = {
        {"TBPrevious", 1, QSize(612, 792), 0}, {"TBFirst", 1, QSize(612, 792), 0},
        {"TBNext", 2, QSize(842, 596), 2},     {"TBNext", 3, QSize(595, 842), 2},
        {"TBLast", 4, QSize(300, 300), 2},     {"TBNext", 4, QSize(300, 300), 0},
        {"TBLast", 4, QSize(300, 300), 0},     {"TBPrevious", 3, QSize(595, 842), 2},
        {"TBFirst", 1, QSize(612, 792), 2},
    };
    for (const Step& s : steps) {
        const QByteArray what = QByteArray(s.button) + " to page " + QByteArray::number(s.page);
        action(s.button)->trigger();
        QVERIFY2(m_rec->messages.isEmpty(), what);
        QVERIFY2(toolCalls().size() == s.toolRuns, what);
        QCOMPARE(status(), QStringLiteral("Página %1 de 4").arg(s.page));
        QCOMPARE(GSignPage, s.page);
        QCOMPARE(image()->picture().size(), s.picture);
        QCOMPARE(image()->size(), s.picture);
        QVERIFY2(Near(bandColour(), PdfPageColour(s.page)), what);
        QCOMPARE(docsFiles(), QStringList({"informe.final.pdf"}));
        // The buttons stay as the load left them, also on the first and last page.
        QVERIFY(action("TBNext")->isEnabled() && action("TBPrevious")->isEnabled());
    }
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainPanel::onePageDocument()
{
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("uno.pdf")), {QSizeF(595.5, 842.5)}));
    load(doc(QStringLiteral("uno.pdf")));
    QCOMPARE(m_rec->messages.size(), 0);
    QCOMPARE(status(), QStringLiteral("Página 1 de 1"));
    QVERIFY(action("TBSign")->isEnabled());
    for (const char* nav : {"TBPrevious", "TBFirst", "TBLast", "TBNext"})
        QVERIFY2(!action(nav)->isEnabled(), nav);
    // Halves go to the even neighbour.
    QCOMPARE(image()->picture().size(), QSize(596, 842));
}

void TestMainPanel::placementInScrollBox()
{
    auto* scroll = FPanel->findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("ancho.pdf")), {QSizeF(1400, 400)}));
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("carta.pdf")), {kLetter}));

    load(doc(QStringLiteral("ancho.pdf")));
    scroll->horizontalScrollBar()->setValue(50);
    load(doc(QStringLiteral("ancho.pdf")));
    QTRY_COMPARE(image()->x(), 10);
    QCOMPARE(scroll->horizontalScrollBar()->value(), 0);

    load(doc(QStringLiteral("carta.pdf")));
    const int free = scroll->widget()->width() - 612;
    QTRY_VERIFY(qAbs(image()->x() - free / 2) <= 1);
    QVERIFY(image()->x() > 10);
}

// A new document, and every page turned to, shows from the top of the page.
void TestMainPanel::newPageShowsFromItsTop()
{
    QScrollBar* bar = FPanel->findChild<QScrollArea*>(QStringLiteral("ScrollBox1"))->verticalScrollBar();
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("alto.pdf")), {QSizeF(612, 2000), QSizeF(612, 2000)}));
    load(doc(QStringLiteral("alto.pdf")));
    for (const char* how : {"load", "TBNext", "TBPrevious"}) {
        QTRY_VERIFY(bar->maximum() > 1000);
        bar->setValue(bar->maximum());
        if (QByteArray(how) == "load")
            load(doc(QStringLiteral("alto.pdf")));
        else
            action(how)->trigger();
        QCoreApplication::processEvents();
        QVERIFY2(bar->value() == 0, how);
    }
}

void TestMainPanel::usersPageImageLeftAlone()
{
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("acta.pdf")), {kLetter, kLetter}));
    QFile users(doc(QStringLiteral("acta_page.png")));
    QVERIFY(users.open(QIODevice::WriteOnly));
    users.write("the user's own picture");
    users.close();

    load(doc(QStringLiteral("acta.pdf")));
    action("TBNext")->trigger();
    QCOMPARE(m_rec->messages.size(), 0);
    QVERIFY(Near(bandColour(), PdfPageColour(2)));
    QCOMPARE(docsFiles(), QStringList({"acta.pdf", "acta_page.png"}));
    QVERIFY(users.open(QIODevice::ReadOnly));
    QCOMPARE(users.readAll(), QByteArray("the user's own picture"));
}

// The image control shows its whole picture whatever their sizes: as it is when they match,
// otherwise scaled proportionally and centred (the configuration form's pictures are twice the
// size of their controls).
void TestMainPanel::pictureFitsTheControl_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("drawn"); // where the picture lands in a 200 x 100 control
    QTest::newRow("same size") << QSize(200, 100) << QRect(0, 0, 200, 100);
    QTest::newRow("twice the size") << QSize(400, 200) << QRect(0, 0, 200, 100);
    QTest::newRow("half the size") << QSize(100, 50) << QRect(0, 0, 200, 100);
    QTest::newRow("narrower") << QSize(100, 100) << QRect(50, 0, 100, 100);
}

void TestMainPanel::pictureFitsTheControl()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, drawn);
    // Four quarters of four colours: each must land in its quarter of where the picture is drawn.
    QImage quarters(picture, QImage::Format_RGB32);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            quarters.setPixelColor(x, y, colours[(x * 2 / picture.width()) + 2 * (y * 2 / picture.height())]);
    TPageImage control;
    control.resize(200, 100);
    control.setPicture(quarters);
    const QImage grabbed = control.grab().toImage();
    const int w = drawn.width() / 4;
    const int h = drawn.height() / 4;
    QCOMPARE(grabbed.pixelColor(drawn.left() + w, drawn.top() + h), QColor(Qt::red));
    QCOMPARE(grabbed.pixelColor(drawn.right() - w, drawn.top() + h), QColor(Qt::green));
    QCOMPARE(grabbed.pixelColor(drawn.left() + w, drawn.bottom() - h), QColor(Qt::blue));
    QCOMPARE(grabbed.pixelColor(drawn.right() - w, drawn.bottom() - h), QColor(Qt::yellow));
}

void TestMainPanel::loadFailures_data()
{
    QTest::addColumn<QByteArray>("content"); // a FIFO when null
    QTest::addColumn<QString>("pdftoppm");   // a stand-in's body; empty for poppler's own
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("filesLeft");
    QTest::addColumn<QStringList>("tools"); // the tools run

    const QStringList measured{"pdfinfo"};
    const QStringList rendered{"pdfinfo", "pdfinfo", "pdftoppm"};
    const QStringList standIn{"pdfinfo", "pdfinfo"}; // and the renderer's stand-in, which logs nothing
    const QByteArray pdf = MakeSamplePdf({kLetter, kLetter, kLetter});
    // pdfinfo reports no size for these: the renderer's words, without running the renderer. A
    // password, or the lack of any page, is named.
    QTest::newRow("not a PDF") << QByteArray("hola") << QString()
                               << "Error cargando archivo PDF: Error al convertir el PDF a imagen"
                               << QStringList({"roto.pdf"}) << measured;
    QTest::newRow("user password")
        << WithUserPassword(pdf) << QString() << "Error cargando archivo PDF: El documento está protegido con contraseña."
        << QStringList({"roto.pdf"}) << measured;
    QTest::newRow("no pages") << MakePdfPages({}) << QString()
                              << "Error cargando archivo PDF: El documento no tiene páginas."
                              << QStringList({"roto.pdf"}) << measured;
    // The tools would wait on it until someone wrote to it.
    QTest::newRow("FIFO") << QByteArray() << QString()
                          << "Error cargando archivo PDF: roto.pdf: es una tubería (FIFO), no un archivo"
                          << QStringList() << QStringList();
    QTest::newRow("no image written") << pdf << QStringLiteral("exit 0")
                                      << "Error cargando archivo PDF: El archivo de imagen no fue generado."
                                      << QStringList({"roto.pdf"}) << standIn;
    // A picture written but unreadable stays where it was written.
    QTest::newRow("unreadable image")
        << pdf << QStringLiteral("for a; do root=$a; done; echo garbage > \"$root.png\"")
        << "Error cargando archivo PDF: No se pudo leer la imagen de la página: <docs>/roto_page.png"
        << QStringList({"roto.pdf", "roto_page.png"}) << standIn;
    // As pdftoppm does when it gives up on a page: status 0 and a tiny picture.
    QTest::newRow("picture not of the size asked")
        << pdf
        << QStringLiteral("for a; do pdf=$root; root=$a; done\n"
                          "exec '%1' -png -scale-to-x 1 -scale-to-y 1 -singlefile \"$pdf\" \"$root\"")
               .arg(RealTool(QStringLiteral("pdftoppm")))
        << "Error cargando archivo PDF: La imagen de la página no tiene el tamaño pedido: 1 x 1 píxeles en "
           "lugar de 612 x 792."
        << QStringList({"roto.pdf"}) << standIn;
    // A page poppler would take hours to draw: the renderer is ended at the time limit.
    QTest::newRow("renderer still running at the limit")
        << MakeNestedFormsPdf(9, 10) << QString()
        << "Error cargando archivo PDF: Error al convertir el PDF a imagen" << QStringList({"roto.pdf"})
        << rendered;
    QTest::newRow("page under a point")
        << MakeSamplePdf({QSizeF(0.4, 0.4), kLetter}) << QString()
        << "Error cargando archivo PDF: La página mide 0.4 x 0.4 puntos y no se puede mostrar."
        << QStringList({"roto.pdf"}) << measured;
}

// A load that fails changes nothing of the window or of what "Firmar" signs: with no document
// there is still none, and an earlier one stays shown and signed, page, rectangle and all.
void TestMainPanel::loadFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, pdftoppm);
    QFETCH(QString, message);
    QFETCH(QStringList, filesLeft);
    QFETCH(QStringList, tools);
    message.replace(QStringLiteral("<docs>/"), doc(QString()));

    const QString bad = doc(QStringLiteral("roto.pdf"));
    if (content.isNull())
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    else
        QVERIFY(WriteFile(bad, content));
    if (!pdftoppm.isEmpty())
        QVERIFY(m_fx->setToolScript(QStringLiteral("pdftoppm"), pdftoppm));
    bool hourglass = false;
    m_rec->onMessage = [&hourglass](const MessageBoxRequest&) {
        hourglass =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    const QSize emptyArea = image()->size();
    const auto failedLoad = [&](const char* when) {
        m_rec->clear();
        hourglass = false;
        toolCalls();
        QElapsedTimer timer;
        timer.start();
        // Only here: a busy machine may take longer than that for the good loads.
        SetPageToolTimeLimit(1500);
        load(bad);
        SetPageToolTimeLimit(0);
        QVERIFY2(timer.elapsed() < 10000, QByteArray::number(timer.elapsed()));
        QVERIFY2(m_rec->messages.size() == 1, when);
        QCOMPARE(m_rec->messages[0].text, message);
        QCOMPARE(m_rec->messages[0].caption, QStringLiteral("Dizovere de PDF"));
        QCOMPARE(m_rec->messages[0].icon, BoxIcon::Error);
        QVERIFY2(hourglass, when);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(docsFiles(), filesLeft);
        QCOMPARE(toolCalls(), tools);
        for (const QString& left : docsFiles())
            if (left != QLatin1String("roto.pdf"))
                QVERIFY(QFile::remove(doc(left)));
    };

    // No document yet: still none.
    failedLoad("with no document");
    QCOMPARE(GSourceFile, QString());
    QCOMPARE(GOutputFile, QString());
    QVERIFY(!action("TBSign")->isEnabled());
    QVERIFY(!action("TBNext")->isEnabled());
    QVERIFY(dropArea()->isVisible());
    QCOMPARE(status(), QString());
    QCOMPARE(image()->size(), emptyArea);

    // An earlier document, on its second page, with a rectangle drawn on it.
    QVERIFY(logToolRuns(QStringLiteral("pdftoppm")));
    QVERIFY(WriteSamplePdf(m_fx->path(QStringLiteral("antes.pdf")), {kLetter, QSizeF(500, 700)}));
    load(m_fx->path(QStringLiteral("antes.pdf")));
    action("TBNext")->trigger();
    QCOMPARE(m_rec->messages.size(), 1);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(300, 200));
    const QRect stored(QPoint(GLlx, GLly), QPoint(GUrx, GUry));
    QCOMPARE(stored, QRect(QPoint(100, 500), QPoint(300, 590)));
    QCOMPARE(status(), QStringLiteral("Página 2 de 2"));
    if (!pdftoppm.isEmpty())
        QVERIFY(m_fx->setToolScript(QStringLiteral("pdftoppm"), pdftoppm));

    failedLoad("over an earlier document");
    QCOMPARE(GSourceFile, m_fx->path(QStringLiteral("antes.pdf")));
    QCOMPARE(GOutputFile, m_fx->path(QStringLiteral("antes_signed.pdf")));
    QCOMPARE(GSignPage, 2);
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), stored);
    QCOMPARE(status(), QStringLiteral("Página 2 de 2"));
    QVERIFY(Near(bandColour(), PdfPageColour(2)));
    QCOMPARE(image()->size(), QSize(500, 700));
    QVERIFY(redAlongRow(100, 100, 299) > 150);
    QVERIFY(action("TBSign")->isEnabled());
    QVERIFY(action("TBPrevious")->isEnabled());
    QVERIFY(!dropArea()->isVisible());
    // The rectangle is still converted with the size of the page shown.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(300, 200));
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), stored);
    // Paging goes on from the page shown.
    QVERIFY(logToolRuns(QStringLiteral("pdftoppm")));
    action("TBPrevious")->trigger();
    QCOMPARE(status(), QStringLiteral("Página 1 de 2"));
    QVERIFY(Near(bandColour(), PdfPageColour(1)));
    QCOMPARE(GSourceFile, m_fx->path(QStringLiteral("antes.pdf")));
}

// After a page turn fails, the page shown is still the one counted, signed and measured, and the
// next turn starts from it.
void TestMainPanel::failedPageTurn_data()
{
    QTest::addColumn<QSizeF>("second"); // the second page's size
    QTest::addColumn<QString>("pdftoppm");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("afterNext"); // once poppler's renderer is back
    QTest::newRow("renderer fails") << QSizeF(300, 400) << QStringLiteral("exit 3")
                                    << QStringLiteral("Error al convertir el PDF a imagen")
                                    << QStringLiteral("Página 2 de 3");
    QTest::newRow("page under a point")
        << QSizeF(0.4, 0.4) << QString()
        << QStringLiteral("La página mide 0.4 x 0.4 puntos y no se puede mostrar.")
        << QStringLiteral("Página 1 de 3");
    QTest::newRow("picture not of the size asked")
        << QSizeF(300, 400)
        << QStringLiteral("for a; do pdf=$root; root=$a; done\n"
                          "exec '%1' -png -scale-to-x 1 -scale-to-y 1 -singlefile \"$pdf\" \"$root\"")
               .arg(RealTool(QStringLiteral("pdftoppm")))
        << QStringLiteral("La imagen de la página no tiene el tamaño pedido: 1 x 1 píxeles en lugar de 300 x "
                          "400.")
        << QStringLiteral("Página 2 de 3");
}

void TestMainPanel::failedPageTurn()
{
    QFETCH(QSizeF, second);
    QFETCH(QString, pdftoppm);
    QFETCH(QString, message);
    QFETCH(QString, afterNext);
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("tres.pdf")), {kLetter, second, kLetter}));
    load(doc(QStringLiteral("tres.pdf")));
    if (!pdftoppm.isEmpty())
        QVERIFY(m_fx->setToolScript(QStringLiteral("pdftoppm"), pdftoppm));
    QToolButton* next = qobject_cast<QToolButton*>(
        FPanel->findChild<QToolBar*>(QStringLiteral("ToolBar1"))->widgetForAction(action("TBNext")));
    QTest::mouseClick(next, Qt::LeftButton);

    // The click's handler showed the error itself; nothing went on into Qt.
    QCOMPARE(static_cast<ProbeApplication*>(qApp)->escaped, 0);
    QCOMPARE(m_rec->messages.size(), 1);
    QCOMPARE(m_rec->messages[0].text, message);
    QCOMPARE(m_rec->messages[0].caption, QStringLiteral("PDF Plumark"));
    QCOMPARE(m_rec->messages[0].icon, BoxIcon::Error);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(docsFiles(), QStringList({"tres.pdf"}));
    QCOMPARE(status(), QStringLiteral("Página 1 de 3"));
    QCOMPARE(GSignPage, 1);
    QVERIFY(Near(bandColour(), PdfPageColour(1)));
    QCOMPARE(image()->size(), QSize(612, 792));
    // A rectangle drawn now is measured on the page shown.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(300, 200));
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), QRect(QPoint(100, 592), QPoint(300, 682)));

    // The next press starts from the page shown.
    QVERIFY(logToolRuns(QStringLiteral("pdftoppm")));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(status(), afterNext);
    QCOMPARE(GSignPage, afterNext == QStringLiteral("Página 2 de 3") ? 2 : 1);
}

// A page that takes its time to draw leaves the window painting meanwhile, and says what it is
// busy with: the renderer draws only once the page image has been painted during the load.
void TestMainPanel::windowPaintedWhilePageDrawn()
{
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("lento.pdf")), {kLetter}));
    const QString flag = m_fx->path(QStringLiteral("painted"));
    QVERIFY(renderAfter(flag));
    PaintedArea painted(image());
    bool loading = false;
    QString busyStatus;
    bool hourglass = false;
    QTimer timer;
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, [&] {
        if (!loading)
            return;
        image()->update();
        if (painted.area == 0 || QFile::exists(flag))
            return;
        busyStatus = status();
        hourglass =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QFile(flag).open(QIODevice::WriteOnly);
    });
    timer.start();
    loading = true;
    load(doc(QStringLiteral("lento.pdf")));
    loading = false;
    QCOMPARE(m_rec->messages.size(), 0);
    QVERIFY(QFile::exists(flag));
    QCOMPARE(busyStatus, QStringLiteral("Cargando el documento…"));
    QVERIFY(hourglass);
    QCOMPARE(status(), QStringLiteral("Página 1 de 1"));
    QVERIFY(!QApplication::overrideCursor());
}

// What the user does while a page is drawn is dropped, not held until the page is shown, where it
// would act on the page drawn: a second "Pg. Siguiente" turns no second page, "Firmar" does not
// sign the next page (or the next document) with the rectangle drawn on this one, a drag draws no
// rectangle on it, a key or the wheel does not scroll it, a document dropped meanwhile is not
// loaded after it. Input comes queued as the window system queues it: before the drawing started
// and not yet delivered, or while the window paints during a long drawing. Meanwhile the window
// says what it is busy with.
void TestMainPanel::inputDuringADraw_data()
{
    QTest::addColumn<bool>("turn");     // a page turn, else a load
    QTest::addColumn<QString>("input"); // what the user does
    QTest::addColumn<bool>("painting"); // while the window paints, else queued before
    for (const bool painting : {false, true}) {
        const QString when = painting ? QStringLiteral(", while painting") : QString();
        for (const char* input : {"Pg. Siguiente", "Firmar", "arrastre", "tecla", "rueda"})
            QTest::newRow(qPrintable(QStringLiteral("page turn, %1%2").arg(QLatin1String(input), when)))
                << true << QString::fromLatin1(input) << painting;
        for (const char* input : {"Firmar", "soltar un PDF"})
            QTest::newRow(qPrintable(QStringLiteral("load, %1%2").arg(QLatin1String(input), when)))
                << false << QString::fromLatin1(input) << painting;
    }
}

void TestMainPanel::inputDuringADraw()
{
    QFETCH(bool, turn);
    QFETCH(QString, input);
    QFETCH(bool, painting);
    const QSizeF tall(612, 2000);
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("largo.pdf")), {tall, tall, tall}));
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("otro.pdf")), {kLetter, kLetter}));
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("soltado.pdf")), {kLetter}));
    load(doc(QStringLiteral("largo.pdf")));
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(300, 200));
    const QRect drawn(QPoint(GLlx, GLly), QPoint(GUrx, GUry));
    QCOMPARE(drawn, QRect(QPoint(100, 1800), QPoint(300, 1890)));
    auto* scroll = FPanel->findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
    scroll->setFocus();
    QSignalSpy signs(action("TBSign"), &QAction::triggered);
    ModalCloser configForm; // where "Firmar" would find no profile
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(doc(QStringLiteral("soltado.pdf")))});
    m_rec->clear();

    const auto queueInput = [&] {
        if (input == QLatin1String("Pg. Siguiente")) {
            WindowSystemQueue::Click(button("TBNext"));
        } else if (input == QLatin1String("Firmar")) {
            WindowSystemQueue::Click(button("TBSign"));
        } else if (input == QLatin1String("arrastre")) {
            WindowSystemQueue::Drag(image(), QPoint(50, 50), QPoint(200, 120));
        } else if (input == QLatin1String("tecla")) {
            WindowSystemQueue::Key(FPanel, Qt::Key_PageDown);
        } else if (input == QLatin1String("rueda")) {
            WindowSystemQueue::Wheel(image(), 3);
        } else {
            // No window system of the tests drags; the drop comes as the window gets it.
            const QPoint at = FPanel->rect().center();
            QCoreApplication::postEvent(FPanel->windowHandle(),
                                        new QDragEnterEvent(at, Qt::CopyAction, &dropped, Qt::LeftButton,
                                                            Qt::NoModifier));
            QCoreApplication::postEvent(FPanel->windowHandle(), new QDropEvent(QPointF(at), Qt::CopyAction,
                                                                               &dropped, Qt::NoButton,
                                                                               Qt::NoModifier));
        }
    };
    const QString flag = m_fx->path(QStringLiteral("queued"));
    QString busyStatus;
    bool hourglass = false;
    QTimer timer;
    if (painting) {
        QVERIFY(renderAfter(flag));
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, [&] {
            if (QFile::exists(flag))
                return;
            busyStatus = status();
            hourglass =
                QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            queueInput();
            QFile(flag).open(QIODevice::WriteOnly);
        });
        timer.start();
    } else {
        queueInput();
    }
    if (turn)
        action("TBNext")->trigger();
    else
        load(doc(QStringLiteral("otro.pdf")));
    timer.stop();
    // Whatever was held back comes now, and what it started.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    QCOMPARE(m_rec->messages.size(), 0);
    QCOMPARE(signs.count(), 0);
    QCOMPARE(configForm.seen(), 0);
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), drawn);
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    QVERIFY(!QApplication::overrideCursor());
    if (turn) {
        QCOMPARE(status(), QStringLiteral("Página 2 de 3"));
        QCOMPARE(GSignPage, 2);
        QVERIFY(Near(bandColour(), PdfPageColour(2)));
    } else {
        QCOMPARE(status(), QStringLiteral("Página 1 de 2"));
        QCOMPARE(GSourceFile, doc(QStringLiteral("otro.pdf")));
    }
    if (painting) {
        QVERIFY(QFile::exists(flag));
        QCOMPARE(busyStatus,
                 turn ? QStringLiteral("Dibujando la página 2 de 3…") : QStringLiteral("Cargando el documento…"));
        QVERIFY(hourglass);
    }

    // Once the page is shown, the same input acts again.
    if (input == QLatin1String("Pg. Siguiente") && turn) {
        WindowSystemQueue::Click(button("TBNext"));
        QTRY_COMPARE(status(), QStringLiteral("Página 3 de 3"));
    }
}

// Qt reads no picture over 128 MB: a page beyond about 5,790 points square is shown smaller, and
// the rectangle drawn on it still lands on the right points.
void TestMainPanel::pageTooLargeForOnePixelPerPoint()
{
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("plano.pdf")), {QSizeF(6000, 6000)}));
    load(doc(QStringLiteral("plano.pdf")));
    QCOMPARE(m_rec->messages.size(), 0);
    QCOMPARE(image()->picture().size(), QSize(4000, 4000));
    QCOMPARE(status(), QStringLiteral("Página 1 de 1"));
    QVERIFY(Near(bandColour(), PdfPageColour(1)));

    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(300, 200));
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), QRect(QPoint(150, 5700), QPoint(450, 5835)));
}

// On a high-density screen the page is drawn with the screen's pixels, while its logical size, and
// so the rectangle's conversion, stays one logical pixel per point. Run at device pixel ratios 1
// (the renderer's command line as ever) and 2 (QT_SCALE_FACTOR=2).
void TestMainPanel::pageDensity_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QSize>("logical"); // the page as shown, one logical pixel per point
    QTest::addColumn<QSize>("pixels2"); // the picture's pixels at ratio 2, as shown
    QTest::addColumn<double>("ratio2"); // its device pixel ratio
    QTest::addColumn<QRect>("stored");  // after a drag from (100, 100) to (300, 200)
    QTest::newRow("letter") << MakeSamplePdf({kLetter}) << QSize(612, 792) << QSize(1224, 1584) << 2.0
                            << QRect(QPoint(100, 592), QPoint(300, 682));
    QTest::newRow("letter turned a quarter")
        << MakePdfPages({"/MediaBox [0 0 612 792] /Resources << >> /Rotate 90"}) << QSize(792, 612)
        << QSize(1584, 1224) << 2.0 << QRect(QPoint(100, 412), QPoint(300, 502));
    // Twice the pixels either way would pass the most a picture may have: as many as it may.
    QTest::newRow("3000 points square")
        << MakeSamplePdf({QSizeF(3000, 3000)}) << QSize(3000, 3000) << QSize(4000, 4000) << 4.0 / 3
        << QRect(QPoint(100, 2800), QPoint(300, 2890));
    QTest::newRow("6000 points square, already at the most")
        << MakeSamplePdf({QSizeF(6000, 6000)}) << QSize(4000, 4000) << QSize(4000, 4000) << 1.0
        << QRect(QPoint(150, 5700), QPoint(450, 5835));
}

void TestMainPanel::pageDensity()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QSize, logical);
    QFETCH(QSize, pixels2);
    QFETCH(double, ratio2);
    QFETCH(QRect, stored);
    const qreal screenRatio = FPanel->devicePixelRatioF();
    QVERIFY2(screenRatio == 1 || screenRatio == 2, QByteArray::number(screenRatio));
    const QSize pixels = screenRatio == 2 ? pixels2 : logical;
    const double ratio = screenRatio == 2 ? ratio2 : 1.0;
    const QString args = m_fx->path(QStringLiteral("pdftoppm.args"));
    QVERIFY(
        logToolRuns(QStringLiteral("pdftoppm"), QStringLiteral("printf '%s\\n' \"$@\" > '%1'").arg(args)));
    QVERIFY(WriteFile(doc(QStringLiteral("densidad.pdf")), pdf));

    load(doc(QStringLiteral("densidad.pdf")));
    QCOMPARE(m_rec->messages.size(), 0);
    QFile argsFile(args);
    QVERIFY(argsFile.open(QIODevice::ReadOnly));
    // The renderer is asked for the page before its turn.
    const QSize asked = logical.width() > logical.height() ? pixels.transposed() : pixels;
    QCOMPARE(
        QString::fromUtf8(argsFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList{"-png", "-r", "200", "-f", "1", "-l", "1", "-scale-to-x", QString::number(asked.width()),
                     "-scale-to-y", QString::number(asked.height()), "-singlefile", "-cropbox",
                     doc(QStringLiteral("densidad.pdf")), doc(QStringLiteral("densidad_page"))}));
    QCOMPARE(image()->picture().size(), pixels);
    QCOMPARE(image()->picture().devicePixelRatio(), ratio);
    QCOMPARE(image()->pictureSize(), logical);
    QCOMPARE(image()->size(), logical);
    if (ratio == screenRatio && pixels.width() * pixels.height() < 4000000) {
        // Drawn pixel for pixel: nothing blurred by a scaling.
        QImage grabbed = image()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage picture = image()->picture();
        grabbed.setDevicePixelRatio(1);
        picture.setDevicePixelRatio(1);
        QVERIFY(grabbed == picture);
    }

    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(300, 200));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(300, 200));
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), stored);
}

// Where the document's folder takes no page picture (read-only; here, a name too long for the
// file system), the picture goes to a private file of the temporary folder, gone after each use.
void TestMainPanel::pagePictureInTemporaryFolder()
{
    const QString temp = m_fx->path(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    const auto restore = qScopeGuard([&oldTemp] { qputenv("TMPDIR", oldTemp); });
    const QString modes = m_fx->path(QStringLiteral("modes.log"));
    QVERIFY(logToolRuns(
        QStringLiteral("pdftoppm"),
        QStringLiteral("for a; do root=$a; done; stat -c '%a %n' \"$root.png\" >> '%1'").arg(modes)));
    const QString name = QString(250, QLatin1Char('x')) + QStringLiteral(".pdf");
    QVERIFY(WriteSamplePdf(doc(name), {kLetter, kLetter}));

    load(doc(name));
    action("TBNext")->trigger();
    QCOMPARE(m_rec->messages.size(), 0);
    QVERIFY(Near(bandColour(), PdfPageColour(2)));
    // A picture that cannot be read goes too.
    QVERIFY(m_fx->setToolScript(QStringLiteral("pdftoppm"),
                                QStringLiteral("for a; do root=$a; done; echo garbage > \"$root.png\"")));
    load(doc(name));
    QCOMPARE(m_rec->messages.size(), 1);
    QVERIFY(m_rec->messages[0].text.startsWith(
        QStringLiteral("Error cargando archivo PDF: No se pudo leer la imagen de la página: ") + temp));

    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(docsFiles(), QStringList({name}));
    QFile log(modes);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList runs = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(runs.size(), 2);
    QVERIFY2(runs[0].startsWith(QStringLiteral("600 ") + temp + QLatin1Char('/')), qPrintable(runs[0]));
    QVERIFY2(runs[0] != runs[1], qPrintable(runs[1]));
}

void TestMainPanel::cancelledDialogShowsDropZone()
{
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("a.pdf")), {kLetter, kLetter}));
    load(doc(QStringLiteral("a.pdf")));
    QVERIFY(!dropArea()->isVisible());
    action("TBLoad")->trigger(); // no answer: cancelled
    QVERIFY(dropArea()->isVisible());
    QCOMPARE(GSourceFile, doc(QStringLiteral("a.pdf")));
    QCOMPARE(status(), QStringLiteral("Página 1 de 2"));
    action("TBNext")->trigger();
    QCOMPARE(status(), QStringLiteral("Página 2 de 2"));
}

void TestMainPanel::rectangle_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QRect>("stored"); // QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry))
    QTest::newRow("drag down") << QPoint(100, 100) << QPoint(300, 200)
                               << QRect(QPoint(100, 592), QPoint(300, 682));
    QTest::newRow("drag up") << QPoint(300, 200) << QPoint(100, 100)
                             << QRect(QPoint(100, 582), QPoint(300, 692));
    QTest::newRow("click") << QPoint(100, 100) << QPoint(100, 100)
                           << QRect(QPoint(100, 682), QPoint(100, 692));
    QTest::newRow("beyond the page") << QPoint(500, 700) << QPoint(640, 820)
                                     << QRect(QPoint(500, -28), QPoint(640, 82));
}

void TestMainPanel::rectangle()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(QRect, stored);
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("carta.pdf")), {kLetter, kLetter}));
    load(doc(QStringLiteral("carta.pdf")));
    const QImage clean = image()->picture();
    const QImage cleanShown = shown();
    const QRect drawn = QRect(start, end).normalized();

    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, start);
    QCOMPARE(shown(), cleanShown); // nothing drawn on the press
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, (start + end) / 2);
    QCoreApplication::processEvents();
    {
        // The band is drawn over the page, whose picture stays as it was; a move repaints only
        // around the band, whatever the size of the page.
        PaintedArea painted(image());
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, end);
        QCoreApplication::processEvents();
        QCOMPARE(image()->picture(), clean);
        QVERIFY2(painted.area < 612 * 792 / 10, QByteArray::number(painted.area));
    }
    if (drawn.width() > 20) {
        // The band is dotted, and only the latest one shows.
        const int red = redAlongRow(drawn.top(), drawn.left(), drawn.right());
        QVERIFY2(red > drawn.width() / 5 && red < drawn.width() * 4 / 5, QByteArray::number(red));
        QCOMPARE(redAlongRow((drawn.top() + drawn.bottom()) / 2, drawn.left() + 5, drawn.right() - 5), 0);
    }
    QCOMPARE(GLlx, 0);

    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, end);
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), stored);
    // A thin solid outline through both corners stays on the page (a click draws none).
    const QRect visible = drawn.intersected(QRect(QPoint(0, 0), clean.size()));
    if (drawn.width() > 1) {
        QCOMPARE(redAlongRow(visible.top(), visible.left(), visible.right()), visible.width());
        QCOMPARE(redAlongRow(drawn.top() + 1, drawn.left() + 1, drawn.right() - 1), 0);
    } else {
        QCOMPARE(shown(), cleanShown);
    }
    QCOMPARE(image()->picture(), clean);

    // Another page shows no rectangle; the stored one stays.
    action("TBNext")->trigger();
    QCOMPARE(redAlongRow(visible.top(), visible.left(), visible.right()), 0);
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), stored);
}

void TestMainPanel::turnedPage()
{
    // A letter page turned a quarter is shown as a landscape page, and the rectangle is measured
    // on it as shown, where the back end places the signature.
    const QByteArray letter = "/MediaBox [0 0 612 792] /Resources << >>";
    QVERIFY(WriteFile(doc(QStringLiteral("girada.pdf")), MakePdfPages({letter + " /Rotate 90", letter})));
    load(doc(QStringLiteral("girada.pdf")));
    QCOMPARE(image()->picture().size(), QSize(792, 612));
    QCOMPARE(image()->size(), QSize(792, 612));

    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(300, 200));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(300, 200));
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), QRect(QPoint(100, 412), QPoint(300, 502)));

    action("TBNext")->trigger();
    QCOMPARE(image()->size(), QSize(612, 792));
    action("TBPrevious")->trigger();
    QCOMPARE(image()->size(), QSize(792, 612));
}

void TestMainPanel::rectangleIgnoredCases()
{
    GLlx = GLly = GUrx = GUry = 5;
    // No document: the mouse does nothing.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(0, 0));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(0, 0));
    QCOMPARE(GLlx, 5);

    QVERIFY(WriteSamplePdf(doc(QStringLiteral("carta.pdf")), {kLetter}));
    load(doc(QStringLiteral("carta.pdf")));
    const QImage clean = shown();

    // A drag with the right button, and a move with no button held.
    mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(100, 100));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(300, 200));
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(300, 200));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(350, 250));
    QCOMPARE(shown(), clean);
    QCOMPARE(GLlx, 5);

    // The right button pressed and released while the left is held ends the drag there.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(200, 150));
    mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton, QPoint(300, 200));
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, QPoint(300, 200));
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), QRect(QPoint(100, 592), QPoint(300, 682)));
    const QImage marked = shown();
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(400, 400));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(400, 400));
    QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), QRect(QPoint(100, 592), QPoint(300, 682)));
    QCOMPARE(shown(), marked);
}

void TestMainPanel::inputBoxes()
{
    m_rec->inputAnswers << QStringLiteral(" Contrato 5 ");
    action("ToolButton1")->trigger();
    QCOMPARE(GQrDescr, QStringLiteral(" Contrato 5 "));
    action("ToolButton1")->trigger(); // cancelled
    QCOMPARE(GQrDescr, QString());
    QCOMPARE(m_rec->inputs.value(0).title, QStringLiteral("PDF Plumark - Materia del documento"));
    QCOMPARE(m_rec->inputs.value(0).prompt, QStringLiteral("Ingrese Materia:"));
    QCOMPARE(m_rec->inputs.value(0).masked, false);

    m_rec->clear();
    m_rec->inputAnswers << QStringLiteral(" 1234 ");
    // Held for the token of the profile as loaded.
    GSignMethod = stToken;
    GPkcs11Conf = QStringLiteral("/conf/token.cfg");
    action("MenuItem5")->trigger();
    QCOMPARE(GKeyPassword, QStringLiteral(" 1234 "));
    QCOMPARE(GKeyPasswordFor.method, stToken);
    QCOMPARE(GKeyPasswordFor.path, QStringLiteral("/conf/token.cfg"));
    action("MenuItem5")->trigger(); // cancelled
    QCOMPARE(GKeyPassword, QString());
    QVERIFY(GKeyPasswordFor == TKeyTarget());
    QCOMPARE(m_rec->inputs.value(0).title, QStringLiteral("Ingrese clave del token o certificado PFX:"));
    QCOMPARE(m_rec->inputs.value(0).prompt, QString());
    QCOMPARE(m_rec->inputs.value(0).masked, true);
}

void TestMainPanel::firstActivation_data()
{
    QTest::addColumn<QString>("profileRow"); // values of a profile of user 1; empty for none
    QTest::addColumn<QString>("boxCaption"); // empty when no box is expected
    QTest::addColumn<int>("method");
    QTest::newRow("no profile") << QString() << "DIZOVERE" << int(stNone);
    QTest::newRow("profile loaded") << "'stPFX', 1, '0', 'False'" << QString() << int(stPFX);
    // A stored value that does not convert ends the activation in the error box.
    QTest::newRow("stored value unreadable") << "'stPFX', 'x', '0', 'False'"
                                             << "PDF Plumark" << int(stPFX);
}

void TestMainPanel::firstActivation()
{
    QFETCH(QString, profileRow);
    QFETCH(QString, boxCaption);
    QFETCH(int, method);
    if (!profileRow.isEmpty()) {
        QProcess sql;
        sql.start(
            QStringLiteral("sqlite3"),
            {QStringLiteral("conf/data.db"),
             QStringLiteral("INSERT INTO usuarios (cod_usuario, usuario) VALUES (1, 'ana');"
                            "INSERT INTO perfiles (cod_usuario, metodo_firma, visible, certlevel, add_qr) "
                            "VALUES (1, %1);")
                 .arg(profileRow)});
        QVERIFY(sql.waitForFinished() && sql.exitCode() == 0);
    }
    // A window of its own, created after the user was recorded at login.
    delete FPanel;
    GCodUsuario = 1;
    GSignMethod = stNone;
    GUserName = QStringLiteral("josé ] pérez ");
    FPanel = new TFPanel();
    QCOMPARE(FPanel->windowTitle(), QStringLiteral("PDF Plumark"));
    ModalCloser configForm;
    FPanel->show();
    FPanel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FPanel));
    // The configuration form follows the warning of a profile that is missing.
    QTRY_COMPARE(configForm.seen(), boxCaption == QLatin1String("DIZOVERE") ? 1 : 0);
    const QString caption = QStringLiteral("PDF Plumark v1.0.0.4 - Usuario autenticado: [josé ] pérez ]");
    QCOMPARE(FPanel->windowTitle(), caption);
    QCOMPARE(int(GSignMethod), method);
    if (boxCaption.isEmpty()) {
        QCOMPARE(m_rec->messages.size(), 0);
        QVERIFY(GLocalConfig->contains(QStringLiteral("metodo_firma=stPFX")));
    } else {
        QCOMPARE(m_rec->messages.size(), 1);
        QVERIFY(!m_rec->messages[0].text.isEmpty());
        QCOMPARE(m_rec->messages[0].caption, boxCaption);
        QCOMPARE(m_rec->messages[0].icon, boxCaption == "DIZOVERE" ? BoxIcon::Warning : BoxIcon::Error);
    }

    // Coming back to the window loads nothing again and keeps the caption.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    GUserName = QStringLiteral("otro");
    GSignMethod = stNone;
    FPanel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FPanel));
    QCOMPARE(FPanel->windowTitle(), caption);
    QCOMPARE(m_rec->messages.size(), boxCaption.isEmpty() ? 0 : 1);
    QCOMPARE(GSignMethod, stNone);
    GCodUsuario = 0;
}

void TestMainPanel::logout_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("menu Salir") << "MenuItem3";
    QTest::newRow("tool bar Salir") << "TBExit";
    QTest::newRow("close box") << "";
}

void TestMainPanel::logout()
{
    QFETCH(QString, how);
    QVERIFY(WriteSamplePdf(doc(QStringLiteral("a.pdf")), {kLetter}));
    load(doc(QStringLiteral("a.pdf")));
    GKeyPassword = QStringLiteral("pin");
    GPfxPath = QStringLiteral("/keystore/a.pfx");
    GSignerArgs->append(QStringLiteral("-x"));
    GLocalConfig->append(QStringLiteral("reason=r"));
    QPointer<TFPanel> panel = FPanel;
    QVERIFY(!FLogin->isVisible());

    if (how.isEmpty())
        FPanel->close();
    else
        FPanel->findChild<QAction*>(how)->trigger();

    QTRY_VERIFY(panel.isNull());
    QCOMPARE(FPanel, nullptr);
    QVERIFY(FLogin->isVisible());
    QTRY_VERIFY(FLogin->TxtUsername()->hasFocus());
    FLogin->hide();
    QCOMPARE(GSignerArgs, nullptr);
    QCOMPARE(GLocalConfig, nullptr);
    QCOMPARE(GSourceFile, QString());
    QCOMPARE(GKeyPassword, QString());
    QCOMPARE(GUserName, QString());
    QCOMPARE(GSignPage, 1);
    QCOMPARE(GPfxPath, QStringLiteral("/keystore/a.pfx"));
}

int main(int argc, char** argv)
{
    ProbeApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestMainPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainpanel.moc"
