/*
 * Tests the signing worker by running it against a shell script that the install fixture puts
 * where the Java runtime is expected, then checking what the worker reports. RunSigner drives one
 * worker the way its owner does and records every log, final and password-refused event in a Seen
 * record. Scripts and test coordinate through marker files: each log event the test receives
 * creates "logged<n>", and the script's W helper waits for that marker before writing more, so
 * each piece of output arrives in its own read. Other tests read what the script dumped (argv,
 * environment, pids, part files) after the worker has freed itself.
 */
#include "backendoutput.h"
#include "installfixture.h"
#include "signer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <csignal>

namespace
{

// Final message the tests expect when the back end ended with 0, printed its success block and
// left a new file at the output path.
const QString kSuccess = QStringLiteral("Proceso de firma completado exitosamente.");
// Final message the tests expect when no signed file came out and no failure text applies,
// including status 0 with no output at all.
const QString kEnded = QStringLiteral("El programa de firma terminó sin firmar el documento.");

// Stand-in scripts wait with W n until the test has received log event n, so that what they
// write before and after arrives in separate reads. The working directory is
// bin/plumark/runtime/, three levels below the installation folder.
const QString kScriptHelpers = QStringLiteral(
    "W() { i=0; until [ -e \"../../../logged$1\" ] || [ $i -ge 2000 ]; do sleep 0.01; i=$((i+1)); done; }\n");

// Stand-in scripts find the output path of their argument lines in OUT.
const QString kFindOutput = QStringLiteral("for a; do case \"$a\" in --output=*) OUT=${a#--output=};; "
                                           "--outputFileName=*) OUT=${a#--outputFileName=};; "
                                           "esac; done\n");

// The argument line that names the output, as each back end takes it.
QString OutputLine(TSignType type, const QString& path)
{
    // Type 1 is used as stFirmaGOB throughout, and it is the only type that takes
    // --outputFileName=; every other type takes --output=.
    return (type == stFirmaGOB ? QStringLiteral("--outputFileName=") : QStringLiteral("--output=")) + path;
}

// True while a process of that id runs: one that has ended and waits to be reaped (a zombie)
// does not count.
bool Alive(qint64 pid)
{
    // Signal 0 only checks whether the process exists. A pid of 0 or less is refused first,
    // because kill would then signal a process group.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter after the closing parenthesis of the command name is Z for a zombie. If the
    // stat file cannot be opened, the process still counts as alive.
    return !stat.open(QIODevice::ReadOnly) || !stat.readAll().contains(") Z ");
}

// Returns 0 when the file is missing or its text is not a number, which callers reject with their
// "> 0" check.
qint64 ReadPid(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// What the owner of one worker saw.
struct Seen {
    // Chunks as handed to FOnLogger, in order of arrival.
    QStringList logs;
    // Number of FOnError plus FOnSuccess calls; the tests expect exactly 1, or 0 when no event
    // should fire.
    int finals = 0;
    int refused = 0; // password-refused events
    // Starts true and stays true only if no password-refused event came after a final event.
    bool refusedBeforeFinal = true;
    bool success = false;
    QString message;
    QString output;
    // Set if a log chunk arrived after a final event.
    bool logAfterFinal = false;
    // Set if any callback ran on a thread other than the application's main thread.
    bool offGuiThread = false;
    // True when the worker destroyed itself before the 60-second timeout.
    bool deleted = false;
};

// Runs one worker to its end the way the main window does: created suspended, events assigned,
// started. changeCallerList runs right after creation, on the caller's own list.
Seen RunSigner(TSignType type, QStringList args, bool assignEvents = true,
               const std::function<void(QStringList&)>& changeCallerList = {})
{
    // args is taken by value, so changeCallerList edits only this copy. That lets commandLine
    // check that the worker ignores changes made after construction.
    Seen seen;
    auto* signer = new TSigner(true, args, type);
    // QPointer becomes null when the worker deletes itself, which is how seen.deleted is found.
    QPointer<TSigner> guard(signer);
    if (changeCallerList)
        changeCallerList(args);
    // Captures seen by reference: the lambda is only used while seen is alive, inside this call.
    auto checkThread = [&seen] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            seen.offGuiThread = true;
    };
    if (assignEvents) {
        signer->FOnLogger = [&seen, checkThread](const QString& chunk) {
            checkThread();
            // Also catches a log that arrives after a final event.
            seen.logAfterFinal = seen.logAfterFinal || seen.finals > 0;
            seen.logs.append(chunk);
            // The marker name counts the chunks received so far, so the first chunk creates
            // "logged1". The script's W 1 looks for it three folders above its working directory.
            QFile marker(QDir::current().filePath(QStringLiteral("logged%1").arg(seen.logs.size())));
            marker.open(QIODevice::WriteOnly);
        };
        // Builds the error and success handlers from one template, so both record their arguments
        // the same way and differ only in the success flag.
        auto final = [&seen, checkThread](bool success) {
            return [&seen, checkThread, success](const QString& message, const QString& output) {
                checkThread();
                ++seen.finals;
                seen.success = success;
                seen.message = message;
                seen.output = output;
            };
        };
        signer->FOnError = final(false);
        signer->FOnSuccess = final(true);
        signer->FOnPasswordRefused = [&seen] {
            ++seen.refused;
            // Only matches the refused-before-failure order when refused fires while finals is
            // still 0.
            seen.refusedBeforeFinal = seen.refusedBeforeFinal && seen.finals == 0;
        };
    }
    // The worker frees itself after its last event; every event has been delivered by then. An
    // event loop of its own takes each hand-over as it comes (qWaitFor would sleep between them).
    QEventLoop loop;
    QObject::connect(signer, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A stuck worker ends the wait after 60 s. The worker is then still alive, so seen.deleted is
    // false and the test fails instead of hanging.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    signer->start();
    loop.exec();
    // Read after the loop: by then the worker has either destroyed itself or the timer ran out.
    seen.deleted = guard.isNull();
    return seen;
}

// Reads the NUL-separated dumps the script writes (/proc cmdline and environ). When the file is
// missing, a single "<missing path>" item is returned so the comparison fails and shows the path.
QStringList ReadNulSeparated(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing %1>").arg(path)};
    QStringList items = QString::fromUtf8(f.readAll()).split(QChar(0));
    // /proc dumps end with a NUL, and split leaves an empty last item for it, which is dropped
    // here.
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

QString ReadText(const QString& path)
{
    QFile f(path);
    // Missing file gives a null string; trimming removes the line breaks readlink and dd add.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Sets TEMP for the lifetime of the object (unset for a null value) and puts it back after.
class TempVariable
{
public:
    // A null value means unset TEMP, while an empty but non-null string sets TEMP to the empty
    // string. The "key store, TEMP unset" row relies on this distinction.
    explicit TempVariable(const QString& value)
        : m_had(qEnvironmentVariableIsSet("TEMP")), m_old(qgetenv("TEMP"))
    {
        if (value.isNull())
            qunsetenv("TEMP");
        else
            qputenv("TEMP", value.toUtf8());
    }
    // Restores TEMP exactly: it is put back if it existed before, otherwise it is removed again.
    ~TempVariable()
    {
        if (m_had)
            qputenv("TEMP", m_old);
        else
            qunsetenv("TEMP");
    }

private:
    // Needed because qgetenv returns an empty array both for an unset variable and for an empty
    // one.
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Each slot with a matching _data slot runs once per row added there.
class TestSigner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outputHandling_data();
    void outputHandling();
    void readsAtMost2048Bytes();
    void outputBeyondTheBound_data();
    void outputBeyondTheBound();
    void keepingTheTail_data();
    void keepingTheTail();
    void backendThatCannotStart();
    void successNeedsBlockAndFile_data();
    void successNeedsBlockAndFile();
    void partFilesOfARunThatDidNotSign_data();
    void partFilesOfARunThatDidNotSign();
    void passwordRefused_data();
    void passwordRefused();
    void cancelEndsTheBackendAndWhatItStarted();
    void noEvents_data();
    void noEvents();
    void commandLine_data();
    void commandLine();
    // The Java variant reuses the same rows, so both tests check the same argument lists.
    void commandLineThroughJava_data() { commandLine_data(); }
    void commandLineThroughJava();
};

void TestSigner::outputHandling_data()
{
    // The type column holds the integer value of TSignType; the rows use 1 for the remote service,
    // 2 for the token and 3 for the key store, and each test casts it back.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("logs");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("output");

    // With status 0 and nothing printed the run ends with kEnded. The next row shows that a
    // nonzero status with no output gives an empty message instead.
    QTest::newRow("silent, status 0") << 2 << "exit 0" << QStringList() << false << kEnded << "";
    QTest::newRow("silent, status 1") << 2 << "exit 1" << QStringList() << false << ""
                                      << "";
    // Chunks made only of blanks and line breaks are never delivered as logs.
    QTest::newRow("only blanks and line breaks")
        << 1 << "printf '  \\n\\r\\n\\t \\n'; exit 3" << QStringList() << false << ""
        << "";
    // The log keeps the chunk whole, with its last line break trimmed. The output holds only the
    // {...} block, ended by CRLF.
    QTest::newRow("text around one block")
        << 2 << "printf 'Iniciando\\n{\"estado\":\"ok\"}\\nFin\\n'"
        << QStringList{"Iniciando\n{\"estado\":\"ok\"}\nFin"} << false << kEnded << "{\"estado\":\"ok\"}\r\n";
    // One block may span two reads: "{uno" then "dos}" gives "{uno\r\ndos}". The chunk boundary
    // becomes a CRLF inside the block.
    QTest::newRow("block split over two reads")
        << 3 << "printf 'a {uno'; W 1; printf 'dos} b'" << QStringList{"a {uno", "dos} b"} << false << kEnded
        << "{uno\r\ndos}\r\n";
    // Braces do not nest: "{b{c}d}" yields "{b{c}", ended by the first "}". The unclosed "{e"
    // yields nothing.
    QTest::newRow("unclosed brace ends the search, no nesting")
        << 2 << "printf '{a} x{b{c}d} {e'" << QStringList{"{a} x{b{c}d} {e"} << false << kEnded
        << "{a}\r\n{b{c}\r\n";
    // Inside a block, each ; outside quotes starts a new line, and a quoted field loses its quotes
    // with "" read as one quote. For example, "c;d""e" becomes c;d"e.
    QTest::newRow("semicolons and quoted fields")
        << 2 << "printf '{a;b;\"c;d\"\"e\"f;}'" << QStringList{"{a;b;\"c;d\"\"e\"f;}"} << false << kEnded
        << "{a\r\nb\r\nc;d\"e\r\nf\r\n}\r\n";
    QTest::newRow("no block: empty output")
        << 3 << "printf 'sin bloques'; exit 4" << QStringList{"sin bloques"} << false << "sin bloques"
        << "";
    // Type 1 puts every chunk into the output, including one without braces and one written to
    // standard error.
    QTest::newRow("remote service keeps every chunk, standard error merged")
        << 1 << "printf 'uno\\ndos {x}'; W 1; printf 'tres' >&2" << QStringList{"uno\ndos {x}", "tres"}
        << false << kEnded << "uno\ndos {x}\r\ntres\r\n";
    // The message is the last chunk that is not blank, so the final " \n" is skipped and "error:
    // clave\nincorrecta" is kept. With no {...} block the output is empty.
    QTest::newRow("failure message is the last non-blank chunk")
        << 2 << "printf 'primero'; W 1; printf 'error: clave\\nincorrecta\\n'; W 2; printf ' \\n'; exit 2"
        << QStringList{"primero", "error: clave\nincorrecta"} << false << "error: clave\nincorrecta"
        << "";
    // \001, the tab and NUL are removed, the leading blank is trimmed, and byte \377 becomes
    // U+FFFD.
    QTest::newRow("control characters, NUL, bytes that are not UTF-8")
        << 1 << "/usr/bin/printf '\\001\\t x\\000y \\377 \\n'" << QStringList{"xy \uFFFD"} << false << kEnded
        << "xy \uFFFD\r\n";
    // A back end killed by a signal fails with its last chunk as the message, just like a nonzero
    // status.
    QTest::newRow("killed by a signal")
        << 2 << "printf 'muriendo'; W 1; kill -KILL $$" << QStringList{"muriendo"} << false << "muriendo"
        << "";
}

void TestSigner::outputHandling()
{
    QFETCH(int, type);
    QFETCH(QString, script);
    QFETCH(QStringList, logs);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QString, output);
    InstallFixture fixture;
    QVERIFY(fixture.isValid());
    // kScriptHelpers goes first so that W is defined before the row's script uses it.
    QVERIFY(fixture.setJavaScript(kScriptHelpers + script));

    // --signPage=1 is one argument passed to the back end for these output-only checks.
    const Seen seen = RunSigner(TSignType(type), {QStringLiteral("--signPage=1")});
    QVERIFY(seen.deleted);
    QCOMPARE(seen.logs, logs);
    QCOMPARE(seen.finals, 1);
    QVERIFY(!seen.logAfterFinal);
    QVERIFY(!seen.offGuiThread);
    QCOMPARE(seen.success, success);
    QCOMPARE(seen.message, message);
    QCOMPARE(seen.output, output);
}

// 9000 bytes in reads of at most 2048 bytes need at least 5 chunks, since ceil(9000 / 2048) = 5.
void TestSigner::readsAtMost2048Bytes()
{
    InstallFixture fixture;
    // The input is 9000 x bytes with no line breaks, so each chunk boundary comes from the read
    // size and not from a line end.
    QVERIFY(fixture.setJavaScript(QStringLiteral("/usr/bin/head -c 9000 /dev/zero | /usr/bin/tr '\\0' 'x'")));
    const Seen seen = RunSigner(stFirmaGOB, {});
    QVERIFY(seen.deleted);
    QVERIFY(seen.logs.size() >= 5);
    for (const QString& chunk : seen.logs)
        QVERIFY2(chunk.size() <= 2048, qPrintable(QString::number(chunk.size())));
    QCOMPARE(seen.logs.join(QString()), QString(9000, QLatin1Char('x')));
    // For type 1 the output is every chunk ended by CRLF, so nothing is lost between reads.
    QCOMPARE(seen.output, seen.logs.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// A back end that writes far more than anyone reads: the final event carries the last 16 Mi
// characters in whole chunks, after a note of what was left out; the message stays whole.
void TestSigner::outputBeyondTheBound_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("remote service") << 1;
    QTest::newRow("token") << 2;
}

void TestSigner::outputBeyondTheBound()
{
    QFETCH(int, type);
    // Bound of 16 Mi characters. The script writes one eighth more than that, 18874368 filler
    // bytes, so the front must be dropped.
    const qsizetype bound = 16 * 1024 * 1024;
    InstallFixture fixture;
    QVERIFY(fixture.setJavaScript(QStringLiteral("printf '{primero}\\n'\n"
                                                 "/usr/bin/yes 'relleno de salida' | /usr/bin/head -c %1\n"
                                                 "printf '{ultimo}\\n'; printf 'error final'; exit 3")
                                      .arg(bound + bound / 8)));
    const Seen seen = RunSigner(TSignType(type), {});
    QVERIFY(seen.deleted);
    QVERIFY(!seen.success);
    QCOMPARE(seen.message, seen.logs.last());
    QVERIFY(seen.message.endsWith(QLatin1String("error final")));

    qsizetype total = 0;
    for (const QString& chunk : seen.logs)
        total += chunk.size();
    qsizetype kept = 0;
    qsizetype first = seen.logs.size();
    // Recomputes the kept tail the same way the worker should: walk back from the newest chunk
    // while the sum stays within the bound. The dropped count is total - kept.
    while (first > 0 && kept + seen.logs.at(first - 1).size() <= bound)
        kept += seen.logs.at(--first).size();
    const QString note =
        QStringLiteral("[Salida recortada: se omitieron los primeros %1 caracteres]\r\n").arg(total - kept);
    QVERIFY(seen.output.startsWith(note));
    const QString rest = seen.output.mid(note.size());
    // Type 1 keeps whole chunks joined by CRLF. Other types keep only blocks, and "{primero}"
    // falls in the dropped part, so only "{ultimo}" remains.
    if (type == stFirmaGOB)
        QCOMPARE(rest, seen.logs.mid(first).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    else // the one block left, whichever reads it fell into
        QCOMPARE(QString(rest).remove(QStringLiteral("\r\n")), QStringLiteral("{ultimo}"));
}

// The main window's run log keeps its chunks the same way as the worker's final output.
void TestSigner::keepingTheTail_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("dropped");
    QTest::newRow("within the limit") << QStringList{"abc", "de"} << QStringList{"abc", "de"} << 0;
    QTest::newRow("exactly the limit") << QStringList{"abc", "def"} << QStringList{"abc", "def"} << 0;
    QTest::newRow("earliest go first") << QStringList{"ab", "cd", "efg"} << QStringList{"cd", "efg"} << 2;
    QTest::newRow("whole chunks only") << QStringList{"abcd", "ef", "g"} << QStringList{"ef", "g"} << 4;
    QTest::newRow("a newest chunk over the limit stays")
        << QStringList{"ab", "0123456789"} << QStringList{"0123456789"} << 2;
}

// AppendKeepingTail is called with a limit of 6 and returns how many characters it dropped. With
// chunks "ab", "cd", "efg" the total is 7 > 6, so "ab" goes and 2 is returned. The newest chunk is
// kept even when it alone exceeds 6, as in "ab" then a 10-character chunk, where 2 is dropped.
void TestSigner::keepingTheTail()
{
    QFETCH(QStringList, chunks);
    QFETCH(QStringList, kept);
    QFETCH(int, dropped);
    QStringList list;
    qsizetype length = 0;
    qsizetype gone = 0;
    for (const QString& chunk : chunks)
        gone += AppendKeepingTail(list, length, chunk, 6);
    QCOMPARE(list, kept);
    QCOMPARE(gone, qsizetype(dropped));
    // length must track the kept chunks, so a later call starts from the right total.
    QCOMPARE(length, qsizetype(kept.join(QString()).size()));
}

void TestSigner::backendThatCannotStart()
{
    InstallFixture fixture;
    const QString java = fixture.path(QStringLiteral("bin/plumark/runtime/bin/java"));
    // With java removed the worker cannot start anything, so no log arrives and exactly one
    // failure is expected.
    QVERIFY(QFile::remove(java));
    const Seen seen =
        RunSigner(stToken, {QStringLiteral("--signPage=1"), QStringLiteral("--password=\"secreto\"")});
    QVERIFY(seen.deleted);
    QVERIFY(seen.logs.isEmpty());
    QCOMPARE(seen.finals, 1);
    QVERIFY(!seen.success);
    // The program that could not be run is named; its arguments, which carry the password, are not.
    QVERIFY2(seen.message.startsWith(QStringLiteral("No se pudo ejecutar ")) && seen.message.contains(java) &&
                 seen.message.contains(QLatin1String("No such file")) &&
                 !seen.message.contains(QLatin1String("secreto")),
             qPrintable(seen.message));
    QCOMPARE(seen.output, QString());
}

// A run counts as signed only when the back end ends with 0, prints its success block and the
// file it names is in place, written by this run ("earlier": a file was there before). The
// stand-ins write as the back ends do: beside the output, then renamed over it.
void TestSigner::successNeedsBlockAndFile_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");

    // No .arg is applied, so %% reaches the shell as written and the shell's printf prints one %.
    // The file is written beside the output and then renamed onto it.
    const QString write =
        QStringLiteral("printf '%%PDF-1.4 firmado\\n' > \"$OUT.tmp\"; mv \"$OUT.tmp\" \"$OUT\"\n");
    const QString block = QStringLiteral("printf '{estado=OK}\\n'\n");
    QTest::newRow("block and file") << 2 << false << write + block << true << kSuccess;
    QTest::newRow("remote service, block and file") << 1 << false << write + block << true << kSuccess;
    QTest::newRow("block split between reads, file over an earlier one")
        << 2 << true << write + "printf 'x {estado='; W 1; printf 'OK}'" << true << kSuccess;
    QTest::newRow("file, no block") << 2 << false << write + "printf 'listo\\n'" << false << kEnded;
    // Case matters: {estado=ok} is not the success block.
    QTest::newRow("file, the block in other words")
        << 1 << false << write + "printf '{estado=ok}\\n'" << false << kEnded;
    QTest::newRow("block, no file") << 2 << false << block << false << kEnded;
    // A file that was already there and is not touched by the run does not count as signed.
    QTest::newRow("block, the earlier file left as it was") << 2 << true << block << false << kEnded;
    // A nonzero status after block and file overrides them, and the message is the last chunk,
    // "roto".
    QTest::newRow("block and file, then status 1")
        << 2 << false << write + block + "W 1; printf 'roto'; exit 1" << false << "roto";
}

void TestSigner::successNeedsBlockAndFile()
{
    QFETCH(int, type);
    QFETCH(bool, earlier);
    QFETCH(QString, script);
    QFETCH(bool, success);
    QFETCH(QString, message);
    InstallFixture fixture;
    // kFindOutput sets OUT from the --output or --outputFileName argument, which the write snippet
    // needs.
    QVERIFY(fixture.setJavaScript(kScriptHelpers + kFindOutput + script));
    const QString out = fixture.path(QStringLiteral("firmado.pdf"));
    if (earlier) {
        QFile file(out);
        // Written before the run, so the earlier rows have a file already in place.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4 firmado\n") > 0);
    }
    const Seen seen = RunSigner(TSignType(type), {OutputLine(TSignType(type), out)});
    QCOMPARE(seen.finals, 1);
    QCOMPARE(seen.success, success);
    QCOMPARE(seen.message, message);
}

// A run that did not sign leaves no part file of its back end beside the output; the part file of
// a back end still running (this test's own process stands for one) is not its to remove.
void TestSigner::partFilesOfARunThatDidNotSign_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("status 0 without signing") << "exit 0";
    QTest::newRow("status 1") << "exit 1";
    QTest::newRow("killed") << "kill -KILL $$";
}

void TestSigner::partFilesOfARunThatDidNotSign()
{
    QFETCH(QString, end);
    InstallFixture fixture;
    // This part file carries the test process's pid, so it belongs to a process that is still
    // running and must be left in place.
    const QString running = QStringLiteral(".firmado.pdf.%1.2c.part").arg(QCoreApplication::applicationPid());
    // The script writes its own part file named with its pid ($$) in the output's folder, then
    // ends as the row says.
    QVERIFY(fixture.setJavaScript(kFindOutput +
                                  QStringLiteral("cd \"${OUT%/*}\" && printf parcial > "
                                                 "\".firmado.pdf.$$.1f.part\" && ") +
                                  end));
    QFile other(fixture.path(running));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    const Seen seen = RunSigner(stToken, {OutputLine(stToken, fixture.path(QStringLiteral("firmado.pdf")))});
    QCOMPARE(seen.finals, 1);
    QVERIFY(!seen.success);
    // Only the test's own part file may remain; the one carrying the script's pid must be gone.
    // QDir::Hidden is needed because the names start with a dot.
    QCOMPARE(QDir(fixture.root()).entryList({QStringLiteral("*.part")}, QDir::Hidden | QDir::Files),
             QStringList{running});
}

// quillex.jar ends with 3 when the password or PIN was wrong: the owner hears it right before the
// failure. Other statuses, and the remote service's back end, say nothing of the kind.
void TestSigner::passwordRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("refused");
    // Status 3 means a refused password only for the token and key-store types (2 and 3).
    QTest::newRow("token, status 3") << 2 << "printf 'PIN del token incorrecto.'; exit 3" << true;
    QTest::newRow("key store, status 3") << 3 << "printf 'Contraseña incorrecta.'; exit 3" << true;
    QTest::newRow("token, status 1") << 2 << "printf 'otro error'; exit 1" << false;
    QTest::newRow("remote service, status 3") << 1 << "printf 'error'; exit 3" << false;
}

void TestSigner::passwordRefused()
{
    QFETCH(int, type);
    QFETCH(QString, script);
    QFETCH(bool, refused);
    InstallFixture fixture;
    QVERIFY(fixture.setJavaScript(script));
    const Seen seen = RunSigner(TSignType(type), {});
    QCOMPARE(seen.finals, 1);
    QVERIFY(!seen.success);
    QCOMPARE(seen.refused, refused ? 1 : 0);
    // Whenever refused fires, it must come before the single failure event.
    QVERIFY(seen.refusedBeforeFinal);
}

// A cancel, here from the log event while the worker waits for it, ends the back end and what it
// started, removes the part file it left, and no event follows; the worker still frees itself.
void TestSigner::cancelEndsTheBackendAndWhatItStarted()
{
    InstallFixture fixture;
    // The script starts a long sleep in the background and records its pid and its own pid three
    // folders up, in the installation root. It then leaves a part file, prints one chunk and
    // waits, so it never ends on its own.
    QVERIFY(
        fixture.setJavaScript(kFindOutput + QStringLiteral("/bin/sleep 600 & echo $! > ../../../child.pid\n"
                                                           "echo $$ > ../../../backend.pid\n"
                                                           ": > \"${OUT%/*}/.firmado.pdf.$$.ab.part\"\n"
                                                           "printf 'esperando el PIN'\nwait")));
    auto* signer =
        new TSigner(true, {OutputLine(stToken, fixture.path(QStringLiteral("firmado.pdf")))}, stToken);
    QPointer<TSigner> guard(signer);
    int logs = 0;
    int finals = 0;
    // Cancel is called from inside the first log callback, while the worker is waiting for that
    // callback to return.
    signer->FOnLogger = [&](const QString&) {
        ++logs;
        signer->Cancel();
    };
    signer->FOnError = [&](const QString&, const QString&) { ++finals; };
    signer->FOnSuccess = [&](const QString&, const QString&) { ++finals; };
    QEventLoop loop;
    QObject::connect(signer, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    signer->start();
    loop.exec();
    QVERIFY(guard.isNull());
    // Exactly one log and no final event: a cancelled run reports nothing more.
    QCOMPARE(logs, 1);
    QCOMPARE(finals, 0);
    const qint64 backend = ReadPid(fixture.path(QStringLiteral("backend.pid")));
    const qint64 child = ReadPid(fixture.path(QStringLiteral("child.pid")));
    QVERIFY(backend > 0 && child > 0);
    // The back end must already be gone when the worker has freed itself.
    QVERIFY(!Alive(backend));
    // The grandchild may take a moment to end after the worker frees itself, so QTRY_VERIFY polls
    // until its timeout.
    QTRY_VERIFY(!Alive(child));
    QCOMPARE(QDir(fixture.root()).entryList({QStringLiteral("*.part")}, QDir::Hidden | QDir::Files),
             QStringList());
}

void TestSigner::noEvents_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("assigned");
    QTest::addColumn<bool>("backendRuns");
    // For types 0 and 4 the worker neither runs the back end nor fires any event, yet it still
    // frees itself.
    QTest::newRow("type 0") << 0 << true << false;
    QTest::newRow("type 4") << 4 << true << false;
    // With no events assigned the back end still runs, which is shown by the "ran" marker, but
    // nothing is reported.
    QTest::newRow("events unassigned") << 3 << false << true;
}

void TestSigner::noEvents()
{
    QFETCH(int, type);
    QFETCH(bool, assigned);
    QFETCH(bool, backendRuns);
    InstallFixture fixture;
    // The script creates "ran" in the installation root before printing and failing, so the file
    // shows whether the back end started.
    QVERIFY(fixture.setJavaScript(QStringLiteral(": > ../../../ran; printf 'salida'; exit 1")));
    const Seen seen = RunSigner(TSignType(type), {}, assigned);
    QVERIFY(seen.deleted);
    QVERIFY(seen.logs.isEmpty());
    QCOMPARE(seen.finals, 0);
    QCOMPARE(QFile::exists(fixture.path(QStringLiteral("ran"))), backendRuns);
}

void TestSigner::commandLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("received");

