#pragma once
// A dialog back end for tests: records every box it is asked to show and answers input boxes,
// questions and file dialogs from queues (the empty text, as a cancel, or No when a queue is
// empty). It installs itself for its lifetime.

#include "dialogs.h"

#include <QList>
#include <QStringList>
#include <functional>

class DialogRecorder : public DialogBackend
{
public:
    DialogRecorder();
    ~DialogRecorder() override;

    QList<MessageBoxRequest> messages;
    QList<InputBoxRequest> inputs;
    QList<QuestionRequest> questions;
    QList<FileDialogRequest> fileDialogs;

    QStringList inputAnswers;    // taken from the front
    QList<bool> questionAnswers; // taken from the front; true for Yes
    QStringList fileAnswers;  // taken from the front
    // Called while a message box is "shown", e.g. to look at the windows at that moment.
    std::function<void(const MessageBoxRequest&)> onMessage;
    // Called while a question is "shown"; a question closed from code meanwhile answers No.
    std::function<void(const QuestionRequest&)> onQuestion;
    int questionsClosed = 0; // closeQuestion calls while a question was open

    void showMessage(const MessageBoxRequest& request) override;
    QString inputText(const InputBoxRequest& request) override;
    bool question(const QuestionRequest& request) override;
    void closeQuestion() override;
    QString fileName(const FileDialogRequest& request) override;

    void clear();

private:
    DialogBackend* m_previous;
    bool m_questionOpen = false;
    bool m_questionClosed = false;
};
