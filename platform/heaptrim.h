#pragma once
// Memory the program freed, given back to the system.

// Once the task under way returns to the event loop, hands the heap's free memory back to the
// system. glibc keeps what is freed for reuse, large blocks included (its mmap threshold grows to
// fit them), so what a big transient piece of work used would otherwise stay resident for the
// program's life. Waiting for the loop lets the steps of one task reuse that memory instead of
// faulting it in again. Calls before then make one release; without an application object, none
// (a short tool's memory goes at its exit).
void ReleaseFreedMemoryLater();
