#include "pdftools.h"

#include "convert.h"
#include "errors.h"
#include "paintwait.h"
#include "paths.h"
#include "pdftoolslimit.h"
#include "startfailure.h"
#include "strutil.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

// Page sizes are converted with "." whatever the locale; the flag records that a pdfinfo run has
// made it so for the rest of the program's run.
bool gDecimalSeparatorSet = false;

int gToolTimeLimitMs = kPageToolTimeLimitMs;

QString ToolFolder()
{
    return InstallPath(QStringLiteral("bin/poppler/Library/bin"));
}

// A path that starts with "-" would be read as an option; "./" keeps it the same file.
QString PathArgument(const QString& path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

// Most runs end within this, and are waited for as they are: a second without painting goes
// unnoticed, and a painting wait notices the end only at its next look. A longer run is waited
// for with the windows kept painted.
constexpr int kQuickRunMs = 1000;

// The tool is killed when the program ends, however it ends: left behind by a killed program, a
// renderer went on drawing for minutes and then wrote the page beside the document. The signal
// comes when the thread that started the tool ends; that thread waits here for the tool's end.
void DieWithProgram(QProcess& process)
{
    const pid_t program = ::getpid();
    process.setChildProcessModifier([program] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have ended before the signal was asked for.
        if (::getppid() != program)
            ::_exit(127);
    });
}

// The first bytes a tool writes to its standard error: what it says of a document it cannot
// read comes first, and a damaged document can keep it writing warnings without end.
constexpr qsizetype kComplaintBytes = 4096;

void KeepComplaint(QProcess& process, QByteArray& complaint)
{
    const QByteArray more = process.readAllStandardError();
    if (complaint.size() < kComplaintBytes)
        complaint += more.left(kComplaintBytes - complaint.size());
}

// Runs one tool from the tool folder and waits for its end; false when it was still running at
// the time limit and has been ended. The start of its standard error goes to complaint; whatever
// stream the caller does not read must have been sent to the null device, so that no output
// stalls it.
bool RunTool(QProcess& process, const QString& tool, const QStringList& arguments, QByteArray& complaint)
{
    // Clicks made while the document is read act on nothing afterwards.
    const TInputDrop drop;
    const QString folder = ToolFolder();
    process.setProgram(folder + QLatin1Char('/') + tool);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    DieWithProgram(process);
    const QDeadlineTimer deadline(gToolTimeLimitMs);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw PlumarkError(StartFailureMessage(process.program(), arguments, process.errorString()));
    const auto finished = [&process, &complaint] {
        KeepComplaint(process, complaint);
        return process.state() == QProcess::NotRunning;
    };
    // Without an event loop running, nothing else would notice the tool's end.
    if (process.waitForFinished(std::min(kQuickRunMs, gToolTimeLimitMs)) || finished() ||
        WaitPainting([&] { return finished() || process.waitForFinished(0); },
                     int(std::max<qint64>(deadline.remainingTime(), 0)))) {
        KeepComplaint(process, complaint);
        return true;
    }
    process.kill();
    process.waitForFinished(-1);
    return false;
}

// Why a tool could not read the document, in the user's words, when it says so; poppler's own
// words otherwise go unshown.
void RaiseDocumentComplaint(const QByteArray& complaint)
{
    if (complaint.contains("Incorrect password"))
        throw PlumarkError(QStringLiteral("El documento está protegido con contraseña."));
    // Both tools refuse page 1 of a document poppler finds no page in.
    if (complaint.contains("can not be after the last page (0)"))
        throw PlumarkError(QStringLiteral("El documento no tiene páginas."));
}

