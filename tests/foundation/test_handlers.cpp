/*
 * Checks the exception handling for slots. Guarded wraps a member slot so that an exception it
 * throws ends in an error box, and other slots connected to the same signal still run.
 * ReentryGuard raises a busy flag for one scope and lowers it however that scope is left.
 */
#include "dialogrecorder.h"
#include "errors.h"
#include "handlers.h"

#include <QtTest>
#include <stdexcept>

class Target : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
    int last = 0;
    void Fail() { throw PlumarkError(QStringLiteral("No se pudo leer la página 3.")); }
    void FailPlain(int) { throw std::runtime_error("disk full"); }
    void Take(int value)
    {
        ++calls;
        last = value;
    }
Q_SIGNALS:
    void fired(int value, const QString& extra);
};

class TestHandlers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An exception stops at the handler: the box says its message and the signal's emitter goes on.
    void exceptionsStopAtTheHandler()
    {
        // Collects each box as its text, caption and icon, so the test can read them after the
        // emit.
        DialogRecorder dialogs;
        Target target;
        // The signal carries two arguments, while Fail takes none and FailPlain takes one. The
        // slots run in connection order, so Take runs after both of the others have thrown.
        connect(&target, &Target::fired, &target, Guarded(&target, &Target::Fail));
        connect(&target, &Target::fired, &target, Guarded(&target, &Target::FailPlain));
        connect(&target, &Target::fired, &target, Guarded(&target, &Target::Take));
        emit target.fired(7, QStringLiteral("x"));
        QCOMPARE(target.calls, 1);
        QCOMPARE(target.last, 7);
        QCOMPARE(dialogs.messages.size(), 2);
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("No se pudo leer la página 3."));
        QCOMPARE(dialogs.messages[0].caption, QStringLiteral("PDF Plumark"));
        QCOMPARE(dialogs.messages[0].icon, BoxIcon::Error);
        QCOMPARE(dialogs.messages[1].text, QStringLiteral("disk full"));
    }

    void reentryGuardClearsOnEveryExit()
    {
        bool busy = false;
        {
            ReentryGuard guard(busy);
            QVERIFY(busy);
        }
        QVERIFY(!busy);
        // The guard is destroyed while the exception unwinds, before RunGuarded catches it.
        RunGuarded([&] {
            ReentryGuard guard(busy);
            throw PlumarkError(QStringLiteral("x"));
        });
        QVERIFY(!busy);
    }
};

QTEST_GUILESS_MAIN(TestHandlers)
#include "test_handlers.moc"
