#pragma once
// The application object. It stands where the toolkit's default error box stood: an exception
// that an event handler does not catch ends that handler and is shown in an error box, and the
// program goes on.

#include <QApplication>

class PlumarkApplication : public QApplication
{
    Q_OBJECT
public:
    PlumarkApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of an exception that escaped a handler (also used by tests).
    static void ShowException(const QString& message);
};