// pdfinfo's standard output, split into lines at CR LF, LF or CR. Its exit status is not looked
// at: a document it cannot read simply lacks the lines asked for. Raises when it says the
// document is protected by a password or has no page.
QStringList PdfInfoLines(const QStringList& arguments)
{
    QProcess process;
    QByteArray complaint;
    // A run that was ended is treated as one that could not read the document.
    const bool finishedInTime = RunTool(process, QStringLiteral("pdfinfo"), arguments, complaint);
    const QStringList lines =
        finishedInTime ? SplitToolOutput(process.readAllStandardOutput()) : QStringList();
    gDecimalSeparatorSet = true;
    if (finishedInTime)
        RaiseDocumentComplaint(complaint);
    return lines;
}

} // namespace

bool PdfDecimalSeparatorSet()
{
    return gDecimalSeparatorSet;
}

void SetPageToolTimeLimit(int milliseconds)
{
    gToolTimeLimitMs = milliseconds > 0 ? milliseconds : kPageToolTimeLimitMs;
}

QStringList SplitToolOutput(const QByteArray& output)
{
    QString text = QString::fromUtf8(output);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

void GetPdfPageCount(const QString& pdfPath, int& count)
{
    ParsePdfPageCount(PdfInfoLines({PathArgument(pdfPath)}), count);
}

// pdfinfo prints the document's own texts before its "Pages:" line and none after it, so the
// last line that holds "Pages:" is pdfinfo's own, whatever a title with line breaks holds. -1 when
// there is none.
static qsizetype PagesLine(const QStringList& lines)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).contains(QLatin1String("Pages:")))
            return i;
    }
    return -1;
}

void ParsePdfPageCount(const QStringList& lines, int& count)
{
    const qsizetype at = PagesLine(lines);
    if (at < 0)
        return;
    QString compact = lines.at(at);
    compact.remove(QLatin1Char(' ')); // blanks only: a tab stays and fails the conversion
    count = StrToInt(compact.split(QLatin1Char(':')).at(1));
}

void GetPdfPageSize(const QString& pdfPath, int page, double& width, double& height)
{
    const QString number = QString::number(page);
    ParsePdfPageSize(
        PdfInfoLines({PathArgument(pdfPath), QStringLiteral("-f"), number, QStringLiteral("-l"), number}),
        width, height);
}

void ParsePdfPageSize(const QStringList& lines, double& width, double& height)
{
    // The size line follows pdfinfo's own "Pages:" line; one before it is the document's text.
    const qsizetype pages = PagesLine(lines);
    if (pages < 0)
        return;
    for (const QString& line : lines.mid(pages + 1)) {
        if (!line.contains(QLatin1String("Page")) || !line.contains(QLatin1String("size:")))
            continue;
        // "Page    1 size: 595.276 x 841.89 pts (A4)": the field after the first ":".
        QString field = line.section(QLatin1Char(':'), 1, 1);
        field.remove(QLatin1String("pts"));
        const QStringList parts = Trim(field).split(QLatin1Char(' '));
        if (parts.size() < 3)
            throw PlumarkError(QStringLiteral("Formato de salida inválido: ") + line);
        width = StrToFloat(parts.at(0));
        height = StrToFloat(parts.at(2));
        return;
    }
}

void RenderPdfPage(const QString& pdfPath, const QString& pngPath, int width, int height, int page)
{
    const QString number = QString::number(page);
    // pdftoppm appends ".png" to the root it is given.
    const QString root = PathArgument(ChangeFileExt(pngPath, QString()));
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QByteArray complaint;
    // pdfinfo reports the crop box's size; without -cropbox the media box would be squeezed into it.
    const bool finishedInTime =
        RunTool(process, QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-f"),
                 number, QStringLiteral("-l"), number, QStringLiteral("-scale-to-x"), QString::number(width),
                 QStringLiteral("-scale-to-y"), QString::number(height), QStringLiteral("-singlefile"),
                 QStringLiteral("-cropbox"), PathArgument(pdfPath), root},
                complaint);
    if (finishedInTime && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return;
    if (finishedInTime)
        RaiseDocumentComplaint(complaint);
    throw PlumarkError(QStringLiteral("Error al convertir el PDF a imagen"));
}
