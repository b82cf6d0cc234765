#pragma once
// Waiting on the GUI thread for something slow (a page tool, a large copy) without leaving the
// window unpainted: the desktop would show it black or frozen. While it waits, timers, paints and
// other events are delivered, and user input is dropped (see TInputDrop).

#include <functional>

// Returns once done() holds, or after timeoutMs (never, when negative); the result is done()'s
// last answer. done() is asked every few milliseconds. Without an application object, or off the
// GUI thread, it simply polls.
bool WaitPainting(const std::function<bool()>& done, int timeoutMs = -1);

// While one lives on the GUI thread, what the user does to the program's windows (clicks, keys,
// the wheel, drags and drops, touch) is dropped, not held: held, it would act once the wait is
// over, on whatever the window shows by then (the next page, another document). Input that came
// while nothing was delivered (a child waited for plainly) is dropped as the last one ends, which
// delivers whatever is pending. A box that opens meanwhile runs a loop of its own, and takes its
// answer as usual. A request to close a window is not lost: it is made again once the last one
// has ended. Off the GUI thread, or without an application object, it does nothing.
class TInputDrop
{
public:
    TInputDrop();
    ~TInputDrop();
    TInputDrop(const TInputDrop&) = delete;
    TInputDrop& operator=(const TInputDrop&) = delete;

private:
    bool m_active = false;
};
