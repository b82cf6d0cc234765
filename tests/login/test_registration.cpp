// The registration window against the real store: required fields, a registration and a refused
// one, closing, and its RUT field.
#include "application.h"
#include "loginfixture.h"
#include "storetest.h"
#include "strutil.h"
#include "utils.h"

#include <QPushButton>

namespace
{

// The registration window opened from the login window, as its link does.
struct Registration : LoginFixture {
    TFUsers* window;
    QLineEdit* rut;
    QLineEdit* nombres;
    QLineEdit* usuario;
    QLineEdit* clave;

    // The window is opened through the login window's ShowUsersForm and then taken from FUsers, so
    // each test starts from the same modal window; Activate makes it the active window so that
    // focus and key events reach its edits.
    Registration()
    {
        FLogin->ShowUsersForm();
        window = FUsers;
        Activate(window);
        rut = field("TxtRut");
        nombres = field("TxtNombres");
        usuario = field("TxtUsuario");
        clave = field("TxtPassword");
    }

    // Looks an edit up by object name; findChild gives null when no child has that name, so a
    // renamed edit makes the test crash on first use instead of failing a compare.
    QLineEdit* field(const char* name) const { return window->findChild<QLineEdit*>(QLatin1String(name)); }
    // Clicks the create button found by object name, which runs the same handler as a mouse click.
    void create() const { window->findChild<QPushButton*>(QStringLiteral("CmdCrearUsuario"))->click(); }

    // Types the RUT and leaves the field, as a user does.
    void typeRut(const QString& typed) const
    {
        // Focus comes first so that keyClicks go into an edit that holds focus and the Tab can
        // move focus away; the field's exit step runs only when focus leaves it, and that step
        // formats and locks the RUT in registersAndLogsIn.
        rut->setFocus();
        QTest::keyClicks(rut, typed);
        QTest::keyClick(rut, Qt::Key_Tab);
    }

    void fill(const QString& typedRut, const QString& names, const QString& user,
              const QString& password) const
    {
        // The RUT goes in first, by keys, so its exit step has run before the other edits get
        // their text; those are set directly because no key handling on them is under test.
        typeRut(typedRut);
        nombres->setText(names);
        usuario->setText(user);
        clave->setText(password);
    }

    // Gives the names of the edits whose background is the Required colour, in the order RUT,
    // names, user, password, which is the order the expected lists in requiredFields_data use.
    QStringList painted() const
    {
        QStringList names;
        for (QLineEdit* e : {rut, nombres, usuario, clave})
            if (FieldColor(e) == BgrColor(FormColors::Required))
                names << e->objectName();
        return names;
    }
};

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensOverTheHiddenLogin()
    {
        Registration r;
        QVERIFY(r.window->isVisible());
        QVERIFY(r.window->isModal());
        QVERIFY(!FLogin->isVisible());
        QCOMPARE(r.window->windowTitle(), QStringLiteral("Gestión de Usuarios"));
        QCOMPARE(r.window->focusWidget(), r.rut);
        // Before any attempt the password edit has the normal field colour, so any Required colour
        // seen later comes from the create click.
        QCOMPARE(FieldColor(r.clave), BgrColor(FormColors::Field));
    }

    // Each row gives what goes into the four fields and which of them must end up painted; a names
    // field of blanks only counts as empty.
    void requiredFields_data()
    {
        QTest::addColumn<QString>("typedRut");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("painted");
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "" << QStringList{"TxtRut", "TxtNombres", "TxtUsuario", "TxtPassword"};
        QTest::newRow("password missing") << "123456785"
                                          << "Ana"
                                          << "ana"
                                          << "" << QStringList{"TxtPassword"};
        QTest::newRow("blank names") << "123456785"
                                     << "   "
                                     << "ana"
                                     << "x" << QStringList{"TxtNombres"};
    }
    void requiredFields()
    {
        QFETCH(QString, typedRut);
        QFETCH(QString, names);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, painted);
        Registration r;
        r.fill(typedRut, names, user, password);
        r.create();

