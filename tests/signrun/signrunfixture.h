#pragma once
// What the signing-run tests and benchmark share: an installation folder with an account logged
// in through the login window, a key store made with openssl, documents, the signing profile
// (through the configuration form, or put straight into the store), and the mouse on the page.

#include "configform.h"
#include "heldkey.h"
#include "loginfixture.h"
#include "pageimage.h"
#include "profile.h"
#include "signkit.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>
#include <functional>

// Records what the program asks the desktop to open, in place of opening it.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

// A profile as the configuration form would save it.
struct ProfileChoice {
    QString method = QStringLiteral("stPFX");
    QString keyStore; // a file name in keystore/
    QString pkcs11;   // a file name in conf/
    QString image;    // a file name in firmas/
    QString purpose = QStringLiteral("Desatendido");
    QString reason;
    QString apiTokenKey, secretKey, apiUrl; // the remote service's secrets, stored encrypted
    QString entity;
    bool visible = true;
    bool openSigned = false;
    bool openFolder = false;
};

struct SignRunFixture : LoginFixture {
    OpenedUrls opened;
    // Documents live in a folder whose name holds blanks, an accent, "#" and "%".
    const QString docs = install.path(QStringLiteral("mis documentos #1 %41 ñ"));

    SignRunFixture() { QDir().mkpath(docs); }

    // An account made through the store, logged in.
    bool AddUserAndLogIn()
    {
        return AddUser(QStringLiteral("ana"), QStringLiteral("Clave.123")) > 0 &&
               LogIn(QStringLiteral("ana"), QStringLiteral("Clave.123"));
    }

    // "Configuración" from the tool bar, filled by fill while the form is open, then "Guardar".
    // True when the form saved the profile and closed.
    bool Configure(const std::function<void()>& fill)
    {
        QWidget* button =
            FPanel->findChild<QToolBar*>(QStringLiteral("ToolBar1"))->widgetForAction(Action("TBConfig"));
        bool saved = false;
        ModalCloser form([&](QWidget* window) {
            if (window != FConfig)
                return;
            fill();
            ConfigTest::Click("CmdSave");
            saved = !window->isVisible();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return form.seen() == 1 && saved;
    }

    // For tests about something else: the profile put straight into the store, as the form saves
    // it (the key store and the picture by file name, the booleans written "True" and "False",
    // no "rut" line).
    void StoreProfile(const ProfileChoice& c)
    {
        const auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
        SaveUserProfile({QStringLiteral("cod_usuario=") + QString::number(GCodUsuario),
                         QStringLiteral("metodo_firma=") + c.method,
                         QStringLiteral("visible=") + (c.visible ? QStringLiteral("1") : QStringLiteral("0")),
                         QStringLiteral("reason=") + c.reason,
                         QStringLiteral("location="),
                         QStringLiteral("certlevel=0 - NO CERTIFICADO"),
                         QStringLiteral("sigfield="),
                         QStringLiteral("pkcs11path=") + c.pkcs11,
                         QStringLiteral("keystorepath=") + c.keyStore,
                         QStringLiteral("signimage=") + c.image,
                         QStringLiteral("apitokenkey=") + c.apiTokenKey,
                         QStringLiteral("secretkey=") + c.secretKey,
                         QStringLiteral("apiurl=") + c.apiUrl,
                         QStringLiteral("purpose=") + c.purpose,
                         QStringLiteral("entity=") + c.entity,
                         QStringLiteral("open_signed=") + b(c.openSigned),
                         QStringLiteral("open_folder=") + b(c.openFolder),
                         QStringLiteral("add_qr=False"),
                         QStringLiteral("qr_url="),
                         QStringLiteral("url_descr=")});
    }

    // A password held as if typed at an earlier run, for the key store or token of the profile
    // as stored now.
    bool HoldPassword(const QString& password)
    {
        QString message;
        if (!LoadUserProfile(GCodUsuario, message))
            return false;
        HoldKeyPassword(password);
        return true;
    }

    // A key store at path for a self-signed certificate made by openssl.
    bool MakePfx(const QString& path, const QString& password, const QString& signer)
    {
        const QString dir = install.path(QStringLiteral("identity"));
        signkit::Identity id;
        return QDir().mkpath(dir) && signkit::makeIdentity(dir, signer, id) &&
               signkit::makePfx(id, path, password);
    }

    // Such a key store put straight into keystore/, as the configuration form imports it.
    bool MakeKeyStore(const QString& fileName, const QString& password, const QString& signer)
    {
        return MakePfx(install.path(QStringLiteral("keystore/") + fileName), password, signer);
    }

    // A key store for "Ana Rojas" made on the spot, and a profile that signs with it, invisibly.
    bool UseKeyStore(const QString& password)
    {
        ProfileChoice choice;
        choice.keyStore = QStringLiteral("firmante.pfx");
        choice.visible = false;
        if (!MakeKeyStore(choice.keyStore, password, QStringLiteral("Ana Rojas")))
            return false;
        StoreProfile(choice);
        return true;
    }

    // A document of letter-sized pages in the documents folder.
    QString MakeDocument(const QString& name, int pages)
    {
        const QString path = docs + QLatin1Char('/') + name;
        return signkit::writePdf(path, QVector<signkit::PageSpec>(pages, {QRectF(0, 0, 612, 792), {}, 0}))
                   ? path
                   : QString();
    }

    QAction* Action(const char* name) const { return FPanel->findChild<QAction*>(QLatin1String(name)); }

    // Opens a document through "Cargar PDF" and its file dialog.
    void Load(const QString& path)
    {
        dialogs.fileAnswers << path;
        Action("TBLoad")->trigger();
    }

    // A left-button drag on the page shown.
    void Drag(QPoint from, QPoint to) const
    {
        auto* page = FPanel->findChild<TPageImage*>(QStringLiteral("ImgPageLoader"));
        const auto send = [page](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                                 QPoint at) {
            QMouseEvent event(type, QPointF(at), QPointF(page->mapToGlobal(at)), button, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(page, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    }
};
