/*
 * Edits the user's signing profile and the current document's output path and signature rectangle.
 * On the first show RecoverConfigDB fills the widgets from the stored profile and SetLocalConfig
 * copies them into the shared globals; a save checks the fields the chosen method needs, writes
 * the profile list through SaveConfigDB, copies into the globals again and closes. The chosen
 * method lives in FSelectedMethod and FSelectedImage, and the three method images draw their
 * frames from FSelectedImage on each paint. FBusy keeps the nested dialogs and the save from
 * starting twice, and ShowConfigForm opens at most one form at a time through FConfig.
 */
#include "config.h"

#include "ui_config.h"

#include "convert.h"
#include "dialogs.h"
#include "fileimport.h"
#include "firmas.h"
#include "globalvars.h"
#include "handlers.h"
#include "heaptrim.h"
#include "mainpanel.h"
#include "namevalue.h"
#include "paths.h"
#include "picturebox.h"
#include "profile.h"
#include "strutil.h"
#include "utils.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QWindow>
#include <optional>
#include <utility>

// Set by the constructor and cleared by the destructor when it still points at that form;
// ShowConfigForm opens no second form while it is set.
TFConfig* FConfig = nullptr;

// At global scope because Q_INIT_RESOURCE cannot be used inside a namespace; it registers the
// config resources that the constructor's images load from.
static void InitResources()
{
    Q_INIT_RESOURCE(config);
}