        // A refused create shows one warning box, stores nothing, keeps the window open and leaves
        // the typed text as it was, blanks included.
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Complete los campos obligatorios."));
        QCOMPARE(r.dialogs.messages[0].caption, QStringLiteral("DIZOVERE"));
        QCOMPARE(r.dialogs.messages[0].icon, BoxIcon::Warning);
        QCOMPARE(r.painted(), painted);
        QCOMPARE(r.nombres->text(), names);
        QCOMPARE(r.clave->text(), password);
        QCOMPARE(Sql(QStringLiteral("SELECT count(*) FROM usuarios;")), QStringLiteral("0"));
        QVERIFY(r.window->isVisible());

        // Typing into a painted field gives it its normal colour back.
        QLineEdit* first = r.field(painted[0].toLatin1().constData());
        first->setFocus();
        QTest::keyClick(first, Qt::Key_1);
        QCOMPARE(FieldColor(first), BgrColor(FormColors::Field));
    }

    // The names, user and password are padded with blanks: the store gets the names trimmed and
    // the user trimmed and lower-cased, while the message shows the user trimmed but in the case
    // it was typed.
    void registersAndLogsIn()
    {
        Registration r;
        r.fill(QStringLiteral("123456785"), QStringLiteral("  Juan Pérez "), QStringLiteral(" JPerez "),
               QStringLiteral(" Clave.123 "));
        // After the Tab the exit step shows 123456785 as 12.345.678-5 and disables the field.
        QCOMPARE(r.rut->text(), QStringLiteral("12.345.678-5"));
        QVERIFY(!r.rut->isEnabled());
        r.create();

        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Usuario: JPerez, creado correctamente."));
        QCOMPARE(r.dialogs.messages[0].icon, BoxIcon::Information);
        // The RUT is stored split into its number, 12345678, and its check digit, 5.
        QCOMPARE(Sql(QStringLiteral("SELECT rut, dv, nombres, usuario FROM usuarios;")),
                 QStringLiteral("12345678|5|Juan Pérez|jperez"));
        // The stored password is checked through VerifyPassword against the trimmed text, not
        // compared as text.
        TCryptClass crypt;
        QVERIFY(crypt.VerifyPassword(Sql(QStringLiteral("SELECT clave FROM usuarios;")),
                                     QStringLiteral("Clave.123")));

        // The window closes once the click is over; the login shows the new name, ready for the
        // password.
        QTRY_VERIFY(!FUsers);
        QVERIFY(FLogin->isVisible());
        QCOMPARE(FLogin->TxtUsername()->text(), QStringLiteral("jperez"));
        QCOMPARE(FLogin->focusWidget(), FLogin->TxtPassword());

        // The login window must be active again for the typed keys to reach its password edit.
        LoginFixture::Activate(FLogin);
        QTest::keyClicks(FLogin->TxtPassword(), QStringLiteral("Clave.123"));
        QTest::keyClick(FLogin->TxtPassword(), Qt::Key_Return);
        QVERIFY(FPanel);
        QCOMPARE(GUserName, QStringLiteral("jperez"));
        // The count is still one, so logging in with the new user raised no box.
        QCOMPARE(r.dialogs.messages.size(), 1);
    }

    void refusedByTheStore()
    {
        Registration r;
        // A user ana already exists; registering ANA collides with it because the user name is
        // lower-cased before it is stored.
        QVERIFY(LoginFixture::AddUser(QStringLiteral("ana"), QStringLiteral("x")) > 0);
        r.fill(QStringLiteral("10000013k"), QStringLiteral("Otra Ana"), QStringLiteral("ANA"),
               QStringLiteral("y"));
        QCOMPARE(r.rut->text(), QStringLiteral("10.000.013-k"));
        r.create();

        QCOMPARE(r.dialogs.messages.size(), 1);
        // Only the prefix is fixed; the rest of the text comes from the store's error.
        QVERIFY(r.dialogs.messages[0].text.startsWith(QStringLiteral("Ha ocurrido un error: ")));
        QCOMPARE(r.dialogs.messages[0].icon, BoxIcon::Error);
        QCOMPARE(Sql(QStringLiteral("SELECT count(*) FROM usuarios;")), QStringLiteral("1"));
        QCoreApplication::processEvents(); // a close would have been posted
        // FUsers is still set after events are processed, so a refusal does not close the window.
        QVERIFY(FUsers);
        QVERIFY(r.window->isVisible());
        // After a refusal every field is emptied, the RUT is unlocked and focused again, and the
        // login username stays empty.
        for (QLineEdit* e : {r.rut, r.nombres, r.usuario, r.clave})
            QCOMPARE(e->text(), QString());
        QVERIFY(r.rut->isEnabled());
        QCOMPARE(r.window->focusWidget(), r.rut);
        QCOMPARE(FLogin->TxtUsername()->text(), QString());
    }

    // When the window closes, focus in the login goes to the password only if the username already
    // holds text.
    void closeBox_data()
    {
        QTest::addColumn<QString>("loginUser");
        QTest::addColumn<bool>("passwordFocused");
        QTest::newRow("login holds a name") << "ana" << true;
        QTest::newRow("login empty") << "" << false;
    }
    void closeBox()
    {
        QFETCH(QString, loginUser);
        QFETCH(bool, passwordFocused);
        Registration r;
        FLogin->TxtUsername()->setText(loginUser);
        FLogin->TxtUsername()->setFocus();
        // close() follows the same path as the window's close box.
        r.window->close();
        QVERIFY(FLogin->isVisible());
        QCOMPARE(FLogin->focusWidget() == FLogin->TxtPassword(), passwordFocused);
        // FUsers is cleared only after events run, hence the waiting check.
        QTRY_VERIFY(!FUsers);
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    // Enter in an edit presses no button, Enter on the focused button presses it; Escape closes
    // like the close box.
    void keys()
    {
        Registration r;
        // Return in the names, user and password edits must not press create, so no box appears
        // and the window stays.
        for (QLineEdit* e : {r.nombres, r.usuario, r.clave})
            QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(r.dialogs.messages.isEmpty());
        QVERIFY(r.window->isVisible());
        auto* create = r.window->findChild<QPushButton*>(QStringLiteral("CmdCrearUsuario"));
        create->setFocus();
        // Return on the focused create button presses it; with every field empty that gives the
        // required-fields warning.
        QTest::keyClick(create, Qt::Key_Return);
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Complete los campos obligatorios."));
        r.rut->setFocus();
        // Escape in the RUT field closes the window the same way as closeBox does.
        QTest::keyClick(r.rut, Qt::Key_Escape);
        QVERIFY(FLogin->isVisible());
        QTRY_VERIFY(!FUsers);
    }

    // Return in the RUT field runs its check: a valid RUT is formatted and focus moves to names, a
    // wrong check digit empties the field, shows one box and keeps focus, and an empty field keeps
    // focus with no box.
    void rutEnter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("boxes");
        QTest::newRow("valid") << "123456785"
                               << "12.345.678-5"
                               << "TxtNombres" << 0;
        QTest::newRow("invalid") << "123456784"
                                 << ""
                                 << "TxtRut" << 1;
        QTest::newRow("empty") << ""
                               << ""
                               << "TxtRut" << 0;
    }
    void rutEnter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, focus);
        QFETCH(int, boxes);
        Registration r;
        QTest::keyClicks(r.rut, typed);
        QTest::keyClick(r.rut, Qt::Key_Return);
        QCOMPARE(r.rut->text(), shown);
        QCOMPARE(r.window->focusWidget()->objectName(), focus);
        QCOMPARE(r.dialogs.messages.size(), boxes);
        if (boxes)
            QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("El RUN ingresado es inválido."));
    }
};

int main(int argc, char* argv[])
{
    // The program's own application object is built here instead of using QTEST_MAIN, so the tests
    // run with the same application setup as the program.
    PlumarkApplication app(argc, argv);
    TestRegistration test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_registration.moc"
