#include "mainpanel.h"

#include "ui_mainpanel.h"

#include "dialogs.h"
#include "errors.h"
#include "globalvars.h"
#include "handlers.h"
#include "login.h"
#include "pagelogic.h"
#include "pdftools.h"
#include "profile.h"
#include "strutil.h"
#include "utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <utility>

TFPanel* FPanel = nullptr;

static void InitResources()
{
    Q_INIT_RESOURCE(mainpanel);
}

namespace
{

const QString kLoadErrorCaption = QStringLiteral("Dizovere de PDF");

// The hourglass while the page tools run; the default cursor again when it goes out of scope.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A name for the rendered page, reserved so that no file of the user's is written over.
QString ReservePageImageOrThrow(const QString& pdfPath)
{
    const QString png = ReservePageImage(pdfPath);
    if (png.isEmpty())
        throw PlumarkError(QStringLiteral("No se pudo crear la imagen temporal de la página."));
    return png;
}

// The reserved file is still empty when the tool wrote nothing into it.
bool PageImageWritten(const QString& png)
{
    return QFileInfo(png).size() > 0;
}

QImage ReadPageImage(const QString& png)
{
    QImage image;
    if (!image.load(png, "PNG"))
        throw PlumarkError(QStringLiteral("No se pudo leer la imagen de la página: ") + png);
    return image.convertToFormat(QImage::Format_RGB32);
}

void ShowLoginWindow()
{
    if (!FLogin)
        return;
    FLogin->show();
    FLogin->activateWindow();
    FLogin->TxtUsername()->setFocus();
}

} // namespace

