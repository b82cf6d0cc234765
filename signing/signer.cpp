#include "signer.h"

#include "backendoutput.h"
#include "handlers.h"
#include "paths.h"
#include "startfailure.h"
#include "strutil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

constexpr qint64 kChunkSize = 2048;
constexpr int kPauseMs = 10;
constexpr uint kStackSize = 4 * 1024 * 1024;
constexpr int kPipeSize = 1024 * 1024;

// Options whose value the argument lines enclose in double quotes. Those two quotes only mark
// the ends of the value; the back end must read the value without them.
const QLatin1String kQuotedOptions[] = {
    QLatin1String("-Djava.io.tmpdir="), QLatin1String("--pkcs11Conf="), QLatin1String("--pfxPath="),
    QLatin1String("--password="),       QLatin1String("--urlVal="),     QLatin1String("--qrVal="),
    QLatin1String("--qrDescr="),        QLatin1String("--addQr="),      QLatin1String("--method=")};

// The argument the back end receives for one parameter line: a quoted value loses the quote
// right after "=" and the final quote; every other character stays, inner quotes included.
QString BackendArgument(const QString& line)
{
    for (const QLatin1String& option : kQuotedOptions) {
        const int n = option.size();
        if (line.startsWith(option) && line.size() >= n + 2 && line.at(n) == QLatin1Char('"') &&
            line.endsWith(QLatin1Char('"')))
            return line.left(n) + line.mid(n + 1, line.size() - n - 2);
    }
    return line;
}

// Waits kPauseMs, or less when the process behind pidFd ends first. The pipe is left alone:
// what the back end writes meanwhile stays in it.
void PauseWhileRunning(int pidFd)
{
    if (pidFd < 0) {
        QThread::msleep(kPauseMs);
        return;
    }
    pollfd ended{pidFd, POLLIN, 0};
    poll(&ended, 1, kPauseMs);
}

} // namespace

TSigner::TSigner(bool CreateSuspended, const QStringList& Args, TSignType SignType)
    : FSignType(SignType), FArgs(Args) // our own copy: the caller's list detaches when changed
{
    setStackSize(kStackSize);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!CreateSuspended)
        start();
}

TSigner::~TSigner() = default;

void TSigner::run()
{
    // The process object belongs to this thread: it is created and freed here, after the final
    // event, when the back end has ended.
    QProcess process;
    FProcess = &process;
    switch (FSignType) {
    case stFirmaGOB:
        RunFirmaGob();
        break;
    case stToken:
    case stPFX:
        RunTokenPfx();
        break;
    default:
        break;
    }
    FProcess = nullptr;
}

void TSigner::RunFirmaGob()
{
    const QString temp = qEnvironmentVariable("TEMP");
    RunBackend({QStringLiteral("-Djava.io.tmpdir=\"") + temp + QLatin1Char('"'), QStringLiteral("-jar"),
                QStringLiteral("-Dfile.encoding=UTF-8"),
                InstallPath(QStringLiteral("bin/plumark/plumark.jar"))},
               true);
}

void TSigner::RunTokenPfx()
{
    const QString temp = qEnvironmentVariable("TEMP");
    RunBackend(
        {QStringLiteral("-Djava.io.tmpdir=\"") + temp + QLatin1Char('"'),
         QStringLiteral("-Dlogback.configurationFile=") + InstallPath(QStringLiteral("conf/logback.xml")),
         QStringLiteral("-jar"), QStringLiteral("-Dfile.encoding=UTF-8"),
         InstallPath(QStringLiteral("bin/plumark/quillex.jar"))},
        false);
}

