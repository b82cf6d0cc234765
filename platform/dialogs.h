#pragma once
// Every message box, input box and file dialog of the program goes through here, so that code
// without widgets (the store) can show a box, and tests can answer boxes and read what they said.
// The program installs the widget back end at start (gui/widgetdialogs.h); without one, boxes are
// recorded nowhere and input boxes answer as if cancelled.

#include <QString>

enum class BoxIcon { Error, Warning, Information };

struct MessageBoxRequest {
    QString text;
    QString caption;
    BoxIcon icon;
};

struct InputBoxRequest {
    QString title;
    QString prompt;
    QString defaultText;
    bool masked; // password echo
};

struct QuestionRequest {
    QString text;
    QString caption;
};

struct FileDialogRequest {
    QString title;
    QString filter; // Qt form: "Archivos PDF (*.pdf)"
    QString directory;
    bool save;
};

class DialogBackend
{
public:
    virtual ~DialogBackend() = default;
    virtual void showMessage(const MessageBoxRequest& request) = 0;
    // The text typed, or the empty text when cancelled.
    virtual QString inputText(const InputBoxRequest& request) = 0;
    // True for Yes, false for No or a box closed without an answer.
    virtual bool question(const QuestionRequest& request) = 0;
    // Closes the question box open, if any, as if answered No. A back end that shows no real
    // box has none to close.
    virtual void closeQuestion() {}
    // The chosen path, or the empty text when cancelled.
    virtual QString fileName(const FileDialogRequest& request) = 0;
};

namespace Dialogs {

// Installs the back end (not owned); nullptr removes it. Returns the previous one.
DialogBackend* SetBackend(DialogBackend* backend);

// Modal box with one OK button; the caption is its window title.
void ShowMessage(const QString& text, const QString& caption, BoxIcon icon);

// Modal input box with OK and Cancel; Cancel gives the empty text.
QString InputText(const QString& title, const QString& prompt, const QString& defaultText = QString(),
                  bool masked = false);

// Modal box with Yes and No, No the default; true only for Yes.
bool Question(const QString& text, const QString& caption);

// Closes the question box open (a handler run while it waits for its answer decides that the
// question is moot): it answers No.
void CloseQuestion();

QString OpenFileName(const QString& title, const QString& filter, const QString& directory = QString());
QString SaveFileName(const QString& title, const QString& filter, const QString& directory = QString());

} // namespace Dialogs
