// The login window against the real store: its refusals, a login, Enter in its edits, its title,
// the registration link, and the application's box for errors that a handler does not catch.
#include "application.h"
#include "loginfixture.h"
#include "utils.h"
#include "versioninfo.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace
{

// Looks the edit up in the global login window. It is valid only while a LoginFixture exists,
// since the fixture creates and deletes FLogin.
QLineEdit* user()
{
    return FLogin->TxtUsername();
}

QLineEdit* password()
{
    return FLogin->TxtPassword();
}

// findChild gives null for an unknown name, so a misspelt name fails as a crash in the caller.
QPushButton* button(const char* name)
{
    return FLogin->findChild<QPushButton*>(QLatin1String(name));
}

QWidget* child(const char* name)
{
    return FLogin->findChild<QWidget*>(QLatin1String(name));
}

// Key by key, as a user types; QTest's own typing knows no accented capitals.
void typeInto(QLineEdit* edit, const QString& text)
{
    // Clears first, so each call replaces the text rather than appending to it.
    edit->clear();
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// Every main window that exists, shown or not, until its deletion.
QList<TFPanel*> mainWindows()
{
    // Counts windows by type, hidden ones included, so a second main window created by a double
    // press is found even if never shown.
    QList<TFPanel*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<TFPanel*>(w))
            found << panel;
    return found;
}

// Deletes what a faulty login left beside the one main window the fixture deletes.
struct ExtraMainWindows {
    // Declared after the fixture in a test, so it is destroyed first, while FPanel still names the
    // window the fixture will delete.
    ~ExtraMainWindows()
    {
        for (TFPanel* panel : mainWindows())
            if (panel != FPanel)
                delete panel;
    }
};

// Two presses that are both waiting before the first is handled, as a quick double click or a
// double Enter leaves them.
void queueTwoPresses(const QString& how)
{
    // Nothing is handled here: both presses wait until the event loop runs, which is how a fast
    // double press reaches the window.
    for (int i = 0; i < 2; ++i) {
        if (how == QLatin1String("click"))
            QMetaObject::invokeMethod(button("CmdAcceder"), &QPushButton::click, Qt::QueuedConnection);
        else
            QCoreApplication::postEvent(password(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return,
                                                                  Qt::NoModifier, QStringLiteral("\r")));
    }
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titleCarriesTheVersion()
    {
        LoginFixture f;
        TFileVersionInfo info;
        // The version read from the file's version information must be non-empty and equal to
        // GVersion.
        QVERIFY(info.ReadFileInfo());
        QVERIFY(!info.VersionString(QStringLiteral("FileVersion")).isEmpty());
        QCOMPARE(GVersion, info.VersionString(QStringLiteral("FileVersion")));
        auto* title = FLogin->findChild<QLabel*>(QStringLiteral("LblTitle"));
        QCOMPARE(title->text(), QStringLiteral("Acceso a PDF Plumark - v") + GVersion);
        // Every show sets it again.
        FLogin->hide();
        // Changed while hidden: the new title after show proves the title is rebuilt on every
        // show.
        GVersion = QStringLiteral("9.9");
        FLogin->show();
        QCOMPARE(title->text(), QStringLiteral("Acceso a PDF Plumark - v9.9"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("focus");
        const QString noUser = QStringLiteral("El usuario indicado no existe en la base de datos.");
        const QString denied = QStringLiteral("Acceso Denegado: Revise su usuario y contraseña.");
        // An unknown user gives a warning and puts the focus on the user name.
        QTest::newRow("unknown user") << "pedro"
                                      << "Clave.123" << noUser << int(BoxIcon::Warning) << "TxtUsername";
        // Empty edits are treated as an unknown user.
        QTest::newRow("empty edits") << ""
                                     << "" << noUser << int(BoxIcon::Warning) << "TxtUsername";
        // The password is compared with its case: "clave.123" does not match "Clave.123".
        QTest::newRow("wrong password") << "ana"
                                        << "clave.123" << denied << int(BoxIcon::Error) << "TxtPassword";
        // A blank inside the password is kept and makes it wrong, unlike blanks at its ends.
        QTest::newRow("password with inner blank")
            << "ana"
            << "Clave. 123" << denied << int(BoxIcon::Error) << "TxtPassword";
    }
    void refusals()
    {
        QFETCH(QString, typedUser);
        QFETCH(QString, typedPassword);
        QFETCH(QString, message);
        QFETCH(int, icon);
        QFETCH(QString, focus);
        LoginFixture f;
        QVERIFY(LoginFixture::AddUser(QStringLiteral("ana"), QStringLiteral("Clave.123")) > 0);
        typeInto(user(), typedUser);
        typeInto(password(), typedPassword);
        // Focus is put on a button away from the expected edit, so the focus check proves the
        // refusal moved it there.
        button(focus == QLatin1String("TxtUsername") ? "CmdSalir" : "CmdAcceder")->setFocus();

        button("CmdAcceder")->click();

        // The recorder catches the box, so nothing modal blocks the test.
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, message);
        QCOMPARE(f.dialogs.messages[0].caption, QStringLiteral("DIZOVERE"));
        QCOMPARE(int(f.dialogs.messages[0].icon), icon);
        QCOMPARE(FLogin->focusWidget()->objectName(), focus);
        // A refusal leaves both edits as typed and sets none of the session globals.
        QCOMPARE(user()->text(), typedUser);
        QCOMPARE(password()->text(), typedPassword);
        QVERIFY(FLogin->isVisible());
        QVERIFY(!FPanel);
        QCOMPARE(GUserName, QString());
        QCOMPARE(GCodUsuario, 0);
    }

    void login_data()
    {
        QTest::addColumn<QString>("registered");
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("shownUser");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("userPassword");
        QTest::newRow("plain") << "ana"
                               << "ana"
                               << "ana"
                               << "Clave.123"
                               << "ana"
                               << "Clave.123";
        // Blanks around the user name stay in the edit, but the session gets the trimmed name and
        // password.
        QTest::newRow("blanks around both") << "ana"
                                            << "  ana  "
                                            << "  ana  "
                                            << " Clave.123  "
                                            << "ana"
                                            << "Clave.123";
        // The user name edit turns capitals to lower case as they are typed.
        QTest::newRow("capitals typed") << "ana"
                                        << "AnA"
                                        << "ana"
                                        << "Clave.123"
                                        << "ana"
                                        << "Clave.123";
        // The account was stored in capitals, yet the lower-case name logs in and becomes the
        // session's user name; accented capitals such as Ñ and Ú are lowered too.
        QTest::newRow("registered as MUÑOZ") << "MUÑOZ"
                                             << "MUÑOZ"
                                             << "muñoz"
                                             << "Clave.123"
                                             << "muñoz"
                                             << "Clave.123";
        QTest::newRow("registered as Ñandú") << "Ñandú"
                                             << "ÑANDÚ"
                                             << "ñandú"
                                             << "Clave.123"
                                             << "ñandú"
                                             << "Clave.123";
        QTest::newRow("registered as ÁLVARO") << "ÁLVARO"
                                              << "álvaro"
                                              << "álvaro"
                                              << "Clave.123"
                                              << "álvaro"
                                              << "Clave.123";
        QTest::newRow("registered with capitals") << "JPerez"
                                                  << "JPerez"
                                                  << "jperez"
                                                  << "Clave.123"
                                                  << "jperez"
                                                  << "Clave.123";
    }
    void login()
    {
        QFETCH(QString, registered);
        QFETCH(QString, typedUser);
        QFETCH(QString, shownUser);
        QFETCH(QString, typedPassword);
        QFETCH(QString, userName);
        QFETCH(QString, userPassword);
        LoginFixture f;
        // A second account exists, so the login must find the right one; GCodUsuario is compared
        // with its id.
        QVERIFY(LoginFixture::AddUser(QStringLiteral("otro"), QStringLiteral("x")) > 0);
        const int id = LoginFixture::AddUser(registered, userPassword);
        QVERIFY(id > 0);
        typeInto(user(), typedUser);
        typeInto(password(), typedPassword);
        QCOMPARE(user()->text(), shownUser);
        QCOMPARE(password()->text(), typedPassword);

        button("CmdAcceder")->click();

        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(GCodUsuario, id);
        QCOMPARE(GUserName, userName);
        QCOMPARE(GUserPassword, userPassword);
        QVERIFY(FPanel);
        QVERIFY(FPanel->isVisible());
        QVERIFY(!FLogin->isVisible());
        // After a login both edits are emptied.
        QCOMPARE(user()->text(), QString());
        QCOMPARE(password()->text(), QString());
    }

    void enter_data()
    {
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("pressedIn");
        QTest::addColumn<bool>("loggedIn");
        // Enter in an edit logs in only when both edits hold text; a password of blanks counts as
        // empty. In either case no box is shown.
        QTest::newRow("blank password, in user name") << "ana"
                                                      << "   "
                                                      << "TxtUsername" << false;
        QTest::newRow("empty user name, in password") << ""
                                                      << "Clave.123"
                                                      << "TxtPassword" << false;
        QTest::newRow("both filled, in user name") << "ana"
                                                   << "Clave.123"
                                                   << "TxtUsername" << true;
        QTest::newRow("both filled, in password") << "ana"
                                                  << "Clave.123"
                                                  << "TxtPassword" << true;
    }
    void enter()
    {
        QFETCH(QString, typedUser);
        QFETCH(QString, typedPassword);
        QFETCH(QString, pressedIn);
        QFETCH(bool, loggedIn);
        LoginFixture f;
        QVERIFY(LoginFixture::AddUser(QStringLiteral("ana"), QStringLiteral("Clave.123")) > 0);
        typeInto(user(), typedUser);
        typeInto(password(), typedPassword);
        QTest::keyClick(pressedIn == QLatin1String("TxtUsername") ? user() : password(), Qt::Key_Return);

        QVERIFY(f.dialogs.messages.isEmpty());
        // FPanel is the session's main window: set only by a successful login.
        QCOMPARE(FPanel != nullptr, loggedIn);
        QCOMPARE(FLogin->isVisible(), !loggedIn);
        if (!loggedIn)
            QCOMPARE(password()->text(), typedPassword);
    }

    // However fast the user presses, one login opens one main window: the second press arrives
    // while the first is still opening it, and any press after that finds a user logged in.
    // Logging out and in again, in any order, never reaches the lists of a window already gone.
    void oneMainWindowPerLogin_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("double click") << "click";
        QTest::newRow("double Enter") << "enter";
    }
    void oneMainWindowPerLogin()
    {
        QFETCH(QString, how);
        LoginFixture f;
        // Declared after the fixture, so a stray second window is deleted before the fixture runs.
        ExtraMainWindows extra;
        // The configuration form that a user without a profile gets is closed as it opens.
        ModalCloser configForm;
        QVERIFY(LoginFixture::AddUser(QStringLiteral("ana"), QStringLiteral("Clave.123")) > 0);
        // Two rounds show that logging in again after a logout works the same way.
        for (int round = 0; round < 2; ++round) {
            typeInto(user(), QStringLiteral("ana"));
            typeInto(password(), QStringLiteral("Clave.123"));
            queueTwoPresses(how);
            // QTRY_VERIFY runs the event loop, which handles both queued presses.
            QTRY_VERIFY(FPanel);
            // Lets any press still waiting run before the windows are counted.
            QCoreApplication::processEvents();
            QCOMPARE(mainWindows().size(), 1);
            QVERIFY(FPanel->isVisible());
            QVERIFY(!FLogin->isVisible());
            // The two session lists exist only while a main window is open.
            QVERIFY(GSignerArgs && GLocalConfig);

            // The hidden login window, filled again and pressed, logs nobody in.
            user()->setText(QStringLiteral("ana"));
            password()->setText(QStringLiteral("Clave.123"));
            queueTwoPresses(how);
            QCoreApplication::processEvents();
            QCOMPARE(mainWindows().size(), 1);
            QVERIFY(!FLogin->isVisible());
            user()->clear();
            password()->clear();

            // Logout: the login window is back and the lists are gone with the window.
            QPointer<TFPanel> panel = FPanel;
            // Closing is logout. FPanel is cleared and the lists are freed at once, not only when
            // the window is finally deleted.
            panel->close();
            QCOMPARE(FPanel, nullptr);
            QVERIFY(FLogin->isVisible());
            QVERIFY(!GSignerArgs && !GLocalConfig);
            // The window itself goes later, through deferred deletion; the QPointer turns null
            // then.
            QTRY_VERIFY(panel.isNull());
            QVERIFY(!GSignerArgs && !GLocalConfig);
        }
        // Only each window's own warning that the user has no profile yet.
        QCOMPARE(f.dialogs.messages.size(), 2);
        for (const MessageBoxRequest& box : f.dialogs.messages)
            QVERIFY2(box.text.startsWith(QLatin1String("No existe un perfil")), qPrintable(box.text));
    }

    // A press anywhere on the link darkens it, a release or the pointer entering lights it, and
    // only leaving the panel itself puts back its resting colour. A click opens the registration.
    void registrationLink()
    {
        LoginFixture f;
        QWidget* panel = child("Panel2");
        QWidget* image = child("Image2");
        QWidget* label = child("Label1");
        const QColor resting = BgrColor(FormColors::TitlePanel);
        const QColor lit = BgrColor(FormColors::ActiveCaption);
        // The pressed colour is compared with a fixed value.
        const QColor pressed = BgrColor(0xA36743);
        QCOMPARE(PanelColor(panel), resting);

        QEvent enter(QEvent::Enter);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(image, &enter);
        QCOMPARE(PanelColor(panel), lit);
        QApplication::sendEvent(panel, &leave);
        QCOMPARE(PanelColor(panel), resting);
        QApplication::sendEvent(label, &enter);
        QCOMPARE(PanelColor(panel), lit);
        QApplication::sendEvent(label, &leave);
        QApplication::sendEvent(image, &leave);
        QCOMPARE(PanelColor(panel), lit);

        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 5));
        QCOMPARE(PanelColor(panel), pressed);
        // Released outside the link, so no click happens and no registration opens.
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(300, 5)); // outside: no click
        QCOMPARE(PanelColor(panel), lit);
        QVERIFY(!FUsers);

        QTest::mousePress(image, Qt::LeftButton);
        QCOMPARE(PanelColor(panel), pressed);
        QTest::mouseRelease(image, Qt::LeftButton);
        // The click on the image opens the registration modally and hides the login window;
        // closing it shows the login window again.
        QVERIFY(FUsers);
        QVERIFY(FUsers->isVisible());
        QVERIFY(FUsers->isModal());
        QVERIFY(!FLogin->isVisible());
        FUsers->close();
        QVERIFY(FLogin->isVisible());
        // The registration window is deleted later, after closing, so FUsers turns null only once
        // the event loop has run.
        QTRY_VERIFY(!FUsers);

        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(FUsers);
        FUsers->close();
        QTRY_VERIFY(!FUsers);
        // A click on the panel itself opens the registration too.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(238, 30));
        QVERIFY(FUsers);
    }

    // A keyboard user reaches and presses everything: the link shows when it has the focus and
    // opens the registration with Enter or Space, and Enter presses a focused button.
    void keyboard()
    {
        LoginFixture f;
        QVERIFY(LoginFixture::AddUser(QStringLiteral("ana"), QStringLiteral("Clave.123")) > 0);
        QWidget* panel = child("Panel2");
        // Picture of the link without focus, compared below to show that the focus is drawn.
        const QImage unfocused = panel->grab().toImage();
        button("CmdSalir")->setFocus();
        // Tab from the last button reaches the link.
        QTest::keyClick(button("CmdSalir"), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), panel);
        QVERIFY(panel->grab().toImage() != unfocused);
        // Return, keypad Enter and Space each open the registration.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            panel->setFocus();
            QTest::keyClick(panel, key);
            QVERIFY2(FUsers, QByteArray::number(key));
            FUsers->close();
            QTRY_VERIFY(!FUsers);
        }
        QVERIFY(f.dialogs.messages.isEmpty());

        typeInto(user(), QStringLiteral("ana"));
        typeInto(password(), QStringLiteral("Clave.123"));
        button("CmdAcceder")->setFocus();
        QTest::keyClick(button("CmdAcceder"), Qt::Key_Return);
        QVERIFY(FPanel);
        QVERIFY(!FLogin->isVisible());

        // Closing the main window brings the login window back, so its button can take focus.
        FPanel->close();
        QSignalSpy closed(FLogin, &TFLogin::Closed);
        button("CmdSalir")->setFocus();
        QTest::keyClick(button("CmdSalir"), Qt::Key_Return);
        QCOMPARE(closed.count(), 1);
    }

    void tabOrder()
    {
        LoginFixture f;
        user()->setFocus();
        QStringList order;
        // Walks the focus chain from the user name, keeping only widgets that take Tab. The sixth
        // entry wrapping back to TxtUsername shows that the cycle holds these five widgets.
        for (QWidget* w = user(); order.size() < 6; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                order << w->objectName();
        QCOMPARE(order, QStringList({"TxtUsername", "TxtPassword", "CmdAcceder", "CmdSalir", "Panel2",
                                     "TxtUsername"}));
    }

    void exitClosesTheMainForm()
    {
        LoginFixture f;
        QSignalSpy closed(FLogin, &TFLogin::Closed);
        // Exit emits Closed once and hides the window.
        button("CmdSalir")->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!FLogin->isVisible());
    }

    // An exception that a handler lets out ends that handler and shows its message; the program
    // goes on.
    void uncaughtErrorShownInABox()
    {
        // No login window here, only a recorder for the box.
        DialogRecorder dialogs;
        bool after = false;
        // Both timers fire in order on the next loop pass. The second one running shows the loop
        // goes on after the first one throws.
        QTimer::singleShot(0, qApp, [] { throw PlumarkError(QStringLiteral("Número de página inválido")); });
        QTimer::singleShot(0, qApp, [&after] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Número de página inválido"));
        // The box carries the exception's text with the error icon.
        QCOMPARE(dialogs.messages[0].icon, BoxIcon::Error);
    }
};

// The test needs its own main, so it runs inside PlumarkApplication, whose handling of uncaught
// errors uncaughtErrorShownInABox checks.
int main(int argc, char* argv[])
{
    PlumarkApplication app(argc, argv);
    TestLogin test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_login.moc"
