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

bool DialogRecorder::question(const QuestionRequest& request)
{
    questions.append(request);
    return !questionAnswers.isEmpty() && questionAnswers.takeFirst();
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
    questions.clear();
    fileDialogs.clear();
}
