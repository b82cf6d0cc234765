/*
 * Checks a typed user name and password against the stored hash. On success it fills the global
 * user values, opens the main window, hides itself and clears both fields. The constructor routes
 * every button, key and mouse event through Guarded, the handler wrapper. Enter in either field
 * logs in only when both fields are non-blank. The image, label and panel act as one registration
 * link: a click on any of them opens the users form, and press, hover and leave recolour the
 * panel. A close is refused while a signing run goes on unless the user cancels that run.
 */
#include "login.h"

#include "ui_login.h"

#include "config_db.h"
#include "cryptclass.h"
#include "dialogs.h"
#include "globalvars.h"
#include "handlers.h"
#include "mainpanel.h"
#include "strutil.h"
#include "styledbutton.h"
#include "usuarios.h"
#include "utils.h"
#include "versioninfo.h"

#include <QCloseEvent>
#include <QScreen>
#include <QValidator>

// Set by main once the window exists; the main window shows it again through this pointer at
// logout.
TFLogin* FLogin = nullptr;

namespace
{

const QString kCaption = QStringLiteral("DIZOVERE");

// Keeps the user name in lower case, whether typed, pasted or set by the program.
class LowerCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the text in place and always answers Acceptable: nothing typed is refused, only its
    // form changes.
    State validate(QString& input, int&) const override
    {
        input = NormalizedUserName(input);
        return Acceptable;
    }
};

} // namespace

TFLogin::TFLogin(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TFLogin>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Centred on its own screen; with no screen known the window keeps its position.
    if (const QScreen* s = screen())
        move(s->geometry().center() - rect().center());

    // Parented to the field, which frees it along with itself.
    ui->TxtUsername->setValidator(new LowerCaseValidator(ui->TxtUsername));
    StyleButton(ui->CmdAcceder, ButtonHovers::Accept);
    StyleButton(ui->CmdSalir, ButtonHovers::Exit);

    connect(ui->CmdAcceder, &QPushButton::clicked, this, Guarded(this, &TFLogin::CmdAccederClick));
    connect(ui->CmdSalir, &QPushButton::clicked, this, Guarded(this, &TFLogin::CmdSalirClick));
    connect(new EditEvents(ui->TxtUsername), &EditEvents::KeyPress, this,
            Guarded(this, &TFLogin::TxtUsernameKeyPress));
    connect(new EditEvents(ui->TxtPassword), &EditEvents::KeyPress, this,
            Guarded(this, &TFLogin::TxtPasswordKeyPress));

    auto* image2 = new MouseEvents(ui->Image2);
    auto* label1 = new MouseEvents(ui->Label1);
    auto* panel2 = new MouseEvents(ui->Panel2);
    connect(image2, &MouseEvents::Click, this, Guarded(this, &TFLogin::Image2Click));
    connect(label1, &MouseEvents::Click, this, Guarded(this, &TFLogin::Label1Click));
    connect(panel2, &MouseEvents::Click, this, Guarded(this, &TFLogin::Panel2Click));
    connect(image2, &MouseEvents::MouseDown, this, Guarded(this, &TFLogin::Image2MouseDown));
    connect(label1, &MouseEvents::MouseDown, this, Guarded(this, &TFLogin::Label1MouseDown));
    connect(panel2, &MouseEvents::MouseDown, this, Guarded(this, &TFLogin::Panel2MouseDown));
    connect(image2, &MouseEvents::MouseEnter, this, Guarded(this, &TFLogin::Image2MouseEnter));
    connect(label1, &MouseEvents::MouseEnter, this, Guarded(this, &TFLogin::Label1MouseEnter));
    connect(panel2, &MouseEvents::MouseEnter, this, Guarded(this, &TFLogin::Panel2MouseEnter));
    connect(image2, &MouseEvents::MouseUp, this, Guarded(this, &TFLogin::Image2MouseUp));
    connect(label1, &MouseEvents::MouseUp, this, Guarded(this, &TFLogin::Label1MouseUp));
    connect(panel2, &MouseEvents::MouseUp, this, Guarded(this, &TFLogin::Panel2MouseUp));
    connect(panel2, &MouseEvents::MouseLeave, this, Guarded(this, &TFLogin::Panel2MouseLeave));
    // The link is in the tab order: it shows the focus, and Enter or Space on it opens the
    // registration like a click.
    new FocusFrame(ui->Panel2);
    connect(new KeyboardPress(ui->Panel2, true), &KeyboardPress::Pressed, this,
            Guarded(this, &TFLogin::Panel2Click));

    // Runs after every connection is made, so GVersion is filled before the first show puts it in
    // the title.
    FormCreate();
}

TFLogin::~TFLogin() = default;

QLineEdit* TFLogin::TxtUsername() const
{
    return ui->TxtUsername;
}

QLineEdit* TFLogin::TxtPassword() const
{
    return ui->TxtPassword;
}

