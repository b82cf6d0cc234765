/*
 * Forwards each dialog call to the one installed back end, held in a file-level pointer that
 * SetBackend swaps. With none installed, messages and closes are dropped, input and file dialogs
 * give the empty text, and questions answer false.
 */
#include "dialogs.h"

namespace {
DialogBackend* g_backend = nullptr;
}

namespace Dialogs {

// The returned back end can be passed back here later to reinstall it.
DialogBackend* SetBackend(DialogBackend* backend)
{
    DialogBackend* previous = g_backend;
    g_backend = backend;
    return previous;
}

void ShowMessage(const QString& text, const QString& caption, BoxIcon icon)
{
    if (g_backend)
        g_backend->showMessage({text, caption, icon});
}

QString InputText(const QString& title, const QString& prompt, const QString& defaultText, bool masked)
{
    return g_backend ? g_backend->inputText({title, prompt, defaultText, masked}) : QString();
}

bool Question(const QString& text, const QString& caption)
{
    // Without a back end the && answers No, the same as a closed box.
    return g_backend && g_backend->question({text, caption});
}

void CloseQuestion()
{
    if (g_backend)
        g_backend->closeQuestion();
}

QString OpenFileName(const QString& title, const QString& filter, const QString& directory)
{
    return g_backend ? g_backend->fileName({title, filter, directory, false}) : QString();
}

QString SaveFileName(const QString& title, const QString& filter, const QString& directory)
{
    return g_backend ? g_backend->fileName({title, filter, directory, true}) : QString();
}

} // namespace Dialogs
