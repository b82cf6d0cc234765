#pragma once
// What every handler that Qt calls is wrapped in. Qt's libraries are built without unwind
// tables, so an exception must never leave a slot or an event override: it is caught here and
// shown in the same error box the user sees for any failure nobody expected, and the program
// goes on. The application's own catch in notify() stays as the last resort only.
//
//     connect(ui->TBNext, &QAction::triggered, this, Guarded(this, &TFPanel::TBNextClick));
//     void TFPanel::showEvent(QShowEvent* e) { QMainWindow::showEvent(e); RunGuarded([&] { FormShow(); }); }
//
// And for a handler that starts something once (a login, a signing run, an import): anything
// that processes events inside it (a modal box, processEvents, a show that paints) can deliver a
// queued second click, which must find the handler busy and do nothing.
//
//     if (m_busy) return;
//     ReentryGuard guard(m_busy);

#include "exceptiontext.h"

#include <QString>
#include <utility>

// Shows the message of an exception that a handler let out (an error box captioned
// "PDF Plumark"). Never throws.
void ShowUnexpectedError(const QString& message) noexcept;

// Runs body; whatever it throws is shown with ShowUnexpectedError and goes no further.
template <typename Body> void RunGuarded(Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        ShowUnexpectedError(CurrentExceptionMessage());
    }
}

// A slot for connect() that calls object->method(args...) inside RunGuarded. It takes exactly the
// method's arguments, so a signal with more arguments than the handler wants connects as usual.
template <typename Object, typename... Args> auto Guarded(Object* object, void (Object::*method)(Args...))
{
    return [object, method](Args... args) { RunGuarded([&] { (object->*method)(args...); }); };
}

// Sets a busy flag for the lifetime of the guard and clears it again, however the scope ends.
class ReentryGuard
{
public:
    explicit ReentryGuard(bool& busy) : m_busy(busy) { m_busy = true; }
    ~ReentryGuard() { m_busy = false; }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;

private:
    bool& m_busy;
};
