/*
 * Runs work on a std::thread while WaitPainting keeps the GUI loop going, then joins the thread
 * and rethrows whatever the worker caught.
 */
#include "paintwork.h"

#include "paintwait.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <exception>
#include <thread>

void RunPainting(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::atomic<bool> ended{false};
    std::exception_ptr raised;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            raised = std::current_exception();
        }
        // The release store follows the write of raised, so once the wait sees ended, raised is
        // complete.
        ended.store(true, std::memory_order_release);
    });
    WaitPainting([&] { return ended.load(std::memory_order_acquire); });
    worker.join();
    if (raised)
        std::rethrow_exception(raised);
}
