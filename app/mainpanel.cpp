#include "mainpanel.h"

#include "ui_mainpanel.h"

#include "about.h"
#include "backendargs.h"
#include "backendoutput.h"
#include "cambio_clave.h"
#include "config.h"
#include "dialogs.h"
#include "errors.h"
#include "globalvars.h"
#include "handlers.h"
#include "heldkey.h"
#include "login.h"
#include "outputpath.h"
#include "pagelogic.h"
#include "paintwait.h"
#include "pdftools.h"
#include "profile.h"
#include "progress.h"
#include "progressring.h"
#include "regularfile.h"
#include "signer.h"
#include "strutil.h"
#include "utils.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>
#include <limits>
#include <utility>

TFPanel* FPanel = nullptr;

// One page measured and drawn, not shown yet.
struct TPageView {
    int page = 1;
    double width = 0; // points, in the frame the page is shown in (turned by its /Rotate)
    double height = 0;
    QSize size;         // logical pixels of the page image
    TRenderSize render; // the pixels asked of the renderer
    QImage picture;
    QString png; // the file it was drawn into, removed since
};

static void InitResources()
{
    Q_INIT_RESOURCE(mainpanel);
}

namespace
{

const QString kLoadErrorCaption = QStringLiteral("Dizovere de PDF");
const QString kCaption = QStringLiteral("DIZOVERE");
const QString kAttendedPurpose = QStringLiteral("Propósito General");

// A file for the rendered page, reserved so that no file of the user's is written over.
TPageImageFile ReservePageImageOrThrow(const QString& pdfPath)
{
    const TPageImageFile png = ReservePageImage(pdfPath);
    if (png.path.isEmpty())
        throw PlumarkError(QStringLiteral("No se pudo crear la imagen temporal de la página."));
    return png;
}

// The reserved file is still empty when the tool wrote nothing into it.
bool PageImageWritten(const QString& png)
{
    return QFileInfo(png).size() > 0;
}

// pdfinfo prints no size for a document it cannot read (damaged, not a PDF), and the renderer
// fails on it next: the load ends with the renderer's words, before the window has changed
// anything. A password or a document without pages it names itself (see pdftools.h).
void ReadPageSize(const QString& pdf, int page, double& width, double& height)
{
    double w = std::numeric_limits<double>::quiet_NaN();
    double h = w;
    GetPdfPageSize(pdf, page, w, h);
    if (std::isnan(w) || std::isnan(h))
        throw PlumarkError(QStringLiteral("Error al convertir el PDF a imagen"));
    width = w;
    height = h;
}

// The rendered page, drawn at ratio device pixels to each logical one.
QImage ReadPageImage(const QString& png, double ratio)
{
    QImage image;
    if (!image.load(png, "PNG"))
        throw PlumarkError(QStringLiteral("No se pudo leer la imagen de la página: ") + png);
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The tools would wait on a FIFO until someone writes into it, and a folder or a device is no
// document either: refused at once, with the reason.
void CheckDocumentFile(const QString& pdf)
{
    QFile file(pdf);
    QString why;
    if (!OpenRegularFile(pdf, file, why))
        throw PlumarkError(QFileInfo(pdf).fileName() + QStringLiteral(": ") + why);
}

// The page's size, and the picture it will be drawn in; raises for a page that cannot be shown.
TPageView MeasurePage(const QString& pdf, int page, double deviceRatio)
{
    TPageView view;
    view.page = page;
    ReadPageSize(pdf, page, view.width, view.height);
    view.size = PreviewImageSize(view.width, view.height);
    view.render = PreviewRenderSize(view.size, deviceRatio);
    return view;
}

// Draws the page measured into a file reserved for it and reads it back. The file goes whatever
// happens, except that with keepUnreadable a picture written but unreadable stays beside the
// document, where it can be looked at.
void DrawPage(const QString& pdf, TPageView& view, bool keepUnreadable)
{
    const TPageImageFile png = ReservePageImageOrThrow(pdf);
    view.png = png.path;
    bool keep = false;
    const auto remove = qScopeGuard([&] {
        if (!keep || png.temporary)
            QFile::remove(png.path);
    });
    RenderPdfPage(pdf, png.path, view.render.pixels.width(), view.render.pixels.height(), view.page);
    if (!PageImageWritten(png.path))
        throw PlumarkError(QStringLiteral("El archivo de imagen no fue generado."));
    keep = keepUnreadable;
    view.picture = ReadPageImage(png.path, view.render.ratio);
    keep = false;
    CheckPictureSize(view.render.pixels, view.picture.size());
    // The page the user sees, and draws the signature's rectangle on, is the page as turned by its
    // /Rotate: when the picture comes back turned, so is the size in points, so that the rectangle
    // is measured in the frame the back end places it in.
    if (IsTurnedPicture(view.render.pixels, view.picture.size())) {
        std::swap(view.width, view.height);
        view.size = view.picture.deviceIndependentSize().toSize();
    }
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
    // On a screen too small for the window's content, the content scrolls between the menu bar
    // and the status bar, which stay in view.
    auto* content = takeCentralWidget();
    auto* contentScroll = new QScrollArea(this);
    contentScroll->setObjectName(QStringLiteral("ContentScroll"));
    contentScroll->setFrameShape(QFrame::NoFrame);
    contentScroll->setWidgetResizable(true);
    contentScroll->setWidget(content);
    setCentralWidget(contentScroll);
    // The client area is 1068 by 700 below the menu bar, 1000 by 600 at least, on a screen that
    // can show that much.
    const int menuHeight = ui->MainMenu1->sizeHint().height();
    FitToScreen(this, QSize(1000, 600 + menuHeight), QSize(1068, 700 + menuHeight));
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
    Timer2.setParent(this);
    Timer2.setObjectName(QStringLiteral("Timer2"));

    connect(ui->MenuItem2, &QAction::triggered, this, Guarded(this, &TFPanel::MenuItem2Click));
    connect(ui->MenuItem3, &QAction::triggered, this, Guarded(this, &TFPanel::MenuItem3Click));
    connect(ui->MenuItem5, &QAction::triggered, this, Guarded(this, &TFPanel::MenuItem5Click));
    connect(ui->MenuItem8, &QAction::triggered, this, Guarded(this, &TFPanel::MenuItem8Click));
    connect(ui->TBConfig, &QAction::triggered, this, Guarded(this, &TFPanel::TBConfigClick));
    connect(ui->TBExit, &QAction::triggered, this, Guarded(this, &TFPanel::TBExitClick));
    connect(ui->ToolButton1, &QAction::triggered, this, Guarded(this, &TFPanel::ToolButton1Click));
    connect(ui->TBLoad, &QAction::triggered, this, Guarded(this, &TFPanel::TBLoadClick));
    connect(ui->TBSign, &QAction::triggered, this, Guarded(this, &TFPanel::TBSignClick));
    connect(&Timer2, &QTimer::timeout, this, Guarded(this, &TFPanel::Timer2Timer));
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
        ShowConfigForm(this);
    }
}

void TFPanel::FormClose()
{
    // A second close of the same window has nothing left to free.
    if (FLoggedOut)
        return;
    FLoggedOut = true;
    // The window is deleted later; from now on nobody is logged in through it.
    if (FPanel == this)
        FPanel = nullptr;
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
    // The run's events need this window, its lists and its controls: a run goes on only with the
    // window, or is cancelled before it closes.
    if (RefuseCloseWhileSigning(event))
        return;
    RunGuarded([this] { FormClose(); });
    event->accept();
}

// ---- menu and tool-bar buttons

void TFPanel::MenuItem2Click()
{
    FClave = new TFClave(this);
    FClave->setWindowModality(Qt::ApplicationModal);
    FClave->show();
}

void TFPanel::MenuItem3Click()
{
    close();
}

void TFPanel::MenuItem5Click()
{
    // Held for the key store or token of the profile as loaded now.
    HoldKeyPassword(Dialogs::InputText(QStringLiteral("Ingrese clave del token o certificado PFX:"),
                                       QString(), QString(), true));
}

void TFPanel::MenuItem8Click()
{
    FAbout = new TFAbout(this);
    FAbout->exec();
}

void TFPanel::TBConfigClick()
{
    ShowConfigForm(this);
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
    // A drop delivered while a page is drawn would take its place half way.
    if (FPageToolBusy)
        return;
    WaitCursor wait;
    try {
        ui->PanelDropArea->hide();
        // All is read into local values first: a load that fails leaves the earlier document, its
        // page and what "Firmar" would sign wholly as they were.
        ReentryGuard busy(FPageToolBusy);
        const TInputDrop drop;
        ShowBusyStatus(QStringLiteral("Cargando el documento…"));
        CheckDocumentFile(fileName);
        TPageView view = MeasurePage(fileName, 1, devicePixelRatioF());
        int count = 0;
        GetPdfPageCount(fileName, count);
        if (count < 1)
            throw PlumarkError(QStringLiteral("El documento no tiene páginas."));
        DrawPage(fileName, view, true);

        FPdfFile = fileName;
        GSourceFile = fileName;
        GOutputFile = DefaultSignedOutput(fileName);
        FPageCount = count;
        if (FPageCount > 1)
            EnableNav();
        else
            DisableNav();
        ui->TBSign->setEnabled(true);
        // A signing that ended while the page was drawn brings the zone back over the page.
        ui->PanelDropArea->hide();
        ShowPage(view);
        const QSize shown = ui->ImgPageLoader->pictureSize();
        CalculateOffset(shown.width(), shown.height(), ui->ImgPageLoader->width(),
                        ui->ImgPageLoader->height(), FOffsetX, FOffsetY);
        UpdateScrollBars();
    } catch (const std::exception& e) {
        // With no document to show, the drop zone says where one goes.
        ui->PanelDropArea->setVisible(!DocumentLoaded());
        ShowPageStatus();
        // A PlumarkError's what() is its message in UTF-8.
        Dialogs::ShowMessage(QStringLiteral("Error cargando archivo PDF: ") + QString::fromUtf8(e.what()),
                             kLoadErrorCaption, BoxIcon::Error);
    }
    QCoreApplication::processEvents();
}

// The page drawn becomes the page shown, and the page signed.
void TFPanel::ShowPage(const TPageView& view)
{
    FCurrentPage = view.page;
    GSignPage = view.page;
    FPageWidth = view.width;
    FPageHeight = view.height;
    FPngFile = view.png;
    ui->ImgPageLoader->setFixedSize(view.size);
    ui->ImgPageLoader->setPicture(view.picture);
    FPageBitmap = ui->ImgPageLoader->picture();
    // A page shown anew is read from its top, wherever the earlier one was scrolled to.
    ui->ScrollBox1->verticalScrollBar()->setValue(0);
    UpdateStatusBar();
}

void TFPanel::NavigatePDF(int direction)
{
    if (FPageToolBusy)
        return;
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
    // Nothing of the window changes until the page is drawn: after a failure the page shown, its
    // number and size and the page signed are still the earlier one's.
    const QString pdf = FPdfFile;
    TPageView view;
    {
        ReentryGuard busy(FPageToolBusy);
        WaitCursor wait;
        // Clicks made meanwhile would act on the page drawn, not on the one they were made on.
        const TInputDrop drop;
        const auto restore = qScopeGuard([this] { ShowPageStatus(); });
        ShowBusyStatus(QStringLiteral("Dibujando la página %1 de %2…").arg(target).arg(FPageCount));
        view = MeasurePage(pdf, target, devicePixelRatioF());
        DrawPage(pdf, view, false);
    }
    // A signing that ended while the page was drawn has cleared the view.
    if (FPdfFile != pdf)
        return;
    ShowPage(view);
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

// The page shown, or nothing when no document is.
void TFPanel::ShowPageStatus()
{
    if (DocumentLoaded())
        UpdateStatusBar();
    else
        ui->StatusBar1->clearMessage();
}

// What the window is busy with, painted at once: the first second of a page tool passes without
// events.
void TFPanel::ShowBusyStatus(const QString& text)
{
    ui->StatusBar1->showMessage(text);
    ui->StatusBar1->repaint();
}

void TFPanel::UpdateScrollBars()
{
    // A page wider than the visible area starts at its left edge; a narrower one is centred.
    const bool wider = ui->ImgPageLoader->pictureSize().width() > ui->ScrollBox1->viewport()->width();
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

// Draws the dragged rectangle over the page; the page's picture itself is never drawn on.
void TFPanel::DrawSelection(const QPen& pen)
{
    // Both corners lie on the outline, whichever way the drag went.
    const QRect r =
        QRect(QPoint(FStartX - FOffsetX, FStartY - FOffsetY), QPoint(FEndX - FOffsetX, FEndY - FOffsetY))
            .normalized();
    ui->ImgPageLoader->setOutline(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1), pen);
}

void TFPanel::ConvertSelectedAreaToRealCoordinates()
{
    TPageGeometry geometry;
    geometry.offsetX = FOffsetX;
    geometry.offsetY = FOffsetY;
    // Logical pixels, whatever the screen's density: one per point.
    geometry.pictureWidth = ui->ImgPageLoader->pictureSize().width();
    geometry.pictureHeight = ui->ImgPageLoader->pictureSize().height();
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

// ---- signing run and results

bool RefuseCloseWhileSigning(QCloseEvent* event) noexcept
{
    // Whatever goes wrong in the question, the run keeps its window.
    bool refuse = true;
    RunGuarded([&refuse] { refuse = FPanel && !FPanel->EndSigningForClose(); });
    if (refuse)
        event->ignore();
    return refuse;
}

bool TFPanel::EndSigningForClose()
{
    if (!FSigning)
        return true;
    // A second close while the question is open waits for its answer.
    if (FAskingToCancel)
        return false;
    bool cancel = false;
    {
        ReentryGuard asking(FAskingToCancel);
        // The ring stays above every window, right where the box comes: it steps aside meanwhile.
        const QPointer<TFProgress> progress = FProgress;
        if (progress)
            progress->hide();
        cancel = Dialogs::Question(QStringLiteral("Hay una firma en curso.\n¿Desea cancelarla y salir?"),
                                   kCaption);
        if (progress && !cancel && FSigning)
            progress->show();
    }
    if (!cancel)
        return false;
    CancelSigning();
    return true;
}

// A run that ends while the user is asked whether to cancel it leaves nothing to cancel: the
// question goes, answered No (the window stays), and the run's result is shown.
void TFPanel::CloseCancelQuestion()
{
    if (FAskingToCancel)
        Dialogs::CloseQuestion();
}

// The back end is ended; the run sends nothing more, and its progress window goes.
void TFPanel::CancelSigning()
{
    const QPointer<TSigner> signer = FSigner;
    if (signer) {
        signer->Cancel();
        // Killed, the back end ends at once and the worker removes what it half wrote: the window
        // waits for that, painted, so that nothing of the run outlives it.
        WaitPainting([&signer] { return signer.isNull() || signer->isFinished(); }, 10000);
    }
    FSigner.clear();
    if (!FSigning)
        return;
    FSigning = false;
    ShowHideProgress(false);
    ui->TBSign->setEnabled(DocumentLoaded());
}

namespace
{

// What is at the output path is looked at before any question or password. The document itself, a
// folder, a pipe or a device is refused; a file there (the copy another signer sent, say), or a
// link, one that leads nowhere too, is replaced only when the user says so.
bool OutputMayBeWritten()
{
    const TOutputPathKind kind = ClassifyOutputPath(GOutputFile, GSourceFile);
    switch (kind) {
    case TOutputPathKind::Free:
        return true;
    case TOutputPathKind::Present:
        return Dialogs::Question(
            QStringLiteral("El archivo \"%1\" ya existe.\n¿Desea reemplazarlo?").arg(GOutputFile), kCaption);
    default:
        Dialogs::ShowMessage(OutputPathRefusal(kind, GOutputFile), kCaption, BoxIcon::Warning);
        return false;
    }
}

} // namespace

void TFPanel::TBSignClick()
{
    // A click queued while a box of this handler is open finds it busy.
    if (FSignClickBusy)
        return;
    ReentryGuard busy(FSignClickBusy);
    // A second run would write the same output file while the first one writes it.
    if (FSigning) {
        Dialogs::ShowMessage(QStringLiteral("Ya hay una firma en curso. Espere a que termine."), kCaption,
                             BoxIcon::Warning);
        return;
    }
    QString message;
    if (!LoadUserProfile(GCodUsuario, message)) {
        Dialogs::ShowMessage(message, kCaption, BoxIcon::Warning);
        ShowConfigForm(this);
        return;
    }
    // Asked once the profile says a run would start, and before any password: a No costs the
    // user nothing and leaves the file, the log, the document and its rectangle as they were.
    if (GSignMethod != stNone && !OutputMayBeWritten())
        return;
    Logger->clear();
    FLoggerLength = 0;
    switch (GSignMethod) {
    case stFirmaGOB:
        if (GPurpose == kAttendedPurpose) {
            GOtpPassword =
                Dialogs::InputText(QStringLiteral("Ingrese la clave OTP:"), QString(), QString(), true);
            if (IsBlank(GOtpPassword)) {
                Dialogs::ShowMessage(
                    QStringLiteral("Debe proveer una clave para el OTP de la firma atendida."),
                    kLoadErrorCaption, BoxIcon::Warning);
                return;
            }
        }
        ShowHideProgress(true);
        BuildFirmaGobArgs(*GSignerArgs);
        StartSigner(stFirmaGOB);
        break;
    case stToken:
    case stPFX:
        // The password typed for an earlier run is used again until it is replaced or the
        // user logs out, and only for the key store or token it was typed for.
        ForgetKeyPasswordForOtherTarget();
        if (IsBlank(GKeyPassword))
            HoldKeyPassword(Dialogs::InputText(QStringLiteral("Ingrese clave del token o certificado PFX:"),
                                               QString(), QString(), true));
        if (IsBlank(GKeyPassword)) {
            Dialogs::ShowMessage(
                QStringLiteral(
                    "Debe proveer una clave para el proceso de firma con token o certificado digital."),
                kLoadErrorCaption, BoxIcon::Warning);
            return;
        }
        ShowHideProgress(true);
        BuildTokenPfxArgs(*GSignerArgs);
        // Token and key store run the same back end; the argument lines tell them apart.
        StartSigner(stToken);
        break;
    default:
        break;
    }
}

namespace
{

// A worker event that reaches the window only while it exists, inside the handler wrapper.
template <typename... Args> auto WhileAlive(TFPanel* panel, void (TFPanel::*method)(Args...))
{
    return [panel = QPointer<TFPanel>(panel), method](Args... args) {
        if (panel)
            Guarded(panel.data(), method)(args...);
    };
}

} // namespace

void TFPanel::StartSigner(TSignType signType)
{
    auto* signer = new TSigner(true, *GSignerArgs, signType);
    signer->FOnLogger = WhileAlive(this, &TFPanel::OnLogger);
    signer->FOnError = WhileAlive(this, &TFPanel::OnError);
    signer->FOnSuccess = WhileAlive(this, &TFPanel::OnSuccess);
    signer->FOnPasswordRefused = WhileAlive(this, &TFPanel::OnPasswordRefused);
    FSigner = signer;
    FRunOutputFile = GOutputFile;
    FSigning = true;
    ui->TBSign->setEnabled(false);
    signer->start();
}

void TFPanel::OnLogger(const QString& chunk)
{
    if (Logger)
        AppendKeepingTail(*Logger, FLoggerLength, chunk);
}

void TFPanel::OnError(const QString& message, const QString& output)
{
    // However this ends, the run has ended and the same document can be signed again.
    const auto ended = qScopeGuard([this] {
        FSigning = false;
        FSigner.clear();
        ui->TBSign->setEnabled(true);
    });
    CloseCancelQuestion();
    ShowHideProgress(false);
    QGuiApplication::clipboard()->setText(output);
    Dialogs::ShowMessage(QStringLiteral("Error Firmando PDF: \r\n") + message, kCaption, BoxIcon::Error);
}

void TFPanel::OnSuccess(const QString& message, const QString& output)
{
    const auto ended = qScopeGuard([this] {
        GSourceFile.clear();
        GOutputFile.clear();
        FPdfFile.clear();
        ui->StatusBar1->clearMessage();
        FSigning = false;
        FSigner.clear();
    });
    CloseCancelQuestion();
    ShowHideProgress(false);
    QGuiApplication::clipboard()->setText(output);
    ResetDocumentView();
    Dialogs::ShowMessage(message, kCaption, BoxIcon::Information);
    // The file this run wrote, even when another document was loaded meanwhile.
    if (GOpenFolder)
        OpenWithShell(QFileInfo(FRunOutputFile).absolutePath());
    if (GOpenSigned)
        OpenWithShell(FRunOutputFile);
}

// A wrong password or PIN is not sent again: a token locks itself after a few. The next "Firmar"
// asks for it; one that works stays held until logout.
void TFPanel::OnPasswordRefused()
{
    ForgetKeyPassword();
}

// Back to the empty view: a new document must be loaded before the next run.
void TFPanel::ResetDocumentView()
{
    ui->ImgPageLoader->setPicture(QImage());
    ui->ImgPageLoader->setFixedSize(ui->ImgPageLoader->width(), 1);
    FPageBitmap = QImage();
    DisableNav();
    ui->TBSign->setEnabled(false);
    ui->PanelDropArea->show();
    ui->ScrollContentLayout->setAlignment(ui->ImgPageLoader, Qt::AlignHCenter | Qt::AlignTop);
}

void TFPanel::ShowHideProgress(bool show)
{
    if (show) {
        FProgress = new TFProgress(this);
        FProgress->ProgressBar()->setValue(0);
        FProgress->show();
        Timer2.start();
        return;
    }
    Timer2.stop();
    if (GProgressVisible && FProgress)
        FProgress->close();
}

void TFPanel::Timer2Timer()
{
    if (!GProgressVisible || !FProgress)
        return;
    TProgressRing* ring = FProgress->ProgressBar();
    ring->setValue(ring->value() >= 100 ? 0 : ring->value() + 1);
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
