// The password change window against the real store, reached as a user reaches it (login, the
// main window's menu), and judged by what the next login can do: which password opens, and
// whether the profile's secrets still decrypt.
#include "cambio_clave.h"
#include "loginfixture.h"
#include "namevalue.h"
#include "profile.h"
#include "storetest.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>

namespace
{

const QString kOld = QStringLiteral("Clave.Vieja");
const QString kNew = QStringLiteral("Nueva.Clave");
const QString kCaption = QStringLiteral("DIZOVERE");
// Starts with CR LF so the note sits on its own line under the store's reason; the failure boxes
// read as the reason followed by this text.
const QString kNotChanged = QStringLiteral("\r\nLa contraseña no ha sido cambiada.");
const QString kChanged = QStringLiteral("Contraseña actualizada correctamente.");
const QString kProfileUpdated = QStringLiteral("Perfil actualizado correctamente.");

// Loaded stores the profile before LogIn, StoredAfterLogin only once the session is logged in, and
// NoProfile leaves the account without a perfiles row.
enum Profile { NoProfile, Loaded, StoredAfterLogin };

// The sample profile's secrets, in clear.
QStringList SampleSecrets()
{
    // storeProfile saves SampleProfile(id) while this reads SampleProfile(0), so every comparison
    // with these values relies on the secrets not depending on the account number.
    const QStringList p = SampleProfile(0);
    return {NvGet(p, QStringLiteral("apitokenkey")), NvGet(p, QStringLiteral("secretkey")),
            NvGet(p, QStringLiteral("apiurl"))};
}

QStringList LoadedSecrets()
{
    // Same order as SampleSecrets, so after a login the two lists compare directly.
    return {GApiTokenKey, GSecretKey, GApiUrl};
}

// The stored secrets decrypted with the password; a marker for each that does not decrypt.
QStringList StoredSecrets(const QString& password)
{
    TCryptClass crypt;
    QStringList clear;
    // Sql joins a row's columns with '|' and rows with newlines, so this yields the three secrets
    // only while perfiles holds a single row; changes checks that count.
    for (const QString& text :
         Sql(QStringLiteral("SELECT apitokenkey, secretkey, apiurl FROM perfiles;")).split('|')) {
        try {
            // A secret that fails is kept as a marker instead of ending the test, so the list
            // comparison shows which secret no longer opens with the password.
            clear << crypt.Decrypt(text, password);
        } catch (const CryptError&) {
            clear << QStringLiteral("<no descifra>");
        }
    }
    return clear;
}

QString StoredHash()
{
    return Sql(QStringLiteral("SELECT clave FROM usuarios;"));
}

bool StoredHashOpensWith(const QString& password)
{
    // Checks a password against the stored hash directly, without a login and its boxes.
    return TCryptClass().VerifyPassword(StoredHash(), password);
}

// The user logged in as "ana" with the main window up and the password change window opened
// from its menu.
struct ChangeFixture : LoginFixture {
    int id = 0;
    // A guarded pointer that turns null once the window is deleted, which is how the tests see
    // that it closed.
    QPointer<TFClave> window;

    explicit ChangeFixture(Profile profile = NoProfile)
    {
        id = AddUser(QStringLiteral("ana"), kOld);
        if (profile == Loaded)
            storeProfile();
        LogIn(QStringLiteral("ana"), kOld);
        if (profile == StoredAfterLogin)
            storeProfile();
        // Drops the boxes of storeProfile and of the login, so checkBoxes sees only what the
        // change window shows.
        dialogs.clear();
        FPanel->findChild<QAction*>(QStringLiteral("MenuItem2"))->trigger();
        window = FClave;
        Activate(window);
    }

    // As the configuration form saves it, under the old password.
    void storeProfile() const
    {
        // SaveUserProfile reads these globals: the account, the password the secrets are encrypted
        // under, and the hash compared with the stored one, taken from the store so the save is
        // not refused as stale.
        GCodUsuario = id;
        GUserPassword = kOld;
        GUserPasswordHash = StoredHash();
        SaveUserProfile(SampleProfile(id));
    }

    void logOut()
    {
        if (window)
            window->close();
        FPanel->close();
        // Waits until FPanel is cleared, so the next LogIn starts with no main window up.
        QTRY_VERIFY(!FPanel);
        dialogs.clear();
    }

