/*
 * Schedules one malloc_trim on the application's event loop; an atomic flag folds every call made
 * before it runs into that single trim.
 */
#include "heaptrim.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void ReleaseFreedMemoryLater()
{
#ifdef __GLIBC__
    static std::atomic<bool> pending{false};
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || pending.exchange(true))
        return;
    QTimer::singleShot(0, app, [] {
        pending = false;
        malloc_trim(0);
    });
#endif
}
