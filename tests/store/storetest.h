#pragma once
// Helpers for the store's tests: the database of the current installation folder read and
// written with the sqlite3 command-line tool, so that what the program stored is checked by
// something other than the program (and rows it would refuse can be put in place).

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QtTest>

// Runs the SQL on conf/data.db (foreign keys off, the tool's default) and returns its output,
// one line per row, columns separated by "|". Fails the test when the tool fails.
inline QString Sql(const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("conf/data.db"), sql});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        qWarning("sqlite3 failed: %s", p.readAllStandardError().constData());
        return QStringLiteral("<sqlite3 failed>");
    }
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
