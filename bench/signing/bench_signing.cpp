// Wall time of the page tools and of the signing worker against running the same programs
// directly (posix_spawn, read the output to its end, wait). Prints medians and their ratio.
// With --output, one worker run of a back end that writes that many MiB of text: its wall time,
// the peak memory of the whole process, and the size of the output the final event carries.
//
//   bench_signing [rounds]
//   bench_signing --output <MiB>

#include "installfixture.h"
#include "pdftools.h"
#include "pdfwriter.h"
#include "signer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

struct Command {
    QString program;
    QStringList args;
    QString cwd;
    QStringList env; // empty: inherit
    bool mergeErrors = false;
};

// Runs the command directly: standard output (and error when merged) to a pipe read to its end.
int RunDirect(const Command& c)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(c.cwd).constData());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (c.mergeErrors)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<QByteArray> store;
    std::vector<char*> argv, envp;
    store.push_back(QFile::encodeName(c.program));
    for (const QString& a : c.args)
        store.push_back(a.toUtf8());
    for (const QString& e : c.env)
        store.push_back(e.toUtf8());
    for (size_t i = 0; i < store.size(); ++i)
        (i <= size_t(c.args.size()) ? argv : envp).push_back(store[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), c.env.isEmpty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buffer[65536];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Times both ways in alternation, so that drift of the machine hits both alike.
void Compare(const char* title, int rounds, const std::function<void()>& ours,
             const std::function<void()>& direct)
{
    ours(); // warm the caches once each
    direct();
    std::vector<double> a, b;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        ours();
        a.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        direct();
        b.push_back(t.nsecsElapsed() / 1e6);
    }
    const double ma = Median(a), mb = Median(b);
    std::printf("%-44s ours %8.2f ms (min %7.2f)  direct %8.2f ms (min %7.2f)  ratio %.3f  (+%.2f ms)\n",
                title, ma, *std::min_element(a.begin(), a.end()), mb, *std::min_element(b.begin(), b.end()),
                ma / mb, ma - mb);
    std::fflush(stdout);
}

// One worker run to its final event, as the main window sees it. The output text of the final
// event goes to *output when asked for.
void RunWorker(TSignType type, const QStringList& args, QString* output = nullptr)
{
    QEventLoop loop;
    auto* signer = new TSigner(true, args, type);
    QPointer<TSigner> guard(signer);
    bool ok = false;
    signer->FOnLogger = [](const QString&) {};
    signer->FOnSuccess = [&](const QString&, const QString& text) {
        ok = true;
        if (output)
            *output = text;
        loop.quit();
    };
    signer->FOnError = [&](const QString& message, const QString&) {
        std::fprintf(stderr, "back end failed: %s\n", qPrintable(message));
        loop.quit();
    };
    QObject::connect(signer, &QObject::destroyed, &loop, &QEventLoop::quit);
    signer->start();
    loop.exec();
    if (guard) // the final event has come; the worker frees itself right after
        loop.exec();
    if (!ok)
        std::exit(1);
}

Command TokenBackendCommand(const InstallFixture& f, const QStringList& args)
{
    return {f.path(QStringLiteral("bin/plumark/runtime/bin/java")),
            QStringList{QStringLiteral("-Djava.io.tmpdir=/tmp"),
                        QStringLiteral("-Dlogback.configurationFile=") +
                            f.path(QStringLiteral("conf/logback.xml")),
                        QStringLiteral("-jar"), QStringLiteral("-Dfile.encoding=UTF-8"),
                        f.path(QStringLiteral("bin/plumark/quillex.jar"))} +
                args,
            f.path(QStringLiteral("bin/plumark/runtime/")),
            {QStringLiteral("SYSTEMROOT=C:\\Windows\\"), QStringLiteral("LC_ALL=C.UTF-8")},
            true};
}

// The peak resident memory of this process so far, in MiB.
double PeakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

int RunOutputVolume(int mib)
{
    InstallFixture fixture;
    if (!fixture.isValid())
        return 1;
    fixture.setJavaScript(
        QStringLiteral("yes 'Linea de salida del proceso de firma {\"estado\": 0}' | head -c %1")
            .arg(qint64(mib) * 1024 * 1024));
    QElapsedTimer t;
    t.start();
    QString output;
    RunWorker(stFirmaGOB, {}, &output);
    std::printf("(c) worker, back end writing %d MiB: %.1f s, peak memory %.0f MiB, final output %.1f MiB\n",
                mib, t.nsecsElapsed() / 1e9, PeakMemoryMiB(), output.size() / 1048576.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--output") == 0)
        return RunOutputVolume(std::max(1, atoi(argv[2])));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    qputenv("TEMP", "/tmp");
    InstallFixture fixture;
    if (!fixture.isValid())
        return 1;

    // (a) What loading a document does for page 1: size, count, render at one pixel per point.
    const QString pdf = fixture.path(QStringLiteral("carta.pdf"));
    const QString png = fixture.path(QStringLiteral("carta_page.png"));
    WriteFile(pdf, MakePdf({QStringLiteral("612 792")}));
    const QString tools = fixture.path(QStringLiteral("bin/poppler/Library/bin"));
    const Command sizeCmd{tools + QStringLiteral("/pdfinfo"), {pdf, "-f", "1", "-l", "1"}, tools, {}, false};
    const Command countCmd{tools + QStringLiteral("/pdfinfo"), {pdf}, tools, {}, false};
    const Command renderCmd{tools + QStringLiteral("/pdftoppm"),
                            {"-png", "-r", "200", "-f", "1", "-l", "1", "-scale-to-x", "612", "-scale-to-y",
                             "792", "-singlefile", pdf, fixture.path(QStringLiteral("carta_page"))},
                            tools,
                            {},
                            false};
    Compare(
        "(a) page 1 of a letter page", rounds,
        [&] {
            double w = 0, h = 0;
            int n = 0;
            GetPdfPageSize(pdf, 1, w, h);
            GetPdfPageCount(pdf, n);
            RenderPdfPage(pdf, png, qRound(w), qRound(h), 1);
            QFile::remove(png);
        },
        [&] {
            RunDirect(sizeCmd);
            RunDirect(countCmd);
            RunDirect(renderCmd);
            QFile::remove(png);
        });

    // (b) A back end that prints 1 KB and exits.
    const QStringList args{QStringLiteral("--signPage=1")};
    fixture.setJavaScript(QStringLiteral("printf '%s\\n' '") + QString(1023, QLatin1Char('x')) +
                          QStringLiteral("'"));
    const Command script = TokenBackendCommand(fixture, args);
    Compare(
        "(b) worker, shell-script back end", rounds, [&] { RunWorker(stToken, args); },
        [&] { RunDirect(script); });

#ifdef PRINT1K_JAR
    const QString java = fixture.path(QStringLiteral("bin/plumark/runtime/bin/java"));
    QFile::remove(java);
    QFile::link(QStringLiteral("/usr/bin/java"), java);
    QFile::remove(fixture.path(QStringLiteral("bin/plumark/quillex.jar")));
    QFile::copy(QStringLiteral(PRINT1K_JAR), fixture.path(QStringLiteral("bin/plumark/quillex.jar")));
    const Command jvm = TokenBackendCommand(fixture, args);
    Compare(
        "(b) worker, JVM back end", rounds, [&] { RunWorker(stToken, args); }, [&] { RunDirect(jvm); });
#endif
    return 0;
}
