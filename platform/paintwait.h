#pragma once
// Waiting on the GUI thread for something slow (a page tool, a large copy) without leaving the
// window unpainted: the desktop would show it black or frozen. While it waits, timers, paints and
// other events are delivered, but user input is held back and arrives after the wait.

#include <functional>

// Returns once done() holds, or after timeoutMs (never, when negative); the result is done()'s
// last answer. done() is asked every few milliseconds. Without an application object, or off the
// GUI thread, it simply polls.
bool WaitPainting(const std::function<bool()>& done, int timeoutMs = -1);