    // Rows pair what the caller passes with what the back end should receive. Quotes around a
    // whole value are removed for some names, such as --addQr="true" becoming --addQr=true and
    // --urlVal="" becoming --urlVal=, but kept for --otpPassword and for the key store's --reason.
    QTest::newRow("remote service") << 1 << "/tmp/temp ñ"
                                    << QStringList{"--sourceFile=/d/año 2024/contrato v1.2.pdf",
                                                   "--reason=Firma \"electrónica\"",
                                                   "--addQr=\"true\"",
                                                   "--qrDescr=\"Contrato \"A\"\"",
                                                   "--urlVal=\"\"",
                                                   "--otpPassword=\"123\""}
                                    << QStringList{"--sourceFile=/d/año 2024/contrato v1.2.pdf",
                                                   "--reason=Firma \"electrónica\"",
                                                   "--addQr=true",
                                                   "--qrDescr=Contrato \"A\"",
                                                   "--urlVal=",
                                                   "--otpPassword=\"123\""};
    // The password keeps its inner quote once the outer pair is removed: "pä"ss wörd" becomes
    // pä"ss wörd.
    QTest::newRow("key store, TEMP unset")
        << 3 << QString()
        << QStringList{"--input=/d/ñandú.pdf", "--method=\"pfx\"", "--pfxPath=\"/k/mi llave.pfx\"",
                       "--password=\"pä\"ss wörd\"", "--reason=\"Firma\""}
        << QStringList{"--input=/d/ñandú.pdf", "--method=pfx", "--pfxPath=/k/mi llave.pfx",
                       "--password=pä\"ss wörd", "--reason=\"Firma\""};
}