TFPanel::TFPanel(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TFPanel>())
{
    InitResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // System menu, minimise and close; no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The client area is 1068 by 700 below the menu bar, 600 high at least.
    const int menuHeight = ui->MainMenu1->sizeHint().height();
    setMinimumHeight(600 + menuHeight);
    resize(1068, 700 + menuHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // "Cargar PDF" shows its icon only. The longest captions need the letters a little closer
    // to fit the fixed button width.
    for (QAction* action : ui->ToolBar1->actions()) {
        auto* button = qobject_cast<QToolButton*>(ui->ToolBar1->widgetForAction(action));
        if (!button)
            continue;
        QFont font = button->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
        button->setFont(font);
        if (action == ui->TBLoad)
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    ui->PanelDropArea->raise();
    setAcceptDrops(true);
    Timer1.setInterval(100);
    Timer2.setInterval(100);

    connect(ui->MenuItem2, &QAction::triggered, this, Guarded(this, &TFPanel::MenuItem2Click));
    connect(ui->MenuItem3, &QAction::triggered, this, Guarded(this, &TFPanel::MenuItem3Click));
    connect(ui->MenuItem5, &QAction::triggered, this, Guarded(this, &TFPanel::MenuItem5Click));
    connect(ui->MenuItem8, &QAction::triggered, this, Guarded(this, &TFPanel::MenuItem8Click));
    connect(ui->TBConfig, &QAction::triggered, this, Guarded(this, &TFPanel::TBConfigClick));
    connect(ui->TBExit, &QAction::triggered, this, Guarded(this, &TFPanel::TBExitClick));
    connect(ui->ToolButton1, &QAction::triggered, this, Guarded(this, &TFPanel::ToolButton1Click));
    connect(ui->TBLoad, &QAction::triggered, this, Guarded(this, &TFPanel::TBLoadClick));
    connect(ui->TBNext, &QAction::triggered, this, Guarded(this, &TFPanel::TBNextClick));
    connect(ui->TBPrevious, &QAction::triggered, this, Guarded(this, &TFPanel::TBPreviousClick));
    connect(ui->TBFirst, &QAction::triggered, this, Guarded(this, &TFPanel::TBFirstClick));
    connect(ui->TBLast, &QAction::triggered, this, Guarded(this, &TFPanel::TBLastClick));
    connect(ui->ImgPageLoader, &TPageImage::mouseDown, this, Guarded(this, &TFPanel::ImgPageLoaderMouseDown));
    connect(ui->ImgPageLoader, &TPageImage::mouseMove, this, Guarded(this, &TFPanel::ImgPageLoaderMouseMove));
    connect(ui->ImgPageLoader, &TPageImage::mouseUp, this, Guarded(this, &TFPanel::ImgPageLoaderMouseUp));
    connect(ui->PanelDropArea, &TDropArea::paint, this, Guarded(this, &TFPanel::PanelDropAreaPaint));
    connect(&Timer1, &QTimer::timeout, this, Guarded(this, &TFPanel::Timer1Timer));

    FormCreate();
}

TFPanel::~TFPanel()
{
    FormDestroy();
}

// ---- window events

void TFPanel::FormCreate()
{
    ShowHideProgress(false);
    FSelecting = false;
    FFirstActivate = true;
    FCurrentPage = 1;
    FPageCount = 0;
    FPdfFile.clear();
    FPageBitmap = QImage();
    Logger = std::make_unique<QStringList>();
    GSignerArgs = new QStringList;
    GLocalConfig = new QStringList;
    SetImageBorder();
    InstallMouseHook(Guarded(this, &TFPanel::HandleMouseDrag), this);
}

void TFPanel::FormShow()
{
    QCoreApplication::processEvents();
}

void TFPanel::FormActivate()
{
    if (!FFirstActivate)
        return;
    FFirstActivate = false;
    setWindowTitle(QStringLiteral("PDF Plumark v") + GVersion + QStringLiteral(" - Usuario autenticado: [") +
                   GUserName + QStringLiteral("]"));
    QString message;
    if (!LoadUserProfile(GCodUsuario, message)) {
        Dialogs::ShowMessage(message, QStringLiteral("DIZOVERE"), BoxIcon::Warning);
        // The configuration form opens here once it exists.
    }
}

void TFPanel::FormClose()
{
    // A second close of the same window has nothing left to free.
    if (FLoggedOut)
        return;
    FLoggedOut = true;
    ClearGlobals();
    FPageBitmap = QImage();
    FreeSharedLists();
    Logger.reset();
    ShowLoginWindow();
}

void TFPanel::FormDestroy()
{
    RemoveMouseHook();
    // A window destroyed without being closed (at the end of the program) still releases the
    // lists, which exist only while a main window does.
    if (!FLoggedOut)
        FreeSharedLists();
    if (FPanel == this)
        FPanel = nullptr;
}

// The shared lists exist exactly while a main window does.
void TFPanel::FreeSharedLists()
{
    delete GSignerArgs;
    GSignerArgs = nullptr;
    delete GLocalConfig;
    GLocalConfig = nullptr;
}

bool TFPanel::event(QEvent* event)
{
    RunGuarded([&] { WndProc(event); });
    // The status bar holds the page text only; hovering a menu or button must not replace it.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TFPanel::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    RunGuarded([this] { FormShow(); });
}

void TFPanel::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RunGuarded([this] { FormActivate(); });
}

void TFPanel::closeEvent(QCloseEvent* event)
{
    RunGuarded([this] { FormClose(); });
    event->accept();
}

// ---- menu and tool-bar buttons

void TFPanel::MenuItem2Click()
{
    // The password change window opens here once it exists.
}

void TFPanel::MenuItem3Click()
{
    close();
}

void TFPanel::MenuItem5Click()
{
    GKeyPassword = Dialogs::InputText(QStringLiteral("Ingrese clave del token o certificado PFX:"), QString(),
                                      QString(), true);
}

void TFPanel::MenuItem8Click()
{
    // The about box opens here once it exists.
}

void TFPanel::TBConfigClick()
{
    // The configuration form opens here once it exists.
}

void TFPanel::TBExitClick()
{
    close();
}

void TFPanel::ToolButton1Click()
{
    GQrDescr = Dialogs::InputText(QStringLiteral("PDF Plumark - Materia del documento"),
                                  QStringLiteral("Ingrese Materia:"), QString());
}

void TFPanel::ShowHideProgress(bool show)
{
    // Only the switching off exists so far; the progress window comes with the signing run.
    if (!show)
        Timer2.stop();
}

// ---- document loading, preview and navigation

bool TFPanel::DocumentLoaded() const
{
    return !IsBlank(FPdfFile);
}

void TFPanel::TBLoadClick()
{
    const QString fileName =
        Dialogs::OpenFileName(QStringLiteral("Abrir documento PDF"), QStringLiteral("Archivos PDF (*.pdf)"));
    if (fileName.isEmpty()) {
        ui->PanelDropArea->show();
        return;
    }
    ui->PanelDropArea->hide();
    LoadPdfFile(fileName);
}

void TFPanel::LoadPdfFile(const QString& fileName)
{
    WaitCursor wait;
    try {
        ui->PanelDropArea->hide();
        FPdfFile = fileName;
        GSourceFile = fileName;
        GOutputFile = DefaultSignedOutput(fileName);
        GetPdfPageSize(FPdfFile, 1, FPageWidth, FPageHeight);
        GetPdfPageCount(FPdfFile, FPageCount);
        if (FPageCount > 1)
            EnableNav();
        else
            DisableNav();
        ui->TBSign->setEnabled(true);
        const QSize size = PageImageSize(FPageWidth, FPageHeight);
        ui->ImgPageLoader->setFixedSize(size);
        FPngFile = ReservePageImageOrThrow(FPdfFile);
        FCurrentPage = 1;
        GSignPage = 1;
        try {
            RenderPdfPage(FPdfFile, FPngFile, size.width(), size.height(), 1);
        } catch (...) {
            QFile::remove(FPngFile);
            throw;
        }
        if (!PageImageWritten(FPngFile)) {
            QFile::remove(FPngFile);
            throw PlumarkError(QStringLiteral("El archivo de imagen no fue generado."));
        }
        // A picture that cannot be read stays on disk, where it can be looked at.
        ui->ImgPageLoader->setPicture(ReadPageImage(FPngFile));
        FollowPageTurn(size);
        QFile::remove(FPngFile);
        FPageBitmap = ui->ImgPageLoader->picture();
        CalculateOffset(FPageBitmap.width(), FPageBitmap.height(), ui->ImgPageLoader->width(),
                        ui->ImgPageLoader->height(), FOffsetX, FOffsetY);
        UpdateStatusBar();
        UpdateScrollBars();
    } catch (const std::exception& e) {
        // A PlumarkError's what() is its message in UTF-8.
        Dialogs::ShowMessage(QStringLiteral("Error cargando archivo PDF: ") + QString::fromUtf8(e.what()),
                             kLoadErrorCaption, BoxIcon::Error);
    }
    QCoreApplication::processEvents();
}

// The page the user sees, and draws the signature's rectangle on, is the page as turned by its
// /Rotate. When the picture comes back turned, the shown page's size in points is the turned one,
// so that the rectangle is measured in the frame the back end places it in.
void TFPanel::FollowPageTurn(const QSize& requested)
{
    const QSize picture = ui->ImgPageLoader->picture().size();
    if (!IsTurnedPicture(requested, picture))
        return;
    std::swap(FPageWidth, FPageHeight);
    ui->ImgPageLoader->setFixedSize(picture);
}

void TFPanel::NavigatePDF(int direction)
{
    int target = FCurrentPage;
    switch (direction) {
    case navNext:
        target = qMin(FCurrentPage + 1, FPageCount);
        break;
    case navPrevious:
        target = qMax(FCurrentPage - 1, 1);
        break;
    case navFirst:
        target = 1;
        break;
    case navLast:
        target = FPageCount;
        break;
    }
    if (target == FCurrentPage)
        return;
    FCurrentPage = target;
    {
        WaitCursor wait;
        FPngFile = ReservePageImageOrThrow(FPdfFile);
        try {
            GetPdfPageSize(FPdfFile, FCurrentPage, FPageWidth, FPageHeight);
            const QSize size = PageImageSize(FPageWidth, FPageHeight);
            RenderPdfPage(FPdfFile, FPngFile, size.width(), size.height(), FCurrentPage);
            ui->ImgPageLoader->setFixedSize(size);
            ui->ImgPageLoader->setPicture(ReadPageImage(FPngFile));
            FollowPageTurn(size);
        } catch (...) {
            QFile::remove(FPngFile);
            throw;
        }
        QFile::remove(FPngFile);
    }
    UpdateStatusBar();
    GSignPage = FCurrentPage;
    FPageBitmap = ui->ImgPageLoader->picture();
}

void TFPanel::TBNextClick()
{
    if (DocumentLoaded())
        NavigatePDF(navNext);
}

void TFPanel::TBPreviousClick()
{
    if (DocumentLoaded())
        NavigatePDF(navPrevious);
}

void TFPanel::TBFirstClick()
{
    if (DocumentLoaded())
        NavigatePDF(navFirst);
}

void TFPanel::TBLastClick()
{
    if (DocumentLoaded())
        NavigatePDF(navLast);
}

void TFPanel::SetNavEnabled(bool enabled)
{
    ui->TBPrevious->setEnabled(enabled);
    ui->TBFirst->setEnabled(enabled);
    ui->TBLast->setEnabled(enabled);
    ui->TBNext->setEnabled(enabled);
}

void TFPanel::EnableNav()
{
    SetNavEnabled(true);
}

void TFPanel::DisableNav()
{
    SetNavEnabled(false);
}

void TFPanel::UpdateStatusBar()
{
    ui->StatusBar1->showMessage(QStringLiteral("Página %1 de %2").arg(FCurrentPage).arg(FPageCount));
}

void TFPanel::UpdateScrollBars()
{
    // A page wider than the visible area starts at its left edge; a narrower one is centred.
    const bool wider = ui->ImgPageLoader->picture().width() > ui->ScrollBox1->viewport()->width();
    ui->ScrollContentLayout->setAlignment(ui->ImgPageLoader,
                                          (wider ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop);
    if (wider)
        ui->ScrollBox1->horizontalScrollBar()->setValue(0);
}

void TFPanel::SetImageBorder()
{
    QImage empty(ui->ImgPageLoader->size(), QImage::Format_RGB32);
    empty.fill(BgrColor(FormColors::FieldLabel));
    ui->ImgPageLoader->setPicture(empty);
    QCoreApplication::processEvents();
}

// ---- signature rectangle

void TFPanel::ImgPageLoaderMouseDown(Qt::MouseButton button, int x, int y)
{
    if (!DocumentLoaded() || button != Qt::LeftButton)
        return;
    FStartX = x;
    FStartY = y;
    FSelecting = true;
}

void TFPanel::ImgPageLoaderMouseMove(int x, int y)
{
    if (!DocumentLoaded() || !FSelecting)
        return;
    FEndX = x;
    FEndY = y;
    DrawSelection(QPen(QColor(255, 0, 0), 3, Qt::DotLine, Qt::FlatCap));
}

void TFPanel::ImgPageLoaderMouseUp(Qt::MouseButton, int x, int y)
{
    if (!DocumentLoaded() || !FSelecting)
        return;
    FEndX = x;
    FEndY = y;
    FSelecting = false;
    DrawSelection(QPen(QColor(255, 0, 0), 1, Qt::SolidLine));
    ConvertSelectedAreaToRealCoordinates();
}

// Shows the clean page with the dragged rectangle on it; the clean copy itself is never drawn on.
void TFPanel::DrawSelection(const QPen& pen)
{
    QImage picture = FPageBitmap.copy();
    {
        QPainter painter(&picture);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Both corners lie on the outline, whichever way the drag went.
        const QRect r =
            QRect(QPoint(FStartX - FOffsetX, FStartY - FOffsetY), QPoint(FEndX - FOffsetX, FEndY - FOffsetY))
                .normalized();
        painter.drawRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1));
    }
    ui->ImgPageLoader->setPicture(picture);
}

