/*
 * Implements a dialog back end that installs itself in place of the current one when constructed
 * and puts the previous one back when destroyed. Each request is appended to its own list. Input,
 * file and question calls take queued answers from the front, and give the empty text or No when
 * the queue is empty. A question may run a hook, and a closeQuestion call during that hook turns
 * the answer into No.
 */
#include "dialogrecorder.h"

#include <utility>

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
    if (onQuestion) {
        // The open flag is saved and restored so that a question asked inside the hook cannot
        // clear the outer question's state.
        const bool wasOpen = std::exchange(m_questionOpen, true);
        m_questionClosed = false;
        onQuestion(request);
        m_questionOpen = wasOpen;
        if (std::exchange(m_questionClosed, false))
            return false;
    }
    return !questionAnswers.isEmpty() && questionAnswers.takeFirst();
}

void DialogRecorder::closeQuestion()
{
    if (!m_questionOpen)
        return;
    ++questionsClosed;
    m_questionClosed = true;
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
    questionsClosed = 0;
}
