/*
 * Runs the registration dialog: the RUT field filters keys as they are typed and is formatted and
 * checked when left, each field drops its required colour once it has text, and the create button
 * validates every field, stores the account through TConfigDB with the password hashed, and
 * reports its message. Every close goes through done, which shows the login window again.
 */
#include "usuarios.h"

#include "ui_usuarios.h"

#include "config_db.h"
#include "cryptclass.h"
#include "dialogs.h"
#include "handlers.h"
#include "login.h"
#include "strutil.h"
#include "styledbutton.h"
#include "utils.h"

TFUsers* FUsers = nullptr;

namespace
{
const QString kCaption = QStringLiteral("DIZOVERE");
}

TFUsers::TFUsers(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFUsers>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The designed size becomes fixed, so the dialog cannot be resized.
    setFixedSize(size());
    StyleButton(ui->CmdCrearUsuario, ButtonHovers::Accept);
    if (FLogin)
        CenterControl(FLogin, this);

    connect(ui->CmdCrearUsuario, &QPushButton::clicked, this, Guarded(this, &TFUsers::CmdCrearUsuarioClick));
    auto* rutEvents = new EditEvents(ui->TxtRut);
    connect(rutEvents, &EditEvents::KeyPress, this, Guarded(this, &TFUsers::TxtRutKeyPress));
    connect(rutEvents, &EditEvents::Exit, this, Guarded(this, &TFUsers::TxtRutExit));
    connect(ui->TxtRut, &QLineEdit::textChanged, this, Guarded(this, &TFUsers::TxtRutChange));
    connect(ui->TxtNombres, &QLineEdit::textChanged, this, Guarded(this, &TFUsers::TxtNombresChange));
    connect(ui->TxtUsuario, &QLineEdit::textChanged, this, Guarded(this, &TFUsers::TxtUsuarioChange));
    connect(ui->TxtPassword, &QLineEdit::textChanged, this, Guarded(this, &TFUsers::TxtPasswordChange));
}

TFUsers::~TFUsers()
{
    // Cleared only when it still points here, so a late destruction does not clear a newer window.
    if (FUsers == this)
        FUsers = nullptr;
}

void TFUsers::CmdCrearUsuarioClick()
{
    // No names with OnlyListed false checks every field of the form, colouring each empty one.
    if (!ValidateRequiredControls(this, QStringList(), false)) {
        Dialogs::ShowMessage(QStringLiteral("Complete los campos obligatorios."), kCaption, BoxIcon::Warning);
        return;
    }
    TConfigDB db;
    TCryptClass crypt;
    // Example: "12.345.678-5" is stored as rut=12345678 and dv=5.
    const QStringList rut = SplitWords(ui->TxtRut->text(), QLatin1Char('-'));
    const QString userName = Trim(ui->TxtUsuario->text());
    db.SetValues({QStringLiteral("rut=") + Trim(rut.value(0)).remove(QLatin1Char('.')),
                  QStringLiteral("dv=") + Trim(rut.value(1)),
                  QStringLiteral("nombres=") + Trim(ui->TxtNombres->text()),
                  QStringLiteral("usuario=") + userName,
                  QStringLiteral("clave=") + crypt.HashPassword(Trim(ui->TxtPassword->text()))});
    if (db.CreateUser()) {
        Dialogs::ShowMessage(db.FMessage, kCaption, BoxIcon::Information);
        if (FLogin)
            FLogin->TxtUsername()->setText(userName);
        // A modal window closes once its click handler has finished.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else {
        Dialogs::ShowMessage(db.FMessage, kCaption, BoxIcon::Error);
    }
    // Cleared after a failure too, which re-enables the RUT field its exit step disabled.
    Limpiar();
}

void TFUsers::done(int result)
{
    RunGuarded([this] { FormClose(); });
    QDialog::done(result);
}

void TFUsers::FormClose()
{
    if (!FLogin)
        return;
    FLogin->show();
    FLogin->activateWindow();
    // The password gets the focus only when a user name is filled in, as it is after a
    // registration.
    if (!IsBlank(FLogin->TxtUsername()->text()))
        FLogin->TxtPassword()->setFocus();
}

void TFUsers::Limpiar()
{
    ui->TxtRut->setEnabled(true);
    ui->TxtRut->clear();
    ui->TxtNombres->clear();
    ui->TxtUsuario->clear();
    ui->TxtPassword->clear();
    ui->TxtRut->setFocus();
}

void TFUsers::TxtRutKeyPress(QChar& Key)
{
    // Enter moves on to the names, which runs the RUT's exit step.
    if (Key == QLatin1Char('\r') && !IsBlank(ui->TxtRut->text()))
        ui->TxtNombres->setFocus();
    RutKeyFilter(Key);
}

void TFUsers::TxtRutExit()
{
    RutFieldExit(ui->TxtRut, RutFieldStyle::Formatted);
}

void TFUsers::TxtRutChange(const QString& text)
{
    // Clearing a field does not bring back the required colour; only typed text changes it.
    RestoreFieldColor(ui->TxtRut, text);
}

void TFUsers::TxtNombresChange(const QString& text)
{
    RestoreFieldColor(ui->TxtNombres, text);
}

void TFUsers::TxtUsuarioChange(const QString& text)
{
    RestoreFieldColor(ui->TxtUsuario, text);
}

void TFUsers::TxtPasswordChange(const QString& text)
{
    RestoreFieldColor(ui->TxtPassword, text);
}
