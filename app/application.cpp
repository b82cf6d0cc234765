#include "application.h"

#include "dialogs.h"
#include "errors.h"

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
    return false;
}

void PlumarkApplication::ShowException(const QString& message)
{
    Dialogs::ShowMessage(message, QStringLiteral("PDF Plumark"), BoxIcon::Error);
}