// The exact argv, environment, working directory and standard input the back end gets.
void TestSigner::commandLine()
{
    QFETCH(int, type);
    QFETCH(QString, temp);
    QFETCH(QStringList, args);
    QFETCH(QStringList, received);
    // The installation folder name holds a blank and ñ, so paths must reach the back end as
    // single, unchanged arguments.
    InstallFixture fixture(QStringLiteral("instalación plumark"));
    QVERIFY(fixture.isValid());
    // A non-blocking read of standard input fails with EAGAIN only while its pipe is open and empty.
    QVERIFY(fixture.setJavaScript(QStringLiteral("/bin/cat /proc/$$/cmdline > argv.bin\n"
                                                 "/bin/cat /proc/$$/environ > env.bin\n"
                                                 "/bin/readlink /proc/$$/fd/0 > stdin.txt\n"
                                                 "/bin/dd iflag=nonblock count=1 of=/dev/null 2>> stdin.txt\n"
                                                 "exit 0")));
    // A null temp unsets TEMP, and the expected argv then has an empty -Djava.io.tmpdir= value.
    const TempVariable tempVariable(temp);
    const QString d = fixture.root();
    const bool remote = type == stFirmaGOB;

    // Changing the caller's list after construction must not reach the back end: "--changed" and
    // "--added" never appear in received.
    const Seen seen = RunSigner(TSignType(type), args, true, [](QStringList& callerList) {
        callerList[0] = QStringLiteral("--changed");
        callerList.append(QStringLiteral("--added"));
    });
    QVERIFY(seen.deleted);
    // The script exits 0 without writing a signed file, so the run ends with kEnded.
    QCOMPARE(seen.message, kEnded); // it wrote no signed file

    // argv begins with /bin/sh because the java file is a shell script run through its first line;
    // the JVM options follow.
    QStringList argv{QStringLiteral("/bin/sh"), d + QStringLiteral("/bin/plumark/runtime/bin/java"),
                     QStringLiteral("-Djava.io.tmpdir=") + temp};
    if (!remote)
        argv << QStringLiteral("-Dlogback.configurationFile=") + d + QStringLiteral("/conf/logback.xml");
    argv << QStringLiteral("-jar") << QStringLiteral("-Dfile.encoding=UTF-8")
         << d + (remote ? QStringLiteral("/bin/plumark/plumark.jar")
                        : QStringLiteral("/bin/plumark/quillex.jar"))
         << received;
    const QString cwd = d + QStringLiteral("/bin/plumark/runtime/");
    QCOMPARE(ReadNulSeparated(cwd + QStringLiteral("argv.bin")), argv);

    // Sorted so that order does not matter. The expected list is already in sorted order:
    // JWT_TOKEN_PATH before LC_ALL before SYSTEMROOT.
    QStringList environment = ReadNulSeparated(cwd + QStringLiteral("env.bin"));
    environment.sort();
    QStringList expected{QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("SYSTEMROOT=C:\\Windows\\")};
    if (remote)
        expected.prepend(QStringLiteral("JWT_TOKEN_PATH=") + d + QStringLiteral("/bin/plumark/jwt_tokens/"));
    // Exact equality: the back end gets only these variables and nothing inherited.
    QCOMPARE(environment, expected);

    const QString stdinState = ReadText(cwd + QStringLiteral("stdin.txt"));
    // "pipe:" means standard input is a pipe. "unavailable" comes from dd's EAGAIN error, which
    // shows the pipe is still open and empty.
    QVERIFY2(stdinState.startsWith(QLatin1String("pipe:")) &&
                 stdinState.contains(QLatin1String("unavailable")),
             qPrintable(stdinState));
}

