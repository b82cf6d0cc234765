#pragma once
// Two copies of the program doing the same thing at the same moment: each copy (a small helper
// program) says "listo" once ready and waits for a file to appear; the test starts them all, waits
// for every "listo", then makes the file, so that they start within a fraction of a millisecond.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

// In a copy: says it is ready, then waits for go.
inline void ReadyThenWaitFor(const QString& go)
{
    std::puts("listo");
    std::fflush(stdout);
    while (!QFile::exists(go))
        QThread::usleep(200);
}

// In the test: runs each program with its arguments, lets them go together through the file go
// (removed first), and returns what each printed after "listo", trimmed; an entry that failed
// (not started, no "listo", not ended within a minute, an exit status) reads "<failed>".
inline QList<QByteArray> RunTogether(const QList<std::pair<QString, QStringList>>& runs, const QString& go)
{
    QFile::remove(go);
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const auto& [program, args] : runs) {
        copies.push_back(std::make_unique<QProcess>());
        copies.back()->start(program, args);
    }
    QList<QByteArray> said;
    for (auto& copy : copies)
        said << (copy->waitForReadyRead(60000) && copy->readLine() == "listo\n" ? QByteArray() : "<failed>");
    QFile made(go);
    made.open(QIODevice::WriteOnly);
    made.close();
    for (size_t i = 0; i < copies.size(); ++i) {
        QProcess& copy = *copies[i];
        const bool ended =
            copy.waitForFinished(60000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
        if (said[qsizetype(i)].isEmpty())
            said[qsizetype(i)] = ended ? copy.readAllStandardOutput().trimmed() : QByteArray("<failed>");
    }
    return said;
}
