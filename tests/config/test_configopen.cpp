// The main window opens the configuration form, modally and over itself: from its tool bar, and
// after the warning when the profile cannot be loaded at its first activation.
#include "configtest.h"

#include "mainpanel.h"
#include "modalcloser.h"
#include "profile.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

using namespace ConfigTest;

class TestConfigOpen : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_fx = std::make_unique<Fixture>();
        QVERIFY(m_fx->install.isValid());
        GVersion = QStringLiteral("1.0.0.4");
    }
    void cleanup()
    {
        delete FPanel;
        m_fx.reset();
    }

    void firstActivation_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("no profile") << false;
        QTest::newRow("profile loaded") << true;
    }
    // The warning comes first, then the form, which shows what is stored; with a profile,
    // nothing opens.
    void firstActivation()
    {
        QFETCH(bool, stored);
        if (stored)
            SaveUserProfile(SampleProfile(kUser));
        m_fx->dialogs.clear();
        QStringList seen;
        ModalCloser form([&](QWidget* window) {
            seen << QString::number(m_fx->dialogs.messages.size()) << window->metaObject()->className()
                 << (window->windowHandle()->transientParent() == FPanel->windowHandle()
                         ? "over the main window"
                         : "elsewhere")
                 << (window->isModal() ? "modal" : "modeless") << Edit("TxtEntrada")->text();
        });
        FPanel = new TFPanel();
        FPanel->show();
        FPanel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FPanel));
        QTRY_COMPARE(form.seen(), stored ? 0 : 1);
        if (!stored) {
            QCOMPARE(m_fx->dialogs.messages.size(), 1);
            QCOMPARE(m_fx->dialogs.messages[0].text,
                     QStringLiteral(
                         "No existe un perfil de configuración para el usuario actual, deberá crear uno."));
            QCOMPARE(seen, QStringList({"1", "TFConfig", "over the main window", "modal", GSourceFile}));
        }
        QTRY_VERIFY(!FConfig);
    }

    // The tool-bar button, once the window is up: a new form each time, filled from the store.
    void toolBarButton()
    {
        SaveUserProfile(SampleProfile(kUser));
        FPanel = new TFPanel();
        FPanel->show();
        FPanel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FPanel));
        m_fx->dialogs.clear();
        auto* toolBar = FPanel->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        QWidget* button = toolBar->widgetForAction(FPanel->findChild<QAction*>(QStringLiteral("TBConfig")));
        QStringList seen;
        ModalCloser form([&](QWidget* window) {
            seen << window->metaObject()->className() << Edit("TxtReason")->text();
            // What this form shows stays with it: the next one starts from the store again.
            Edit("TxtReason")->setText(QStringLiteral("cambiado"));
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(form.seen(), 2);
        QCOMPARE(seen, QStringList({"TFConfig", "Aprobado", "TFConfig", "Aprobado"}));
        QTRY_VERIFY(!FConfig);
        QCOMPARE(m_fx->dialogs.messages.size(), 0);
    }

    // Another copy of the program changed the password after this login: the configuration form
    // and "Firmar" both say so. No form is left open over a profile it could not read, and no
    // run starts. A secret damaged in the store, in a session still current, leaves the form open
    // so that a new save can mend it.
    void passwordChangedElsewhere_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("damaged"); // a damaged secret rather than a password changed
        QTest::addColumn<QString>("message");
        const QString stale =
            QStringLiteral("La clave de acceso de este usuario fue cambiada en otra sesión del programa.\r\n"
                           "Cierre la sesión e ingrese con la clave vigente.");
        const QString damaged =
            QStringLiteral("El dato cifrado está dañado: su largo no es múltiplo de 16 bytes.");
        QTest::newRow("configuration form") << "TBConfig" << false << stale;
        QTest::newRow("Firmar") << "TBSign" << false << stale;
        QTest::newRow("configuration form, damaged secret") << "TBConfig" << true << damaged;
    }
    void passwordChangedElsewhere()
    {
        QFETCH(QString, action);
        QFETCH(bool, damaged);
        QFETCH(QString, message);
        SaveUserProfile(SampleProfile(kUser));
        FPanel = new TFPanel();
        FPanel->show();
        FPanel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FPanel));
        if (damaged)
            Sql(QStringLiteral("UPDATE perfiles SET apitokenkey='AAAAAAAAAAAAAAAAAAAAAAAAAAA=';"));
        else
            QVERIFY(ChangePasswordElsewhere(kUser, kPassword, QStringLiteral("cambiada en otra copia")));
        const QString stored = Sql(QStringLiteral("SELECT * FROM perfiles;"));
        m_fx->dialogs.clear();

        // A form left open is closed here, later than it would close itself, and told apart.
        bool leftOpen = false;
        QTimer::singleShot(1500, FPanel, [&leftOpen] {
            if (FConfig && FConfig->isVisible()) {
                leftOpen = true;
                FConfig->close();
            }
        });
        auto* button = FPanel->findChild<QAction*>(action);
        button->setEnabled(true);
        button->trigger();
        QTRY_VERIFY(!FConfig);
        QCOMPARE(leftOpen, damaged);
        QCOMPARE(m_fx->dialogs.messages.size(), 1);
        QCOMPARE(m_fx->dialogs.messages[0].text, message);
        QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Error);
        QVERIFY(m_fx->dialogs.inputs.isEmpty());
        QVERIFY(!FPanel->SigningInProgress());
        QCOMPARE(Sql(QStringLiteral("SELECT * FROM perfiles;")), stored);
    }

private:
    std::unique_ptr<Fixture> m_fx;
};

QTEST_MAIN(TestConfigOpen)
#include "test_configopen.moc"
