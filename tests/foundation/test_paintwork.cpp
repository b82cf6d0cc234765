// Slow work off the GUI thread while the windows keep painting.
#include "errors.h"
#include "paintwork.h"

#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>

class TestPaintWork : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The work runs on a thread of its own while the GUI thread's timers (and so its paints) are
    // delivered: work that waits for a timer of the GUI thread ends.
    void timersRunMeanwhile()
    {
        std::atomic<bool> ticked{false};
        QThread* workThread = nullptr;
        QTimer::singleShot(20, this, [&] { ticked = true; });
        RunPainting([&] {
            workThread = QThread::currentThread();
            for (int i = 0; i < 500 && !ticked; ++i)
                QThread::msleep(10);
        });
        QVERIFY(ticked);
        QVERIFY(workThread != QThread::currentThread());
    }

    // What the work raises is raised to the caller, not lost on its thread (which would end the
    // program).
    void exceptionReachesCaller()
    {
        try {
            RunPainting([] { throw PlumarkError(QStringLiteral("no se pudo leer")); });
            QFAIL("no exception");
        } catch (const PlumarkError& e) {
            QCOMPARE(e.message(), QStringLiteral("no se pudo leer"));
        }
    }
};

QTEST_GUILESS_MAIN(TestPaintWork)
#include "test_paintwork.moc"
