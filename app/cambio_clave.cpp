#include "cambio_clave.h"

#include "ui_cambio_clave.h"

#include "config_db.h"
#include "cryptclass.h"
#include "dialogs.h"
#include "globalvars.h"
#include "handlers.h"
#include "strutil.h"
#include "styledbutton.h"
#include "utils.h"

#include <QShowEvent>

TFClave* FClave = nullptr;

namespace
{
const QString kCaption = QStringLiteral("DIZOVERE");
}

TFClave::TFClave(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFClave>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    CenterOnScreen(this);
    StyleButton(ui->CmdChPass, ButtonHovers::Accept);
    StyleButton(ui->CmdCancel, ButtonHovers::Exit);

    connect(ui->CmdChPass, &QPushButton::clicked, this, Guarded(this, &TFClave::CmdChPassClick));
    connect(ui->CmdCancel, &QPushButton::clicked, this, Guarded(this, &TFClave::CmdCancelClick));

    FormCreate();
}

TFClave::~TFClave()
{
    if (FClave == this)
        FClave = nullptr;
}

void TFClave::FormCreate()
{
    // The user-name edit keeps letters in lower case, as the login window does.
    ui->TxtUsuario->setText(GUserName.toLower());
}

void TFClave::FormShow()
{
    ui->TxtClaveActual->setFocus();
}

void TFClave::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

void TFClave::CmdChPassClick()
{
    // The boxes below deliver queued clicks.
    if (m_changing)
        return;
    ReentryGuard guard(m_changing);

    TCryptClass crypt;
    TConfigDB db;
    const QString current = Trim(ui->TxtClaveActual->text());
    const QString newPassword = Trim(ui->TxtNuevaClave->text());
    const QString confirmation = Trim(ui->TxtConfirmar->text());

    if (newPassword != confirmation) {
        Dialogs::ShowMessage(QStringLiteral("La nueva clave no coincide."), kCaption, BoxIcon::Warning);
        return;
    }
    QString hash;
    QString message;
    if (!db.GetPasswordHash(GUserName, hash, message)) {
        Dialogs::ShowMessage(message, kCaption, BoxIcon::Error);
        return;
    }
    if (!crypt.VerifyPassword(hash, current)) {
        Dialogs::ShowMessage(QStringLiteral("Acceso Denegado: La clave actual es incorrecta."), kCaption,
                             BoxIcon::Error);
        return;
    }
    // The stored profile's secrets move from the current password to the new one in the same
    // transaction as the hash: a password changed without them would leave them undecryptable,
    // whether or not the profile was loaded since login.
    const auto reencrypt = [&](const QString& stored) {
        return crypt.Encrypt(crypt.Decrypt(stored, current), newPassword);
    };
    // Nor while another copy of the program has changed the password since this session's login.
    const QString newHash = crypt.HashPassword(newPassword);
    if (!db.ChangePasswordAndSecrets(GCodUsuario, GUserPasswordHash, newHash, reencrypt, message)) {
        Dialogs::ShowMessage(message + QStringLiteral("\r\nLa contraseña no ha sido cambiada."), kCaption,
                             BoxIcon::Error);
        return;
    }
    Dialogs::ShowMessage(message, kCaption, BoxIcon::Information);
    GUserPassword = newPassword;
    GUserPasswordHash = newHash;
    if (!db.FMessage.isEmpty())
        Dialogs::ShowMessage(db.FMessage, kCaption, BoxIcon::Information);
    // A modal window closes once its click handler has finished.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFClave::CmdCancelClick()
{
    close();
}
