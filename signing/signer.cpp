#include "signer.h"

#include "backendoutput.h"
#include "handlers.h"
#include "paths.h"
#include "startfailure.h"
#include "strutil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

constexpr qint64 kChunkSize = 2048;
constexpr int kPauseMs = 10;
constexpr uint kStackSize = 4 * 1024 * 1024;
constexpr int kPipeSize = 1024 * 1024;
// The exit status of quillex.jar when the key-store password or the token's PIN was wrong.
constexpr int kPasswordRefusedStatus = 3;
// What both back ends print once the signed file is in place.
const QByteArray kSuccessBlock("{estado=OK}");
const QString kEndedWithoutSigning = QStringLiteral("El programa de firma terminó sin firmar el documento.");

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

// The output path the argument lines name; empty when they name none.
QString OutputFileOf(const QStringList& args, TSignType type)
{
    const QLatin1String option(type == stFirmaGOB ? "--outputFileName=" : "--output=");
    QString path;
    for (const QString& line : args)
        if (line.startsWith(option))
            path = line.mid(option.size());
    return path;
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
    : FSignType(SignType), FArgs(Args), // our own copy: the caller's list detaches when changed
      FOutputFile(OutputFileOf(Args, SignType))
{
    setStackSize(kStackSize);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!CreateSuspended)
        start();
}

TSigner::~TSigner() = default;

void TSigner::Cancel()
{
    FCancelled = true;
    const std::lock_guard<std::mutex> lock(FCancelLock);
    KillLocked();
}

// The back end leads a process group of its own: whatever it started goes with it.
void TSigner::KillLocked()
{
    if (FBackendPid <= 0)
        return;
    ::kill(-pid_t(FBackendPid), SIGKILL);
    ::kill(pid_t(FBackendPid), SIGKILL);
}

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
    // A process group of its own, so that a cancel ends what it started too; and it ends with the
    // thread that waits for it, which outlives it unless the program itself is killed.
    process.setChildProcessModifier([] {
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeSize);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    if (FCancelled)
        return;
    FOutputBefore = StampFile(FOutputFile);
    // Standard input is a pipe too; it is never written nor closed.
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        FErrorMsg = StartFailureMessage(process.program(), {}, process.errorString());
        Synchronize(&TSigner::DoError);
        return;
    }
    const qint64 pid = process.processId();
    {
        const std::lock_guard<std::mutex> lock(FCancelLock);
        FBackendPid = pid;
        if (FCancelled)
            KillLocked();
    }
    ReadOutput();
    {
        const std::lock_guard<std::mutex> lock(FCancelLock);
        FBackendPid = 0;
    }
    Finish(pid);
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
}

// The back end has ended. It signed when it says so, with status 0 and its success block, and the
// file it wrote is in place: a back end cut short inside a token's library may end with 0 and
// nothing written (a library that calls exit()). A back end killed by a signal has not signed,
// whatever its exit code reads.
void TSigner::Finish(qint64 pid)
{
    const QProcess& process = *FProcess;
    const bool exitedWith0 = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const TFileStamp output = StampFile(FOutputFile);
    const bool signedIt = exitedWith0 && FSuccessBlock && output.regular && output != FOutputBefore;
    // Its half-written file would stay hidden beside the user's document until the next run.
    if (!signedIt)
        RemovePartFiles(FOutputFile, pid);
    if (FCancelled)
        return;
    if (signedIt) {
        FSuccessMsg = QStringLiteral("Proceso de firma completado exitosamente.");
        Synchronize(&TSigner::DoSuccess);
        return;
    }
    FErrorMsg = exitedWith0 ? kEndedWithoutSigning : FLastLine;
    FPasswordRefused = FSignType != stFirmaGOB && process.exitStatus() == QProcess::NormalExit &&
                       process.exitCode() == kPasswordRefusedStatus;
    Synchronize(&TSigner::DoError);
}

void TSigner::HandleChunk(const char* data, qint64 size)
{
    // The success block may fall into two reads.
    const QByteArray seen = FBlockTail + QByteArray::fromRawData(data, size);
    FSuccessBlock = FSuccessBlock || seen.contains(kSuccessBlock);
    FBlockTail = seen.right(kSuccessBlock.size() - 1);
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
        if (!FCancelled)
            (this->*method)();
        return;
    }
    // The handlers run inside the GUI thread's event loop: nothing they throw may go further. A
    // cancel may come while this waits for its turn there: the owner wants nothing more then.
    QMetaObject::invokeMethod(
        app,
        [this, method] {
            if (!FCancelled)
                RunGuarded([this, method] { (this->*method)(); });
        },
        Qt::BlockingQueuedConnection);
}

void TSigner::DoLog()
{
    if (FOnLogger)
        FOnLogger(FLastLine);
}

void TSigner::DoError()
{
    if (FPasswordRefused && FOnPasswordRefused)
        FOnPasswordRefused();
    if (FOnError)
        FOnError(FErrorMsg, OutputText());
}

void TSigner::DoSuccess()
{
    if (FOnSuccess)
        FOnSuccess(FSuccessMsg, OutputText());
}