void TFPanel::ConvertSelectedAreaToRealCoordinates()
{
    TPageGeometry geometry;
    geometry.offsetX = FOffsetX;
    geometry.offsetY = FOffsetY;
    geometry.pictureWidth = ui->ImgPageLoader->picture().width();
    geometry.pictureHeight = ui->ImgPageLoader->picture().height();
    geometry.pageWidth = FPageWidth;
    geometry.pageHeight = FPageHeight;
    // Without a picture there is no scale to convert with; the last rectangle stays.
    if (geometry.pictureWidth <= 0 || geometry.pictureHeight <= 0)
        return;
    const TPdfRect r = ConvertSelection(FStartX, FStartY, FEndX, FEndY, geometry);
    FLlx = r.llx;
    FLly = r.lly;
    FUrx = r.urx;
    FUry = r.ury;
    GLlx = RoundHalfEven(FLlx);
    GLly = RoundHalfEven(FLly);
    GUrx = RoundHalfEven(FUrx);
    GUry = RoundHalfEven(FUry);
}

// ---- drop zone and the global drag watch

namespace
{

const QColor kZoneRed = BgrColor(0x0000FF);
const QColor kZoneGray = BgrColor(0x808080);
const QColor kZoneYellow = BgrColor(0x00FFFF);

// The local files among the dragged URLs, in their order.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data)
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

// The letters A to Z made lower case, nothing else.
QString AsciiLower(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

} // namespace

void TFPanel::HandleMouseDrag(bool dragging, bool inside)
{
    const int state = dragging && inside && !FMoving ? 1 : 0;
    if (state == ui->PanelDropArea->Tag())
        return;
    ui->PanelDropArea->SetTag(state);
    ui->PanelDropArea->update();
}

void TFPanel::PanelDropAreaPaint(QPainter& canvas)
{
    TDropArea* zone = ui->PanelDropArea;
    const bool lit = zone->Tag() == 1;
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(lit ? kZoneRed : kZoneGray, 7, Qt::DashLine));
    canvas.drawRect(QRect(0, 0, zone->width(), zone->height()));
    zone->SetColor(lit ? kZoneYellow : BgrColor(FormColors::Light3D));
    ui->ImgPDF->setVisible(lit);
    zone->SetFontColor(lit ? kZoneRed : kZoneGray);
}

