#pragma once
// The message of the exception being handled, whatever its type: for the places that must turn
// any failure into a text for the user or a log.

#include "errors.h"

#include <QString>
#include <exception>

// Call only inside a catch block. An exception that carries no text gives the empty text.
inline QString CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const PlumarkError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}
