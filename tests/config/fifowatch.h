#pragma once
// A FIFO for code that must never wait on one. Should the code open it and wait, the watch
// releases it every few seconds (a writer that opens and closes at once: the reader sees the end)
// and remembers that it had to, so that the test fails instead of hanging.

#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class FifoWatch
{
public:
    explicit FifoWatch(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_cv.wait_for(lock, std::chrono::seconds(3), [this] { return m_stopped; })) {
                m_waited = true;
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    ~FifoWatch() { stop(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool made() const { return m_made; }
    // Ends the watch; true when something waited on the FIFO.
    bool waited()
    {
        stop();
        return m_waited;
    }

private:
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    QByteArray m_path;
    bool m_made = false;
    bool m_stopped = false;
    bool m_waited = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
};