    QLineEdit* edit(const char* name) const { return window->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const
    {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }

    void type(const QString& current, const QString& newPassword, const QString& confirmation) const
    {
        edit("TxtClaveActual")->setText(current);
        edit("TxtNuevaClave")->setText(newPassword);
        edit("TxtConfirmar")->setText(confirmation);
    }
    void change() const { button("CmdChPass")->click(); }

    void checkBoxes(const QStringList& texts, BoxIcon icon) const
    {
        QStringList shown;
        for (const MessageBoxRequest& m : dialogs.messages) {
            shown << m.text;
            QCOMPARE(m.caption, kCaption);
            QCOMPARE(m.icon, icon);
        }
        QCOMPARE(shown, texts);
    }
};

} // namespace

class TestCambioClave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void form()
    {
        ChangeFixture f;
        QVERIFY(f.window && f.window->isVisible());
        QCOMPARE(f.window->windowModality(), Qt::ApplicationModal);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Cambio de Clave de Acceso"));
        QLineEdit* user = f.edit("TxtUsuario");
        QCOMPARE(user->text(), QStringLiteral("ana"));
        QVERIFY(!user->isEnabled());
        QVERIFY(user->isReadOnly());

        // Focus starts in the current password; Tab runs through the edits, then the buttons.
        QTRY_COMPARE(QApplication::focusWidget(), f.edit("TxtClaveActual"));
        QStringList order;
        // Six Tab presses visit the five controls and come back to the first, proving the order
        // wraps.
        for (int i = 0; i < 6; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, QStringList({"TxtClaveActual", "TxtNuevaClave", "TxtConfirmar", "CmdCancel",
                                     "CmdChPass", "TxtClaveActual"}));

        for (const char* name : {"TxtClaveActual", "TxtNuevaClave", "TxtConfirmar"}) {
            QLineEdit* e = f.edit(name);
            QCOMPARE(e->echoMode(), QLineEdit::Password);
            e->setFocus();
            QTest::keyClicks(e, QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxY"));
            // 25 letters typed, 20 kept: each edit takes at most 20 characters.
            QCOMPARE(e->text(), QStringLiteral("AbCdEfGhIjKlMnOpQrSt"));
        }
    }

    void closesWithoutChange_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancelar") << "CmdCancel";
        QTest::newRow("Escape") << "Escape";
        // The empty text selects the title-bar close, through window->close().
        QTest::newRow("close box") << "";
    }
    void closesWithoutChange()
    {
        QFETCH(QString, how);
        ChangeFixture f(Loaded);
        const QString hash = StoredHash();
        f.type(kOld, kNew, kNew);
        if (how == QLatin1String("CmdCancel"))
            f.button("CmdCancel")->click();
        else if (how == QLatin1String("Escape"))
            QTest::keyClick(f.edit("TxtNuevaClave"), Qt::Key_Escape);
        else
            f.window->close();
        QTRY_VERIFY(f.window.isNull());
        // The global form pointer is cleared as well, not only the guarded copy.
        QCOMPARE(FClave, nullptr);
        QCOMPARE(f.dialogs.messages.size(), 0);
        QCOMPARE(StoredHash(), hash);
        QCOMPARE(GUserPassword, kOld);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        const QString mismatch = QStringLiteral("La nueva clave no coincide.");
        const QString noUser = QStringLiteral("El usuario indicado no existe en la base de datos.");
        const QString denied = QStringLiteral("Acceso Denegado: La clave actual es incorrecta.");
        const int warning = int(BoxIcon::Warning);
        const int error = int(BoxIcon::Error);
        // Confirmation is compared exactly and with letter case: one letter short or lower case is
        // refused.
        QTest::newRow("confirmation differs") << "ana" << kOld << kNew << "Nueva.Clav" << mismatch << warning;
        QTest::newRow("confirmation differs in case")
            << "ana" << kOld << kNew << "nueva.clave" << mismatch << warning;
        // Wrong user and wrong current password still give the mismatch warning, so the
        // confirmation is checked before the account.
        QTest::newRow("mismatch before the current password") << "pedro"
                                                              << "mala"
                                                              << "a"
                                                              << "b" << mismatch << warning;
        QTest::newRow("user gone from the store") << "pedro"
                                                  << "mala" << kNew << kNew << noUser << error;
        QTest::newRow("wrong current password") << "ana"
                                                << "Clave.Nueva" << kNew << kNew << denied << error;
        // The current password is also compared with letter case.
        QTest::newRow("current differs in case") << "ana"
                                                 << "clave.vieja" << kNew << kNew << denied << error;
    }
    void refusals()
    {
        QFETCH(QString, userName);
        QFETCH(QString, current);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        QFETCH(int, icon);
        ChangeFixture f(Loaded);
        const QString hash = StoredHash();
        // The pedro rows rely on the change looking up the account named by GUserName, not the
        // name shown in the window.
        GUserName = userName;
        f.type(current, newPassword, confirmation);
        f.change();

        f.checkBoxes({message}, BoxIcon(icon));
        // On refusal the window stays open with the typed texts, and hash, session password and
        // stored secrets are untouched.
        QVERIFY(f.window && f.window->isVisible());
        QCOMPARE(f.edit("TxtClaveActual")->text(), current);
        QCOMPARE(f.edit("TxtConfirmar")->text(), confirmation);
        QCOMPARE(StoredHash(), hash);
        QCOMPARE(GUserPassword, kOld);
        QCOMPARE(StoredSecrets(kOld), SampleSecrets());
    }