namespace
{

const QString kCaption = QStringLiteral("DIZOVERE");

// A left-button release on a check box, reported once the box has taken it and so shows its new
// state (the classic toolkit's OnMouseUp). The keyboard never causes one.
class ReleaseEvents : public QObject
{
    Q_OBJECT
public:
    // Parented to the watched widget, so the filter goes when the widget does.
    explicit ReleaseEvents(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

Q_SIGNALS:
    void MouseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return QObject::eventFilter(watched, event);
        // The box handles the release first, so its toggled signal and new state come before
        // MouseUp; returning true keeps the release from reaching it a second time.
        watched->event(event);
        Q_EMIT MouseUp();
        return true;
    }
};

// The wheel over a combo box that the user is not in scrolls the form rather than change the
// choice under the pointer.
class WheelScrollsForm : public QObject
{
public:
    // With StrongFocus the wheel alone no longer gives the combo box focus, so a wheel over an
    // unfocused box stays unfocused and keeps being passed on.
    WheelScrollsForm(QComboBox* combo, QAbstractScrollArea* form) : QObject(combo), m_form(form)
    {
        combo->setFocusPolicy(Qt::StrongFocus);
        combo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
            return QObject::eventFilter(watched, event);
        // The viewport scrolls the form; returning true keeps the combo box from stepping to
        // another item.
        QCoreApplication::sendEvent(m_form->viewport(), event);
        return true;
    }

private:
    QAbstractScrollArea* m_form;
};

// "2 - CERTIFICADO, ..." -> "2"; "12345678-5" -> "12345678".
QString FirstWord(const QString& text)
{
    return Trim(SplitWords(text, QLatin1Char('-')).value(0));
}

// A coordinate edit: 0 when blank, otherwise its text as an integer.
int Coordinate(const QString& text)
{
    return IsBlank(text) ? 0 : StrToInt(text);
}

QString BoolText(bool b)
{
    // Written for open_signed, open_folder and add_qr; RecoverConfigDB reads them back with
    // StrToBool.
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

TFConfig::TFConfig(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFConfig>())
{
    // Before any :/config image is loaded below.
    InitResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // Set before exec starts, so a second ShowConfigForm call made while this form is open returns
    // at once.
    FConfig = this;

    ui->ImageFirmaGob->setPicture(QImage(QStringLiteral(":/config/firmagob.png")));
    ui->ImageUsb->setPicture(QImage(QStringLiteral(":/config/usbtoken.png")));
    ui->ImagePFX->setPicture(QImage(QStringLiteral(":/config/keystore.png")));
    // Each line step of the vertical scroll bar moves the form 50 pixels.
    ui->ScrollBox1->verticalScrollBar()->setSingleStep(50);
    // Digits only, and the empty text is accepted, which Coordinate reads as 0; one validator,
    // owned by the form, serves all five edits.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (QLineEdit* edit : {ui->TxtLly, ui->TxtUry, ui->TxtLlx, ui->TxtUrx, ui->TxtNumPag})
        edit->setValidator(digits);
    // Typed text completes from the items, except for the PKCS#11 configuration.
    ui->TxtPkcs11->setCompleter(nullptr);
    // Each filter is parented to its combo box.
    for (QComboBox* combo : {ui->CmbCertificacion, ui->CmbProposito, ui->TxtPkcs11, ui->TxtPfx})
        new WheelScrollsForm(combo, ui->ScrollBox1);

    for (TPictureBox* image : {ui->ImageFirmaGob, ui->ImageUsb, ui->ImagePFX}) {
        image->setCursor(Qt::PointingHandCursor);
        image->setKeyboardClick();
    }
    connect(ui->ImageFirmaGob, &TPictureBox::Click, this, Guarded(this, &TFConfig::ImageFirmaGobClick));
    connect(ui->ImageUsb, &TPictureBox::Click, this, Guarded(this, &TFConfig::ImageUsbClick));
    connect(ui->ImagePFX, &TPictureBox::Click, this, Guarded(this, &TFConfig::ImagePFXClick));
    connect(ui->Image1, &TPictureBox::Click, this, Guarded(this, &TFConfig::Image1Click));
    connect(ui->ChkVisibleSignature, &QCheckBox::toggled, this,
            Guarded(this, &TFConfig::ChkVisibleSignatureChange));
    // toggled also fires when RecoverConfigDB checks the box from the profile; MouseUp fires only
    // for a left-button release, so the signature picker opens only when the user clicks.
    connect(new ReleaseEvents(ui->ChkVisibleSignature), &ReleaseEvents::MouseUp, this,
            Guarded(this, &TFConfig::ChkVisibleSignatureMouseUp));
    connect(ui->ChkQr, &QCheckBox::toggled, this, Guarded(this, &TFConfig::ChkQrChange));
    connect(ui->CmbCertificacion, &QComboBox::currentTextChanged, this,
            Guarded(this, &TFConfig::CmbCertificacionChange));
    connect(ui->CmbProposito, &QComboBox::currentTextChanged, this,
            Guarded(this, &TFConfig::CmbPropositoChange));
    connect(ui->CmdSeleccionar, &QPushButton::clicked, this, Guarded(this, &TFConfig::CmdSeleccionarClick));
    connect(ui->CmdSave, &QPushButton::clicked, this, Guarded(this, &TFConfig::CmdSaveClick));
    connect(ui->CmdSeleccionar1, &QPushButton::clicked, this, Guarded(this, &TFConfig::CmdSeleccionar1Click));
    connect(ui->CmdSeleccionar2, &QPushButton::clicked, this, Guarded(this, &TFConfig::CmdSeleccionar2Click));
    auto* rutEvents = new EditEvents(ui->TxtRut);
    connect(rutEvents, &EditEvents::KeyPress, this, Guarded(this, &TFConfig::TxtRutKeyPress));
    connect(rutEvents, &EditEvents::Exit, this, Guarded(this, &TFConfig::TxtRutExit));
    // A field marked as required returns to its colour as soon as it holds something.
    for (QLineEdit* edit :
         {ui->TxtEntrada, ui->TxtSalida, ui->TxtReason, ui->TxtFieldName, ui->TxtLocation, ui->TxtEntidad,
          ui->TxtRut, ui->TxtHsmUrl, ui->TxtClaveSecreta, ui->TxtTokenKey, ui->TxtUrlQR, ui->TxtDescrUrl})
        connect(edit, &QLineEdit::textChanged, this,
                [edit](const QString& text) { RunGuarded([&] { RestoreFieldColor(edit, text); }); });
    // These two are followed as they are typed in, through editTextChanged; the other two combo
    // boxes go through currentTextChanged to their own handlers.
    for (QComboBox* combo : {ui->TxtPkcs11, ui->TxtPfx})
        connect(combo, &QComboBox::editTextChanged, this,
                [combo](const QString& text) { RunGuarded([&] { RestoreFieldColor(combo, text); }); });

    FormCreate();
}

TFConfig::~TFConfig()
{
    if (FConfig == this)
        FConfig = nullptr;
}

void ShowConfigForm(QWidget* parent)
{
    // One at a time: a click that was queued behind the first opening finds it open.
    if (FConfig)
        return;
    // Not a child of the opener, whose style sheet would reach the form's panels of the same
    // names; the window manager keeps it over the opener all the same.
    auto* form = new TFConfig();
    if (parent) {
        // winId creates the native window, without which windowHandle would return null here.
        form->winId();
        form->windowHandle()->setTransientParent(parent->window()->windowHandle());
    }
    // exec blocks until the form closes; the form is marked for deletion on close, so form is not
    // used after this.
    form->exec();
    // The form's pictures and widgets are gone; the heap they used need not stay with the
    // program while it waits in the main window.
    ReleaseFreedMemoryLater();
}

// ---- creation and showing

void TFConfig::FormCreate()
{
    // The source, output path and signature rectangle come from the globals; the stored profile
    // fills the rest on the first show.
    ui->TxtEntrada->setText(GSourceFile);
    ui->TxtSalida->setText(GOutputFile);
    ui->TxtLly->setText(QString::number(GLly));
    ui->TxtLlx->setText(QString::number(GLlx));
    ui->TxtUrx->setText(QString::number(GUrx));
    ui->TxtUry->setText(QString::number(GUry));
    ui->TxtNumPag->setText(QString::number(GSignPage));
    // Image1 starts as the blank framed preview, and no method image is framed in red until
    // RecoverConfigDB or a click chooses one.
    SetImageBorder(ui->Image1);
    FSelectedImage = nullptr;
    // Each repaint of a method image redraws its frame from FSelectedImage, so changing the choice
    // needs only an update.
    for (TPictureBox* image : {ui->ImageFirmaGob, ui->ImageUsb, ui->ImagePFX})
        connect(image, &TPictureBox::Painting, this, [this, image] { ImageOnPaint(image); });
}

void TFConfig::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Filled once: a window restored from the task bar is shown again, and is no new showing.
    if (std::exchange(FShown, true))
        return;
    bool stale = false;
    RunGuarded([this, &stale] {
        try {
            FormShow();
        } catch (const StaleSessionError&) {
            // Only noted here; the rethrow lets RunGuarded still deal with the error.
            stale = true;
            throw;
        }
    });
    // A profile whose secrets this session can no longer read (another one changed the password)
    // is not shown blank for editing: after the box that said why, the form goes. A profile
    // damaged beyond reading still opens, so that saving it anew mends it. Queued: the form is
    // not yet on the screen here.
    if (stale)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFConfig::FormShow()
{
    if (FPanel)
        CenterControl(FPanel, this);
    // Without a stored profile the globals keep the values they had when the form opened.
    if (RecoverConfigDB())
        SetLocalConfig();
}

// ---- the method

void TFConfig::ImageFirmaGobClick()
{
    ChooseMethod(stFirmaGOB, ui->ImageFirmaGob);
}

void TFConfig::ImageUsbClick()
{
    ChooseMethod(stToken, ui->ImageUsb);
}

void TFConfig::ImagePFXClick()
{
    ChooseMethod(stPFX, ui->ImagePFX);
}

void TFConfig::ChooseMethod(int method, TPictureBox* image)
{
    // Puts Panel8 back from the red that a save without a method gives it.
    SetPanelColor(ui->Panel8, BgrColor(FormColors::ActiveCaption));
    FSelectedMethod = method;
    FSelectedImage = image;
    // Repainting all three lets ImageOnPaint move the red frame to the new choice.
    for (TPictureBox* each : {ui->ImageFirmaGob, ui->ImageUsb, ui->ImagePFX})
        each->update();
    const bool remote = method == stFirmaGOB;
    // The remote method enables and checks the QR box; the others uncheck it, which for a checked
    // box disables the URL fields through ChkQrChange, and then disable it.
    if (remote) {
        ui->ChkQr->setEnabled(true);
        ui->ChkQr->setChecked(true);
    } else {
        ui->ChkQr->setChecked(false);
        ui->ChkQr->setEnabled(false);
    }
    ui->Panel6->setEnabled(remote);
    ui->Panel1->setEnabled(!remote);
}

void TFConfig::ImageOnPaint(TPictureBox* image)
{
    DrawImageBorder(image, image == FSelectedImage);
}

void TFConfig::DrawImageBorder(TPictureBox* image, bool Selected)
{
    image->setFrame(QPen(Selected ? QColor(Qt::red) : BgrColor(FormColors::ActiveCaption), 5));
}

void TFConfig::HighlightSigningMethod(int method)
{
    TPictureBox* const images[] = {ui->ImageFirmaGob, ui->ImageUsb, ui->ImagePFX};
    for (TPictureBox* image : images)
        DrawImageBorder(image, false);
    // stNone, or any value outside the three methods, leaves all three unframed and FSelectedImage
    // as it was.
    if (method < stFirmaGOB || method > stPFX)
        return;
    // Method minus one picks the image, so the array's order must follow the method values from
    // stFirmaGOB to stPFX.
    DrawImageBorder(images[method - 1], true);
    FSelectedImage = images[method - 1];
}

// ---- the visible signature

void TFConfig::SetImageBorder(TPictureBox* image)
{
    QImage blank(image->size(), QImage::Format_RGB32);
    blank.fill(BgrColor(FormColors::Field));
    {
        // The painter ends with this block, before the picture is handed on.
        QPainter painter(&blank);
        painter.setPen(BgrColor(FormColors::TitlePanel));
        // The outline runs on the last column and row: for a 100 by 50 box the rectangle spans x 0
        // to 99 and y 0 to 49.
        painter.drawRect(0, 0, blank.width() - 1, blank.height() - 1);
    }
    image->setPicture(blank);
    // A visible preview is repainted at once rather than at the next paint.
    if (image->isVisible())
        image->repaint();
}

void TFConfig::ChkVisibleSignatureChange()
{
    // Also runs when RecoverConfigDB checks the box, after it has set FSignImageFile from the
    // profile.
    if (ui->ChkVisibleSignature->isChecked()) {
        // An image that is gone, or cannot be read, leaves the preview as it was.
        const QString file = Trim(FSignImageFile);
        if (!file.isEmpty() && QFileInfo(file).isFile())
            ui->Image1->loadPicture(file);
        return;
    }
    // Unchecking forgets the image, so the next save writes an empty signimage and SetLocalConfig
    // clears GSignatureImage.
    ui->Image1->setPicture(QImage());
    SetImageBorder(ui->Image1);
    FSignImageFile.clear();
}

void TFConfig::ChkVisibleSignatureMouseUp()
{
    if (ui->ChkVisibleSignature->isChecked())
        ShowPicker();
}

void TFConfig::Image1Click()
{
    if (ui->ChkVisibleSignature->isChecked())
        ShowPicker();
}

void TFConfig::ShowPicker()
{
    // A second click while the picker is open does nothing.
    if (FBusy)
        return;
    ReentryGuard guard(FBusy);
    FFirmas = new TFFirmas(this);
    FFirmas->exec();
}

void TFConfig::SetSignatureImage(const QString& path)
{
    // Kept as the full path for the preview and the globals; SaveConfigDB stores only its file
    // name.
    FSignImageFile = path;
    ui->Image1->loadPicture(path);
}

void TFConfig::UncheckVisibleSignature()
{
    ui->ChkVisibleSignature->setChecked(false);
}

// ---- the QR code and the combo boxes

void TFConfig::ChkQrChange()
{
    const bool checked = ui->ChkQr->isChecked();
    ui->TxtUrlQR->setEnabled(checked);
    ui->TxtDescrUrl->setEnabled(checked);
    // Focus moves to the URL only on checking, which ChooseMethod and RecoverConfigDB can also
    // cause.
    if (checked)
        ui->TxtUrlQR->setFocus();
}

void TFConfig::CmbCertificacionChange(const QString& text)
{
    RestoreFieldColor(ui->CmbCertificacion, text);
}

void TFConfig::CmbPropositoChange(const QString& text)
{
    RestoreFieldColor(ui->CmbProposito, text);
}

void TFConfig::TxtRutKeyPress(QChar& Key)
{
    RutKeyFilter(Key);
}

void TFConfig::TxtRutExit()
{
    RutFieldExit(ui->TxtRut, RutFieldStyle::WithoutDots);
}

// ---- the output file

void TFConfig::CmdSeleccionarClick()
{
    const QString chosen = Dialogs::SaveFileName(QStringLiteral("Guardar como"),
                                                 QStringLiteral("Archivos PDF (*.pdf)"), GOutputFile);
    // A cancelled dialog returns empty and leaves the output path as it was.
    if (chosen.isEmpty())
        return;
    ui->TxtSalida->setText(chosen);
    // The global changes now, whether or not the form is later saved.
    GOutputFile = ui->TxtSalida->text();
}

// ---- saving

void TFConfig::CmdSaveClick()
{
    if (FBusy)
        return;
    ReentryGuard guard(FBusy);
    // Panel8 is turned red and brought into view; ChooseMethod restores its colour.
    if (FSelectedMethod == stNone) {
        Dialogs::ShowMessage(QStringLiteral("Debe seleccionar un método de firma para continuar."), kCaption,
                             BoxIcon::Warning);
        SetPanelColor(ui->Panel8, QColor(Qt::red));
        ScrollIntoView(ui->Panel8);
        return;
    }
    QStringList names;
    // The names are object names of the form's widgets; default covers any method other than the
    // two above, stPFX included.
    switch (FSelectedMethod) {
    case stFirmaGOB:
        names << QStringLiteral("CmbCertificacion") << QStringLiteral("TxtEntidad")
              << QStringLiteral("CmbProposito") << QStringLiteral("TxtRut") << QStringLiteral("TxtHsmUrl")
              << QStringLiteral("TxtClaveSecreta") << QStringLiteral("TxtTokenKey");
        break;
    case stToken:
        names << QStringLiteral("CmbCertificacion") << QStringLiteral("TxtPkcs11");
        break;
    default:
        names << QStringLiteral("CmbCertificacion") << QStringLiteral("TxtPfx");
        break;
    }
    // The QR fields are required only while the QR code is on.
    if (ui->ChkQr->isChecked())
        names << QStringLiteral("TxtUrlQR") << QStringLiteral("TxtDescrUrl");
    QWidget* firstMissing = nullptr;
    if (!ValidateRequiredControls(this, names, true, &firstMissing)) {
        ScrollIntoView(firstMissing);
        // A level typed rather than chosen is refused with the blank fields: only the four levels
        // of the list have the number that every later load of the profile reads.
        QString message = QStringLiteral("Complete los campos obligatorios.");
        const QString level = Trim(ui->CmbCertificacion->currentText());
        // MatchFixedString compares without case, so a level typed in another case than a listed
        // one is not refused.
        if (!level.isEmpty() && ui->CmbCertificacion->findText(level, Qt::MatchFixedString) < 0)
            message += QStringLiteral("\nLa certificación debe ser uno de los niveles de la lista.");
        Dialogs::ShowMessage(message, kCaption, BoxIcon::Warning);
        return;
    }
    // Saved first, then copied into the globals, so that both hold the same form, and only then
    // closed.
    SaveConfigDB();
    SetLocalConfig();
    close();
}

void TFConfig::ScrollIntoView(QWidget* part)
{
    // With the margins, the label beside or above a field comes into view with it.
    ui->ScrollBox1->ensureWidgetVisible(part);
}

void TFConfig::SaveConfigDB()
{
    // CmdSaveClick has already refused stNone, so the cast and the SignTypeNames lookup get a
    // chosen method.
    GSignMethod = static_cast<TSignType>(FSelectedMethod);
    // The secrets go in clear and the files by name: the profile save encrypts the one and keeps
    // the other.
    const QStringList profile = {
        QStringLiteral("cod_usuario=") + QString::number(GCodUsuario),
        QStringLiteral("metodo_firma=") + SignTypeNames[GSignMethod],
        QStringLiteral("visible=") +
            (ui->ChkVisibleSignature->isChecked() ? QStringLiteral("1") : QStringLiteral("0")),
        QStringLiteral("reason=") + Trim(ui->TxtReason->text()),
        QStringLiteral("location=") + Trim(ui->TxtLocation->text()),
        QStringLiteral("certlevel=") + Trim(ui->CmbCertificacion->currentText()),
        QStringLiteral("sigfield=") + Trim(ui->TxtFieldName->text()),
        QStringLiteral("pkcs11path=") + Trim(ui->TxtPkcs11->currentText()),
        QStringLiteral("keystorepath=") + Trim(ui->TxtPfx->currentText()),
        QStringLiteral("signimage=") + Trim(ExtractFileName(FSignImageFile)),
        QStringLiteral("apitokenkey=") + Trim(ui->TxtTokenKey->text()),
        QStringLiteral("secretkey=") + Trim(ui->TxtClaveSecreta->text()),
        QStringLiteral("apiurl=") + Trim(ui->TxtHsmUrl->text()),
        QStringLiteral("purpose=") + Trim(ui->CmbProposito->currentText()),
        QStringLiteral("entity=") + Trim(ui->TxtEntidad->text()),
        QStringLiteral("open_signed=") + BoolText(ui->ChkOpenSigned->isChecked()),
        QStringLiteral("open_folder=") + BoolText(ui->ChkOpenFolder->isChecked()),
        QStringLiteral("add_qr=") + BoolText(ui->ChkQr->isChecked()),
        QStringLiteral("qr_url=") + ui->TxtUrlQR->text(),
        QStringLiteral("url_descr=") + ui->TxtDescrUrl->text(),
    };
    // The in-memory profile is replaced when there is one; the stored one is written in either
    // case.
    if (GLocalConfig)
        *GLocalConfig = profile;
    SaveUserProfile(profile);
}

void TFConfig::SetLocalConfig()
{
    GVisibleSignature = ui->ChkVisibleSignature->isChecked();
    GSignatureImage = FSignImageFile;
    GLlx = Coordinate(ui->TxtLlx->text());
    GLly = Coordinate(ui->TxtLly->text());
    GUrx = Coordinate(ui->TxtUrx->text());
    GUry = Coordinate(ui->TxtUry->text());
    GReason = Trim(ui->TxtReason->text());
    GLocation = Trim(ui->TxtLocation->text());
    // The level is the number before the first dash of the chosen item.
    GCertLevel = StrToInt(FirstWord(ui->CmbCertificacion->currentText()));
    GFieldName = Trim(ui->TxtFieldName->text());
    GEntity = Trim(ui->TxtEntidad->text());
    // Only the text before the first dash of the RUT is kept.
    GRun = FirstWord(ui->TxtRut->text());
    GPurpose = Trim(ui->CmbProposito->currentText());
    GApiTokenKey = Trim(ui->TxtTokenKey->text());
    GSecretKey = Trim(ui->TxtClaveSecreta->text());
    GApiUrl = Trim(ui->TxtHsmUrl->text());
    // The combo boxes hold file names only; the full paths join them to their install folders.
    GPkcs11Conf = Trim(InstallPath(QStringLiteral("conf/")) + ui->TxtPkcs11->currentText());
    GPfxPath = Trim(InstallPath(QStringLiteral("keystore/")) + ui->TxtPfx->currentText());
}

// ---- the stored profile

bool TFConfig::RecoverConfigDB()
{
    QString message;
    // On failure nothing is filled and FormShow skips SetLocalConfig.
    if (!LoadUserProfile(GCodUsuario, message))
        return false;
    // A copy, or an empty list when there is no in-memory profile, so each key then reads as NvGet
    // gives a missing one.
    const QStringList profile = GLocalConfig ? *GLocalConfig : QStringList();
    auto value = [&profile](const char* key) { return NvGet(profile, QString::fromLatin1(key)); };

    GSignMethod = StrToSignType(value("metodo_firma"));
    // The form's choice follows the stored one, and HighlightSigningMethod frames its image.
    FSelectedMethod = GSignMethod;
    HighlightSigningMethod(FSelectedMethod);
    if (FSelectedMethod == stToken || FSelectedMethod == stPFX) {
        ui->Panel6->setEnabled(false);
        ui->ChkQr->setChecked(false);
        ui->ChkQr->setEnabled(false);
    }
    // Only the exact value 1 turns on the visible signature.
    if (StrToInt(value("visible")) == 1) {
        // Set before checking the box, because the toggled handler loads the preview from
        // FSignImageFile.
        FSignImageFile = value("signimage");
        ui->ChkVisibleSignature->setChecked(true);
    }
    ui->TxtReason->setText(value("reason"));
    ui->TxtLocation->setText(value("location"));
    ui->CmbCertificacion->setCurrentText(value("certlevel"));
    ui->TxtFieldName->setText(value("sigfield"));
    ui->ChkQr->setChecked(StrToBool(value("add_qr")));
    ui->TxtUrlQR->setText(value("qr_url"));
    ui->TxtDescrUrl->setText(value("url_descr"));
    ui->TxtEntidad->setText(value("entity"));
    ui->TxtRut->setText(value("rut"));
    ui->CmbProposito->setCurrentText(value("purpose"));
    ui->TxtTokenKey->setText(value("apitokenkey"));
    ui->TxtClaveSecreta->setText(value("secretkey"));
    ui->TxtHsmUrl->setText(value("apiurl"));
    // Only the file names are shown; these texts must be in place before the lists load, since
    // ListInto keeps the text it finds.
    ui->TxtPkcs11->setCurrentText(ExtractFileName(value("pkcs11path")));
    ui->TxtPfx->setCurrentText(ExtractFileName(value("keystorepath")));
    LoadPkcs11Conf();
    LoadKeystore();
    ui->ChkOpenSigned->setChecked(StrToBool(value("open_signed")));
    ui->ChkOpenFolder->setChecked(StrToBool(value("open_folder")));
    return true;
}

void TFConfig::ListInto(QComboBox* combo, const QString& folder, const QString& pattern)
{
    // Adding the first item would make it the combo box's text.
    const QString text = combo->currentText();
    const QStringList listed = ListFolderFiles(InstallPath(folder), pattern);
    combo->addItems(listed);
    // The file the profile names is offered too when it is there (a key store imported as .p12,
    // a configuration as .conf): the required check takes only listed names, and the profile must
    // save again as it is.
    const QString named = Trim(text);
    // For example, a profile naming a.p12 while only *.pfx files are listed gets a.p12 added when
    // that file is in the key store folder.
    if (!named.isEmpty() && !listed.contains(named, Qt::CaseInsensitive) &&
        QFileInfo(InstallPath(folder) + QLatin1Char('/') + named).isFile())
        combo->addItem(named);
    combo->setEditText(text);
}

void TFConfig::LoadPkcs11Conf()
{
    ListInto(ui->TxtPkcs11, QStringLiteral("conf"), QStringLiteral("*.cfg"));
}

void TFConfig::LoadKeystore()
{
    ListInto(ui->TxtPfx, QStringLiteral("keystore"), QStringLiteral("*.pfx"));
}

// ---- imports

void TFConfig::CmdSeleccionar1Click()
{
    ImportInto(ui->TxtPkcs11, QStringLiteral("conf"),
               QStringLiteral("Archivos de Configuración (*.cfg *.conf)"),
               {QStringLiteral("cfg"), QStringLiteral("conf")},
               QStringLiteral("Solo se pueden importar archivos de configuración .cfg o .conf."));
}

void TFConfig::CmdSeleccionar2Click()
{
    ImportInto(ui->TxtPfx, QStringLiteral("keystore"),
               QStringLiteral("Almacén de Certificados (*.pfx *.p12)"),
               {QStringLiteral("pfx"), QStringLiteral("p12")},
               QStringLiteral("Solo se pueden importar almacenes de certificados .pfx o .p12."));
}

void TFConfig::ImportInto(QComboBox* combo, const QString& folder, const QString& filter,
                          const QStringList& extensions, const QString& refusal)
{
    if (FBusy)
        return;
    ReentryGuard guard(FBusy);
    const QString chosen = Dialogs::OpenFileName(QStringLiteral("Abrir"), filter);
    if (chosen.isEmpty())
        return;
    QString failure;
    // The wait cursor is up during the import; ask drops it while a question box is open and puts
    // it back after the answer.
    std::optional<WaitCursor> wait(std::in_place);
    const auto ask = [&](const QString& question) {
        wait.reset();
        const bool yes = Dialogs::Question(question, kCaption);
        wait.emplace();
        return yes;
    };
    const TImportResult result = ImportFileInto(chosen, InstallPath(folder), extensions, ask, failure);
    // Dropped before any message box.
    wait.reset();
    switch (result) {
    // Refused shows the caller's refusal; Kept and Failed show the import's own failure text, as
    // information and as a warning.
    case TImportResult::Refused:
        Dialogs::ShowMessage(refusal, kCaption, BoxIcon::Warning);
        return;
    case TImportResult::Kept:
        Dialogs::ShowMessage(failure, kCaption, BoxIcon::Information);
        return;
    case TImportResult::Failed:
        Dialogs::ShowMessage(failure, kCaption, BoxIcon::Warning);
        return;
    // Only a copied file, or one already in the folder, goes on to the combo box.
    case TImportResult::Copied:
    case TImportResult::AlreadyThere:
        break;
    }
    const QString name = ExtractFileName(chosen);
    // A name listed already (imported before, or listed from the folder) is offered once.
    if (combo->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        combo->addItem(name);
    // The imported name becomes the combo box's text, which the required check and the save read.
    combo->setEditText(name);
}

#include "config.moc"
