#pragma once
// The main window: the page preview with its navigation and the signature rectangle. It is
// created at login and deletes itself when closed; closing it is the logout.

#include "globalvars.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>

class QCloseEvent;
class TSigner;
struct TPageView;

namespace Ui
{
class TFPanel;
}

// Direction codes of NavigatePDF.
enum TNavigation : int { navNext = 0, navPrevious = 1, navFirst = 2, navLast = 3 };

class TFPanel : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFPanel(QWidget* parent = nullptr);
    ~TFPanel() override;

    // The back end's output chunks during the current signing run, the last 16 Mi characters of
    // them at most; freed at logout.
    std::unique_ptr<QStringList> Logger;

    // Loads a document and shows its first page; reports every failure in a box.
    void LoadPdfFile(const QString& fileName);
    // Shows another page; failures are raised to the caller.
    void NavigatePDF(int direction);

    // Shows a new progress window (true), or closes the one shown and stops its ring (false).
    void ShowHideProgress(bool show);

    // From the start of a signing run until its final event has been handled.
    bool SigningInProgress() const { return FSigning; }

    // Before the window closes: with a run in progress, asks whether to cancel it (No by
    // default) and cancels it on Yes. True when no run is left.
    bool EndSigningForClose();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormDestroy();

    void MenuItem2Click();
    void MenuItem3Click();
    void MenuItem5Click();
    void MenuItem8Click();
    void TBConfigClick();
    void TBExitClick();
    void ToolButton1Click();

    void TBSignClick();
    void StartSigner(TSignType signType);
    void OnLogger(const QString& chunk);
    void OnError(const QString& message, const QString& output);
    void OnSuccess(const QString& message, const QString& output);
    void OnPasswordRefused();
    void CancelSigning();
    void CloseCancelQuestion();
    void ResetDocumentView();
    void Timer2Timer();

    void TBLoadClick();
    void TBNextClick();
    void TBPreviousClick();
    void TBFirstClick();
    void TBLastClick();
    void EnableNav();
    void DisableNav();
    void UpdateStatusBar();
    void ShowPageStatus();
    void ShowBusyStatus(const QString& text);
    void UpdateScrollBars();
    void SetImageBorder();
    void ShowPage(const TPageView& view);
    void FreeSharedLists();

    void ImgPageLoaderMouseDown(Qt::MouseButton button, int x, int y);
    void ImgPageLoaderMouseMove(int x, int y);
    void ImgPageLoaderMouseUp(Qt::MouseButton button, int x, int y);
    void ConvertSelectedAreaToRealCoordinates();

    bool DocumentLoaded() const;
    void SetNavEnabled(bool enabled);
    void DrawSelection(const QPen& pen);

    void HandleMouseDrag(bool dragging, bool inside);
    void PanelDropAreaPaint(QPainter& canvas);
    void WndProc(QEvent* event);
    void Timer1Timer();
    void FormDropFiles(const QStringList& fileNames);

    std::unique_ptr<Ui::TFPanel> ui;
    QTimer Timer1; // ends the moving state
    QTimer Timer2; // steps the progress ring

    bool FFirstActivate = true;
    bool FMoving = false; // the user is moving the window
    double FPageWidth = 0;
    double FPageHeight = 0;
    double FLlx = 0;
    double FLly = 0;
    double FUrx = 0;
    double FUry = 0;
    int FStartX = 0;
    int FStartY = 0;
    int FEndX = 0;
    int FEndY = 0;
    int FOffsetX = 0;
    int FOffsetY = 0;
    bool FSelecting = false;
    int FPageCount = 0;
    int FCurrentPage = 1;
    QString FPdfFile;
    QString FPngFile;
    QImage FPageBitmap; // the page shown, without any rectangle
    bool FLoggedOut = false;
    bool FPageToolBusy = false;   // a page of a document is being drawn
    bool FSignClickBusy = false;  // "Firmar" is asking for a password
    bool FSigning = false;        // a signing run is in progress
    QString FRunOutputFile;       // the file the run in progress writes
    qsizetype FLoggerLength = 0;  // characters held in Logger
    QPointer<TSigner> FSigner;    // the run in progress, until its worker has gone
    bool FAskingToCancel = false; // the question before a close is open
};

// The one main window while a user is logged in; nullptr otherwise.
extern TFPanel* FPanel;

// While a signing run is in progress, a close (a logout, or the end of the program) asks whether to
// cancel it: No refuses the close and answers true; Yes cancels the run and answers false, as
// does a close with no run in progress, leaving the event alone.
bool RefuseCloseWhileSigning(QCloseEvent* event) noexcept;
