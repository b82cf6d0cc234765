#pragma once
// The dialog back end of the running program: real Qt boxes over the active window.

#include "dialogs.h"

class WidgetDialogs : public DialogBackend
{
public:
    void showMessage(const MessageBoxRequest& request) override;
    QString inputText(const InputBoxRequest& request) override;
    QString fileName(const FileDialogRequest& request) override;
};
