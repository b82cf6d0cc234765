// One running copy per user: a second copy of the real program ends at once without a window and
// leaves the first alone; a lock left by a copy that died does not keep the program out.
#include "installfixture.h"
#include "singleinstance.h"

#include <QtTest>

namespace
{

// A lock file as a copy that died left it: its process is gone.
void writeDeadLock(const QString& path)
{
    QProcess gone;
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(gone.waitForFinished());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(gone.readAllStandardOutput().trimmed() + "\nplumark\n" + QSysInfo::machineHostName().toUtf8() +
            "\n");
}

qint64 lockOwner(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed().toLongLong() : 0;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneHolderAtATime()
    {
        QTemporaryDir dir;
        auto first = std::make_unique<TUniqueInstance>(QStringLiteral("plumark"), dir.path());
        QVERIFY(first->TryRegister());
        TUniqueInstance second(QStringLiteral("plumark"), dir.path());
        QVERIFY(!second.TryRegister());
        TUniqueInstance other(QStringLiteral("otro"), dir.path());
        QVERIFY(other.TryRegister());
        first.reset();
        QVERIFY(second.TryRegister());
    }

    void deadHolderIsTakenOver()
    {
        QTemporaryDir dir;
        TUniqueInstance instance(QStringLiteral("plumark"), dir.path());
        writeDeadLock(instance.LockPath());
        QVERIFY(instance.TryRegister());
        QCOMPARE(lockOwner(instance.LockPath()), QCoreApplication::applicationPid());
    }

    void secondProgramEndsAtOnce()
    {
        InstallFixture install;
        QVERIFY(install.isValid());
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString lock = runtime.path() + QStringLiteral("/plumark.lock");
        const auto start = [&](QProcess& p) {
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(install.root());
            p.start(QStringLiteral(PLUMARK_EXE), {});
            QVERIFY(p.waitForStarted());
        };

        QProcess first;
        start(first);
        QTRY_COMPARE(lockOwner(lock), first.processId());

        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(lockOwner(lock), first.processId());

        // The first copy dies without cleaning up; the next one starts all the same.
        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFile::exists(lock));
        QProcess third;
        start(third);
        QTRY_COMPARE(lockOwner(lock), third.processId());
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        third.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
