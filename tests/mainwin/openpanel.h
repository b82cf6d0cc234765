#pragma once
// The main window of a user without a profile, shown and active. Its first activation opens the
// configuration form, which is closed unseen.

#include "mainpanel.h"
#include "modalcloser.h"

#include <QtTest>

inline bool OpenMainWindow()
{
    FPanel = new TFPanel();
    ModalCloser configForm;
    FPanel->show();
    FPanel->activateWindow();
    return QTest::qWaitForWindowActive(FPanel);
}