// The same through the real Java runtime: what the JVM and the program inside it read.
void TestSigner::commandLineThroughJava()
{
#ifndef ARGS_ECHO_JAR
    // ARGS_ECHO_JAR is set at build time only when a jar could be built, so without it this test
    // is skipped.
    QSKIP("no Java compiler at build time");
#else
    QFETCH(int, type);
    QFETCH(QString, temp);
    QFETCH(QStringList, args);
    QFETCH(QStringList, received);
    InstallFixture fixture(QStringLiteral("instalación plumark"));
    QVERIFY(fixture.isValid());
    const QString jar = fixture.path(type == stFirmaGOB ? QStringLiteral("bin/plumark/plumark.jar")
                                                        : QStringLiteral("bin/plumark/quillex.jar"));
    // The jar named by the type is replaced by the echo jar, which writes what the JVM handed it
    // into java-args.bin, java-env.bin and java-props.bin.
    QFile::remove(jar);
    QVERIFY(QFile::copy(QStringLiteral(ARGS_ECHO_JAR), jar));
    const TempVariable tempVariable(temp);
    const QString d = fixture.root();

    const Seen seen = RunSigner(TSignType(type), args);
    QVERIFY(seen.deleted);
    // The echo jar prints one block, which must survive the round trip through UTF-8 unchanged.
    QCOMPARE(seen.logs, QStringList{"{\"resultado\":\"sí, ñandú\"}"});
    QCOMPARE(seen.message, kEnded); // it wrote no signed file
    QCOMPARE(seen.output, QStringLiteral("{\"resultado\":\"sí, ñandú\"}\r\n"));

    const QString cwd = d + QStringLiteral("/bin/plumark/runtime/");
    QCOMPARE(ReadNulSeparated(cwd + QStringLiteral("java-args.bin")), received);
    QStringList expectedEnv{QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("SYSTEMROOT=C:\\Windows\\")};
    if (type == stFirmaGOB)
        expectedEnv.prepend(QStringLiteral("JWT_TOKEN_PATH=") + d +
                            QStringLiteral("/bin/plumark/jwt_tokens/"));
    QCOMPARE(ReadNulSeparated(cwd + QStringLiteral("java-env.bin")), expectedEnv);
    // For type 1 no logback option is passed, and the expected property value is then empty.
    const QString logback = type == stFirmaGOB ? QString() : d + QStringLiteral("/conf/logback.xml");
    QCOMPARE(ReadNulSeparated(cwd + QStringLiteral("java-props.bin")),
             (QStringList{QStringLiteral("java.io.tmpdir=") + temp,
                          QStringLiteral("logback.configurationFile=") + logback,
                          QStringLiteral("file.encoding=UTF-8")}));
#endif
}

// Uses a QCoreApplication, whose thread is the one checkThread compares against.
QTEST_GUILESS_MAIN(TestSigner)
#include "test_signer.moc"
