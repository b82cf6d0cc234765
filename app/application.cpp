/*
 * Routes every event through notify so that a PlumarkError or std::exception thrown while handling
 * it goes to ShowUnexpectedError instead of propagating.
 */
#include "application.h"

#include "errors.h"
#include "handlers.h"

PlumarkApplication::PlumarkApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool PlumarkApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const PlumarkError& e) {
        ShowException(e.message());
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    }
    // A caught exception reports the event as not handled.
    return false;
}

void PlumarkApplication::ShowException(const QString& message)
{
    ShowUnexpectedError(message);
}
