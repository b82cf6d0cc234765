#pragma once
// The main window as a login opens it, for the user "ana" with no profile yet.

#include "globalvars.h"
#include "mainpanel.h"
#include "modalcloser.h"

#include <QtTest>

// Shows the main window and waits until it is active. Its first activation opens the
// configuration form for lack of a profile; that form is closed unseen.
inline bool OpenMainWindow()
{
    GVersion = QStringLiteral("1.0.0.4");
    GCodUsuario = 0;
    GUserName = QStringLiteral("ana");
    FPanel = new TFPanel();
    ModalCloser configForm;
    FPanel->show();
    FPanel->activateWindow();
    return QTest::qWaitForWindowActive(FPanel);
}