    void changes_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("expected");
        // Blanks and tabs around the new password and the confirmation are trimmed: " Nueva.Clave
        // " and "Nueva.Clave\t" both end as kNew.
        QTest::newRow("no profile, blanks around") << int(NoProfile) << kOld << " Nueva.Clave "
                                                   << "Nueva.Clave\t" << kNew;
        // "" and "   " both trim to empty, and the empty password is accepted.
        QTest::newRow("empty new password") << int(NoProfile) << kOld << ""
                                            << "   "
                                            << "";
        // " Clave.Vieja " trims to the current password, and the same password is stored again.
        QTest::newRow("same password again") << int(NoProfile) << " Clave.Vieja " << kOld << kOld << kOld;
        QTest::newRow("loaded profile") << int(Loaded) << kOld << kNew << kNew << kNew;
        QTest::newRow("profile stored after login") << int(StoredAfterLogin) << kOld << kNew << kNew << kNew;
        QTest::newRow("accented password") << int(Loaded) << kOld << "Ñandú azul"
                                           << "Ñandú azul"
                                           << "Ñandú azul";
    }
    void changes()
    {
        QFETCH(int, profile);
        QFETCH(QString, current);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        QFETCH(QString, expected);
        // Braces, because ChangeFixture f(Profile(profile)) would declare a function.
        ChangeFixture f{Profile(profile)};
        const QString hash = StoredHash();
        const QStringList localConfig = *GLocalConfig;
        // Every perfiles column but the key and the three secrets, which the change must not
        // touch.
        const QString otherColumns = QStringLiteral(
            "SELECT cod_usuario, metodo_firma, visible, reason, location, certlevel, sigfield, pkcs11path, "
            "keystorepath, signimage, purpose, entity, open_signed, open_folder, add_qr, qr_url, url_descr "
            "FROM perfiles;");
        const QString kept = Sql(otherColumns);
        // A second click that arrives while the boxes are up finds the change under way.
        bool clickedAgain = false;
        // The flag limits this to one extra click; checkBoxes below then proves that click added
        // no box.
        f.dialogs.onMessage = [&f, &clickedAgain](const MessageBoxRequest&) {
            if (f.window && !clickedAgain) {
                clickedAgain = true;
                f.change();
            }
        };
        f.type(current, newPassword, confirmation);
        f.change();

        QStringList boxes{kChanged};
        // The profile box only appears when a perfiles row exists to re-encrypt.
        if (profile != NoProfile)
            boxes << kProfileUpdated;
        f.checkBoxes(boxes, BoxIcon::Information);
        QCOMPARE(GUserPassword, expected);
        QVERIFY(StoredHash() != hash); // a new salt even for the same password
        QVERIFY(StoredHashOpensWith(expected));
        // The list holds clear secrets, so re-encrypting the stored ones leaves it as it was.
        QCOMPARE(*GLocalConfig, localConfig);
        QTRY_VERIFY(f.window.isNull());
        if (profile != NoProfile) {
            // The stored secrets now open with the new password and give the same clear values,
            // and the row was updated, not duplicated.
            QCOMPARE(StoredSecrets(expected), SampleSecrets());
            QCOMPARE(Sql(QStringLiteral("SELECT count(*) FROM perfiles;")), QStringLiteral("1"));
        }
        QCOMPARE(Sql(otherColumns), kept);
        if (profile == Loaded) {
            // This session saves its profile again, now under the new password.
            f.dialogs.clear();
            // The box shows this save is not refused as stale, so the change left
            // GUserPasswordHash at the new stored hash.
            SaveUserProfile(*GLocalConfig);
            f.checkBoxes({kProfileUpdated}, BoxIcon::Information);
        }

        // The next login: the old password is refused, the new one opens and decrypts the profile.
        f.logOut();
        // Skipped when the password stayed the same, since the old one still opens.
        if (expected != kOld) {
            QVERIFY(!LoginFixture::LogIn(QStringLiteral("ana"), kOld));
            f.checkBoxes({QStringLiteral("Acceso Denegado: Revise su usuario y contraseña.")},
                         BoxIcon::Error);
            f.dialogs.clear();
        }
        QVERIFY(LoginFixture::LogIn(QStringLiteral("ana"), expected));
        if (profile != NoProfile) {
            // No box at login means the profile loaded and every secret decrypted under the new
            // password.
            QCOMPARE(f.dialogs.messages.size(), 0);
            QCOMPARE(LoadedSecrets(), SampleSecrets());
        }
    }

    // Whatever refuses the change, nothing moves, and the password that opened before still opens.
    void failureChangesNothing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("codUsuario");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("profileIntact");
        QTest::addColumn<QString>(
            "current"); // typed as the current password; set by another copy if not kOld
        // The trigger makes the profile update fail, so the hash written in the same change must
        // not stay either.
        QTest::newRow("profile store refuses the write")
            << "CREATE TRIGGER perfil_bloqueado BEFORE UPDATE ON perfiles BEGIN SELECT RAISE(ABORT, 'perfil "
               "bloqueado'); END;"
            << 0 << "Ha ocurrido un error: perfil bloqueado" << true << kOld;
        QTest::newRow("account id without a row")
            << "" << 9999 << "El usuario indicado no existe en la base de datos." << true << kOld;
        // profileIntact is false: the damaged secret also fails at the next login, so that login's
        // boxes and secrets are not checked.
        QTest::newRow("stored secret that does not decrypt")
            << "UPDATE perfiles SET secretkey='AAAAAAAAAAAAAAAAAAAAAA==';" << 0
            << "Ha ocurrido un error: El dato cifrado está incompleto: no contiene texto cifrado." << false
            << kOld;
        // After this session's login; refused even with the password that copy set.
        QTest::newRow("password changed by another copy")
            << "" << 0 << kChangedElsewhere << true << "Otra.Copia";
    }
    void failureChangesNothing()
    {
        QFETCH(QString, damage);
        QFETCH(int, codUsuario);
        QFETCH(QString, reason);
        QFETCH(bool, profileIntact);
        QFETCH(QString, current);
        ChangeFixture f(Loaded);
        if (current != kOld)
            QVERIFY(ChangePasswordElsewhere(f.id, kOld, current));
        if (!damage.isEmpty())
            Sql(damage);
        if (codUsuario)
            GCodUsuario = codUsuario;
        // Taken after the damage, so only the change's own writes could differ.
        const QString stored = Sql(QStringLiteral("SELECT * FROM usuarios; SELECT * FROM perfiles;"));
        f.type(current, kNew, kNew);
        f.change();

        // Each refusal shows the store's reason with the note appended, as an error.
        f.checkBoxes({reason + kNotChanged}, BoxIcon::Error);
        QCOMPARE(Sql(QStringLiteral("SELECT * FROM usuarios; SELECT * FROM perfiles;")), stored);
        QCOMPARE(GUserPassword, kOld);
        QVERIFY(f.window && f.window->isVisible());
        // The typed new password stays in its field.
        QCOMPARE(f.edit("TxtNuevaClave")->text(), kNew);

        // The password stored before still opens, and still decrypts what was stored.
        f.logOut();
        // The new password was never stored, so it is refused; the password that opened before
        // still opens.
        QVERIFY(!LoginFixture::LogIn(QStringLiteral("ana"), kNew));
        f.dialogs.clear();
        QVERIFY(LoginFixture::LogIn(QStringLiteral("ana"), current));
        if (profileIntact) {
            QCOMPARE(f.dialogs.messages.size(), 0);
            QCOMPARE(LoadedSecrets(), SampleSecrets());
        }
    }
};

// A full application object, as the tests drive real windows and focus.
QTEST_MAIN(TestCambioClave)
#include "test_cambio_clave.moc"
