#include "signer.h"

#include "paths.h"
#include "startfailure.h"
#include "strutil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace
{

constexpr qint64 kChunkSize = 2048;
constexpr int kPauseMs = 10;
constexpr uint kStackSize = 4 * 1024 * 1024;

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

// Reads back a ";"-delimited text: only ";" separates; a piece that starts with a double quote is
// a quoted field (a doubled quote stands for one) and whatever follows its closing quote up to the
// next ";" is a piece of its own.
QStringList SplitDelimited(const QString& s)
{
    const QChar sep = QLatin1Char(';');
    const QChar quote = QLatin1Char('"');
    QStringList pieces;
    const int n = s.size();
    int i = 0;
    bool first = true;
    while (i < n) {
        if (!first && s.at(i) == sep) {
            ++i;
            if (i == n) {
                pieces.append(QString());
                break;
            }
        }
        first = false;
        if (s.at(i) == quote) {
            QString piece;
            ++i;
            while (i < n) {
                if (s.at(i) == quote) {
                    if (i + 1 < n && s.at(i + 1) == quote) {
                        piece += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                piece += s.at(i++);
            }
            pieces.append(piece);
        } else {
            int end = s.indexOf(sep, i);
            if (end < 0)
                end = n;
            pieces.append(s.mid(i, end - i));
            i = end;
        }
    }
    return pieces;
}

QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

// QProcess only learns of the child's end when asked; this asks without waiting.
bool IsRunning(QProcess& process)
{
    return process.state() != QProcess::NotRunning && !process.waitForFinished(0);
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

QString TSigner::ExtractBraceBlocks(const QString& text)
{
    QString result;
    int open = text.indexOf(QLatin1Char('{'));
    while (open >= 0) {
        const int close = text.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        if (!result.isEmpty())
            result += QLatin1Char(';');
        result += text.mid(open, close - open + 1);
        open = text.indexOf(QLatin1Char('{'), close + 1);
    }
    return result;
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
    while (IsRunning(process)) {
        // QProcess buffers what the pipe held; wait only when that buffer is empty.
        if (process.bytesAvailable() == 0)
            process.waitForReadyRead(-1); // until the back end writes or ends
        const qint64 n = process.read(buffer.data(), kChunkSize);
        if (n > 0)
            HandleChunk(buffer.constData(), n);
        // The pause between reads lasts while the back end runs, and no longer: once it has
        // ended, the rest of its output is read without pausing.
        process.waitForFinished(kPauseMs);
    }
    for (;;) {
        const qint64 n = process.read(buffer.data(), kChunkSize);
        if (n <= 0)
            break;
        HandleChunk(buffer.constData(), n);
    }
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
    FOutput.append(text);
    Synchronize(&TSigner::DoLog);
}

QString TSigner::OutputText() const
{
    const QString all = JoinLines(FOutput);
    if (FSignType == stFirmaGOB)
        return all;
    return JoinLines(SplitDelimited(ExtractBraceBlocks(all)));
}

void TSigner::Synchronize(void (TSigner::*method)())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        (this->*method)();
        return;
    }
    QMetaObject::invokeMethod(
        app, [this, method] { (this->*method)(); }, Qt::BlockingQueuedConnection);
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
