#pragma once
// The dialog back end of the running program: real Qt boxes over the active window.

#include "dialogs.h"

#include <QPointer>

class QMessageBox;

// Installs Qt's own Spanish texts for the rest of the run: the file dialog, and the buttons of
// message and input boxes. False when they are not installed (Debian: qt6-translations-l10n);
// those texts then stay in English.
bool InstallQtSpanish();

class WidgetDialogs : public DialogBackend
{
public:
    void showMessage(const MessageBoxRequest& request) override;
    QString inputText(const InputBoxRequest& request) override;
    bool question(const QuestionRequest& request) override;
    void closeQuestion() override;
    QString fileName(const FileDialogRequest& request) override;

private:
    QPointer<QMessageBox> m_question; // the question box waiting for its answer
};
