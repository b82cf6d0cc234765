#include "handlers.h"

#include "dialogs.h"

void ShowUnexpectedError(const QString& message) noexcept
{
    try {
        Dialogs::ShowMessage(message, QStringLiteral("PDF Plumark"), BoxIcon::Error);
    } catch (...) {
        // Nothing is left to tell the user with; the handler has ended either way.
    }
}
