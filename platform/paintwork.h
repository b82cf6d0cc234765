#pragma once
// Slow work (a large copy, decoding a large picture) done off the GUI thread while the windows
// stay painted and user input is held back (see paintwait.h).

#include <functional>

// Runs work on a thread of its own and returns once it has ended; an exception it raised is
// raised again here. Off the GUI thread, or without an application object, work simply runs here.
void RunPainting(const std::function<void()>& work);
