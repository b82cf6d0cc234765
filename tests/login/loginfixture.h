#pragma once
// What the window tests share: a fresh installation folder, a dialog recorder, the login window
// as the program creates it, and accounts put in place through the store.

#include "config_db.h"
#include "cryptclass.h"
#include "dialogrecorder.h"
#include "globalvars.h"
#include "installfixture.h"
#include "login.h"
#include "mainpanel.h"
#include "modalcloser.h"
#include "usuarios.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

struct LoginFixture {
    InstallFixture install;
    DialogRecorder dialogs;

    LoginFixture()
    {
        GCodUsuario = 0;
        GUserName.clear();
        GUserPassword.clear();
        FLogin = new TFLogin();
        FLogin->show();
        Activate(FLogin);
    }

    ~LoginFixture()
    {
        delete FUsers;
        delete FPanel;
        FPanel = nullptr;
        delete FLogin;
        FLogin = nullptr;
    }

    // The login window's button. True when the main window came up and had its first activation;
    // a configuration form that opens there (the user has no profile yet) is closed at once.
    static bool LogIn(const QString& user, const QString& password)
    {
        ModalCloser configForm;
        FLogin->TxtUsername()->setText(user);
        FLogin->TxtPassword()->setText(password);
        FLogin->findChild<QPushButton*>(QStringLiteral("CmdAcceder"))->click();
        if (!FPanel)
            return false;
        Activate(FPanel);
        return QTest::qWaitForWindowActive(FPanel);
    }

    static void Activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }

    static int AddUser(const QString& name, const QString& password)
    {
        TConfigDB db;
        TCryptClass crypt;
        db.SetValues({"rut=12345678", "dv=5", "nombres=Ana Rojas", "usuario=" + name,
                      "clave=" + crypt.HashPassword(password)});
        return db.CreateUser() ? db.FCodUsuario : 0;
    }
};
