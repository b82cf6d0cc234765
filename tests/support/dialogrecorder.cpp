#include "dialogrecorder.h"

DialogRecorder::DialogRecorder() : m_previous(Dialogs::SetBackend(this)) {}

DialogRecorder::~DialogRecorder()
{
    Dialogs::SetBackend(m_previous);
}

void DialogRecorder::showMessage(const MessageBoxRequest& request)
{
    messages.append(request);
    if (onMessage)
        onMessage(request);
}

QString DialogRecorder::inputText(const InputBoxRequest& request)
{
    inputs.append(request);
    return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
}

QString DialogRecorder::fileName(const FileDialogRequest& request)
{
    fileDialogs.append(request);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

void DialogRecorder::clear()
{
    messages.clear();
    inputs.clear();
    fileDialogs.clear();
}