// The window system's move command: a press on the title bar, or the window moving under a held
// left button (a window manager's other ways of dragging it).
void TFPanel::WndProc(QEvent* event)
{
    const bool moveCommand = event->type() == SystemMoveEventType() ||
                             (event->type() == QEvent::Move && event->spontaneous() && LeftButtonDown());
    if (!moveCommand)
        return;
    FMoving = true;
    Timer1.start();
}

void TFPanel::Timer1Timer()
{
    if (LeftButtonDown())
        return;
    FMoving = false;
    Timer1.stop();
}

void TFPanel::dragEnterEvent(QDragEnterEvent* event)
{
    RunGuarded([&] {
        if (!DroppedFiles(event->mimeData()).isEmpty())
            event->acceptProposedAction();
    });
}

void TFPanel::dropEvent(QDropEvent* event)
{
    RunGuarded([&] {
        const QStringList files = DroppedFiles(event->mimeData());
        event->acceptProposedAction();
        // The drag ends first: the source is not kept waiting while a document loads or a box
        // is open.
        QTimer::singleShot(0, this, [this, files] { RunGuarded([&] { FormDropFiles(files); }); });
    });
}

void TFPanel::FormDropFiles(const QStringList& fileNames)
{
    if (!fileNames.isEmpty()) {
        const QString& fileName = fileNames.first();
        if (AsciiLower(ExtractFileExt(fileName)) == QLatin1String(".pdf"))
            LoadPdfFile(fileName);
        else
            Dialogs::ShowMessage(QStringLiteral("Solo se permiten archivos PDF."), QStringLiteral("DIZOVERE"),
                                 BoxIcon::Warning);
    }
    ui->PanelDropArea->SetTag(0);
    ui->PanelDropArea->update();
}