void TSigner::RunBackend(const QStringList& parameters, bool withTokenPath)
{
    QStringList arguments;
    for (const QString& line : parameters + FArgs)
        arguments.append(BackendArgument(line));

    // Nothing of the program's own environment is passed on. LC_ALL makes Java decode its
    // arguments as UTF-8; without it every non-ASCII character arrives as "?".
    QProcessEnvironment environment;
    if (withTokenPath)
        environment.insert(QStringLiteral("JWT_TOKEN_PATH"),
                           InstallPath(QStringLiteral("bin/plumark/jwt_tokens/")));
    environment.insert(QStringLiteral("SYSTEMROOT"), QStringLiteral("C:\\Windows\\"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));

    QProcess& process = *FProcess;
    process.setProgram(InstallPath(QStringLiteral("bin/plumark/runtime/bin/java")));
    process.setArguments(arguments);
    process.setWorkingDirectory(InstallPath(QStringLiteral("bin/plumark/runtime/")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A larger pipe lets a back end that writes much go on writing while the reader pauses. Done in
    // the child before the back end starts; a refusal leaves the usual size. No core dump: a back
    // end that dies of a signal its runtime does not catch would leave its memory, the password
    // among it, in a file.
    process.setChildProcessModifier([] {
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeSize);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    });
    // Standard input is a pipe too; it is never written nor closed.
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        FErrorMsg = StartFailureMessage(process.program(), {}, process.errorString());
        Synchronize(&TSigner::DoError);
        return;
    }
    ReadOutput();
}

void TSigner::ReadOutput()
{
    QProcess& process = *FProcess;
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    // Readable once the back end has ended, so that a pause does not outlast it. The process is
    // not reaped before QProcess's next wait, so the number still names it here.
    const int pidFd = int(syscall(SYS_pidfd_open, pid_t(process.processId()), 0));
    // QProcess takes from the pipe only inside its waits, and each wait for output takes what the
    // pipe holds at that moment. Waiting only once what was taken is used up keeps at most one
    // pipe's worth here: a back end that writes faster than it is read waits on the pipe. The
    // pause comes once the output taken is used up, while the back end runs.
    while (process.state() != QProcess::NotRunning) {
        if (process.bytesAvailable() == 0 && !process.waitForReadyRead(-1))
            break; // it has ended, and the rest of its output is taken
        const qint64 n = process.read(buffer.data(), kChunkSize);
        if (n > 0)
            HandleChunk(buffer.constData(), n);
        if (process.bytesAvailable() == 0 && process.state() != QProcess::NotRunning)
            PauseWhileRunning(pidFd);
    }
    if (pidFd >= 0)
        close(pidFd);
    for (;;) {
        const qint64 n = process.read(buffer.data(), kChunkSize);
        if (n <= 0)
            break;
        HandleChunk(buffer.constData(), n);
    }
    process.waitForFinished(-1);
    // A back end killed by a signal has not signed, whatever its exit code reads.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        FSuccessMsg = QStringLiteral("Proceso de firma completado exitosamente.");
        Synchronize(&TSigner::DoSuccess);
    } else {
        FErrorMsg = FLastLine;
        Synchronize(&TSigner::DoError);
    }
}

void TSigner::HandleChunk(const char* data, qint64 size)
{
    // Each chunk is decoded on its own; bytes that are not UTF-8 become U+FFFD.
    QString text = Trim(QString::fromUtf8(data, size));
    text.remove(QChar(0));
    if (text.isEmpty())
        return;
    FLastLine = text;
    // The last chunk, which is the failure message, always stays.
    FOutputDropped += AppendKeepingTail(FOutput, FOutputLength, text);
    Synchronize(&TSigner::DoLog);
}

QString TSigner::OutputText() const
{
    const QString all = JoinLines(FOutput);
    const QString text = FSignType == stFirmaGOB ? all : JoinLines(SplitDelimited(ExtractBraceBlocks(all)));
    if (FOutputDropped == 0)
        return text;
    return QStringLiteral("[Salida recortada: se omitieron los primeros %1 caracteres]\r\n")
               .arg(FOutputDropped) +
           text;
}

void TSigner::Synchronize(void (TSigner::*method)())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        (this->*method)();
        return;
    }
    // The handlers run inside the GUI thread's event loop: nothing they throw may go further.
    QMetaObject::invokeMethod(
        app, [this, method] { RunGuarded([this, method] { (this->*method)(); }); },
        Qt::BlockingQueuedConnection);
}

void TSigner::DoLog()
{
    if (FOnLogger)
        FOnLogger(FLastLine);
}

void TSigner::DoError()
{
    if (FOnError)
        FOnError(FErrorMsg, OutputText());
}

void TSigner::DoSuccess()
{
    if (FOnSuccess)
        FOnSuccess(FSuccessMsg, OutputText());
}