void TFLogin::FormCreate()
{
    TFileVersionInfo info;
    info.ReadFileInfo();
    GVersion = info.VersionString(QStringLiteral("FileVersion"));
}

void TFLogin::FormShow()
{
    ui->LblTitle->setText(QStringLiteral("Acceso a PDF Plumark - v") + GVersion);
}

void TFLogin::showEvent(QShowEvent* event)
{
    // Only shows the program asks for refresh the title, not ones the window system sends on its
    // own.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
    QWidget::showEvent(event);
}

void TFLogin::closeEvent(QCloseEvent* event)
{
    // Ending the program would cut a signing run short: the user says whether to cancel it.
    if (RefuseCloseWhileSigning(event))
        return;
    QWidget::closeEvent(event);
    // Closed is emitted only when the close stands; main ties it to quitting the program.
    if (event->isAccepted())
        Q_EMIT Closed();
}

void TFLogin::CmdAccederClick()
{
    // Opening the main window processes events, which can deliver a second click or Enter that
    // was already waiting; and while a user is logged in, the hidden window logs nobody else in.
    if (m_loggingIn || FPanel)
        return;
    ReentryGuard guard(m_loggingIn);
    TConfigDB db;
    TCryptClass crypt;
    // Both fields are trimmed, so spaces at either end of a password are never part of it.
    const QString userName = Trim(ui->TxtUsername->text());
    const QString password = Trim(ui->TxtPassword->text());

    QString hash;
    QString message;
    // The store's own message is shown as it is, whether the user is unknown or the store failed
    // to open.
    if (!db.GetPasswordHash(userName, hash, message)) {
        Dialogs::ShowMessage(message, kCaption, BoxIcon::Warning);
        ui->TxtUsername->setFocus();
        return;
    }
    if (!crypt.VerifyPassword(hash, password)) {
        Dialogs::ShowMessage(QStringLiteral("Acceso Denegado: Revise su usuario y contraseña."), kCaption,
                             BoxIcon::Error);
        ui->TxtPassword->setFocus();
        return;
    }
    // The globals change only after the password verifies; the main window reads them when it
    // first activates.
    GCodUsuario = db.GetUserId(userName);
    GUserName = userName;
    GUserPassword = password;
    GUserPasswordHash = hash;

    // Once FPanel is set, the check at the top refuses any further login until that window's close
    // clears it.
    FPanel = new TFPanel();
    FPanel->show();
    hide();
    // Cleared after hiding, so a return at logout finds empty fields.
    ui->TxtUsername->clear();
    ui->TxtPassword->clear();
}

void TFLogin::CmdSalirClick()
{
    close();
}

void TFLogin::loginOnEnter(QChar key)
{
    // Enter arrives as a carriage return; any other key, or a blank field, does nothing.
    if (key == QLatin1Char('\r') && !IsBlank(ui->TxtUsername->text()) && !IsBlank(ui->TxtPassword->text()))
        CmdAccederClick();
}

void TFLogin::TxtUsernameKeyPress(QChar& Key)
{
    loginOnEnter(Key);
}

void TFLogin::TxtPasswordKeyPress(QChar& Key)
{
    loginOnEnter(Key);
}

void TFLogin::ShowUsersForm()
{
    // A new users form each time; being application modal, it blocks the other windows while open.
    FUsers = new TFUsers(this);
    hide();
    FUsers->setWindowModality(Qt::ApplicationModal);
    FUsers->show();
}

void TFLogin::setLinkColor(quint32 bgr)
{
    // The number is a BGR value, turned into a colour by BgrColor.
    SetPanelColor(ui->Panel2, BgrColor(bgr));
}

void TFLogin::Image2Click()
{
    ShowUsersForm();
}

void TFLogin::Label1Click()
{
    ShowUsersForm();
}

void TFLogin::Panel2Click()
{
    ShowUsersForm();
}

void TFLogin::Image2MouseDown()
{
    setLinkColor(0xA36743);
}

void TFLogin::Label1MouseDown()
{
    setLinkColor(0xA36743);
}

void TFLogin::Panel2MouseDown()
{
    setLinkColor(0xA36743);
}

// Hover and release give the same colour, so a press that ends over the link shows it as hovered
// again.
void TFLogin::Image2MouseEnter()
{
    setLinkColor(FormColors::ActiveCaption);
}

void TFLogin::Label1MouseEnter()
{
    setLinkColor(FormColors::ActiveCaption);
}

void TFLogin::Panel2MouseEnter()
{
    setLinkColor(FormColors::ActiveCaption);
}

void TFLogin::Image2MouseUp()
{
    setLinkColor(FormColors::ActiveCaption);
}

void TFLogin::Label1MouseUp()
{
    setLinkColor(FormColors::ActiveCaption);
}

void TFLogin::Panel2MouseUp()
{
    setLinkColor(FormColors::ActiveCaption);
}

// Only the panel restores the resting colour; leaving the image or label alone changes nothing.
void TFLogin::Panel2MouseLeave()
{
    setLinkColor(FormColors::TitlePanel);
}
