#pragma once
// What the benchmarks that time one run per child process share: the child is this program again,
// started with "--one" and an argument in a folder, printing its figures on one line; the load
// average around the runs; medians.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QVector>
#include <algorithm>

namespace benchkit
{

inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QString();
}

inline double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Runs this program with "--one argument" in folder; the figures it printed, empty when it failed.
inline QVector<double> runChild(const QString& folder, const QString& argument)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setWorkingDirectory(folder);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), argument});
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QVector<double> figures;
    for (const QString& figure :
         QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        figures << figure.toDouble();
    return figures;
}

} // namespace benchkit
