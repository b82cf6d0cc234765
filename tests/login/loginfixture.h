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
#include "usuarios.h"

#include <QLineEdit>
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
