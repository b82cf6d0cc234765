// What the main window adds to one signing: the time from the click on "Firmar" (the password
// already given) to the success event, against a bare run of the same back end with the same
// command line, environment and working directory, started and awaited on its own. The two are
// interleaved, each taking the lead in turn; the medians and their ratio are printed.
//
//   bench_signrun [runs]      (default 9)
//
// The profile holds the remote service's three secrets, as a user's profile may, so that the
// profile reload before each run decrypts them as it would.
#include "application.h"
#include "paths.h"
#include "signrunfixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>

namespace
{

const QString kDone = QStringLiteral("Proceso de firma completado exitosamente.");

int Fail(const QString& what)
{
    std::fprintf(stderr, "bench_signrun: %s\n", qPrintable(what));
    return 1;
}

double Median(QVector<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    return double(ms.at(ms.size() / 2));
}

// Loads the document, presses "Firmar" and waits for the box of the run's end. The time to that
// box, or -1 when the run failed.
qint64 WindowRun(SignRunFixture& f, const QString& pdf)
{
    f.Load(pdf);
    f.dialogs.clear();
    QEventLoop loop;
    QElapsedTimer timer;
    qint64 elapsed = -1;
    bool done = false;
    f.dialogs.onMessage = [&](const MessageBoxRequest& box) {
        elapsed = timer.elapsed();
        done = box.text == kDone;
        loop.quit();
    };
    timer.start();
    f.Action("TBSign")->trigger();
    if (elapsed < 0)
        loop.exec();
    f.dialogs.onMessage = nullptr;
    return done ? elapsed : -1;
}

// The back end started as the worker starts it, run to its end. The time, or -1 when it failed.
qint64 BareRun(const QStringList& arguments)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SYSTEMROOT"), QStringLiteral("C:\\Windows\\"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess process;
    process.setProgram(InstallPath(QStringLiteral("bin/plumark/runtime/bin/java")));
    process.setArguments(arguments);
    process.setWorkingDirectory(InstallPath(QStringLiteral("bin/plumark/runtime/")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (!process.waitForFinished(-1))
        return -1;
    process.readAll();
    const qint64 elapsed = timer.elapsed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? elapsed : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PlumarkApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;

    SignRunFixture f;
    const QString java = f.install.path(QStringLiteral("bin/plumark/runtime/bin/java"));
    const QString realJava = QFileInfo(java).symLinkTarget();
    if (!f.install.isValid() || !QFile::exists(f.install.path(QStringLiteral("bin/plumark/quillex.jar"))))
        return Fail(QStringLiteral("no installation folder with quillex.jar (build the project first)"));
    if (!f.AddUserAndLogIn())
        return Fail(QStringLiteral("could not log in"));
    if (!f.MakeKeyStore(QStringLiteral("firmante.p12"), QStringLiteral("clave"),
                        QStringLiteral("Firmante")) ||
        !signkit::writeHalfRedPng(f.install.path(QStringLiteral("firmas/Firma-1.png")), 60, 30))
        return Fail(QStringLiteral("could not make the key store or the picture"));
    ProfileChoice choice;
    choice.keyStore = QStringLiteral("firmante.p12");
    choice.image = QStringLiteral("Firma-1.png");
    choice.reason = QStringLiteral("Prueba");
    choice.apiTokenKey = QStringLiteral("token-de-la-api");
    choice.secretKey = QStringLiteral("clave-secreta");
    choice.apiUrl = QStringLiteral("https://firma.example/api");
    f.StoreProfile(choice);
    const QString pdf = f.MakeDocument(QStringLiteral("documento.pdf"), 1);
    const QString out = f.docs + QStringLiteral("/documento_signed.pdf");
    if (!f.HoldPassword(QStringLiteral("clave")))
        return Fail(QStringLiteral("could not load the profile"));
    f.Load(pdf);
    f.Drag(QPoint(100, 100), QPoint(280, 190));

    // The command line the window gives the back end, noted once by a stand-in that then ends as
    // a signing does: its success block, and a file at the output.
    if (!f.install.setJavaScript(QStringLiteral(
            "printf '%s\\0' \"$@\" > ../../../argv.bin\n"
            "for a; do case \"$a\" in --output=*) printf '%%PDF-1.4\\n' > \"${a#*=}\";; esac; done\n"
            "echo '{estado=OK}'")) ||
        WindowRun(f, pdf) < 0)
        return Fail(QStringLiteral("the stand-in run failed"));
    QFile argv0(f.install.path(QStringLiteral("argv.bin")));
    if (!argv0.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("the stand-in noted no arguments"));
    QStringList arguments = QString::fromUtf8(argv0.readAll()).split(QChar(0));
    arguments.removeLast();
    QFile::remove(java);
    if (!QFile::link(realJava, java))
        return Fail(QStringLiteral("could not put the Java runtime back"));

    QFile::remove(out);
    if (BareRun(arguments) < 0) // warms the disk cache for both
        return Fail(QStringLiteral("the bare run failed"));
    QVector<qint64> window, bare;
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            QFile::remove(out);
            const bool windowTurn = (i + k) % 2 == 0;
            const qint64 ms = windowTurn ? WindowRun(f, pdf) : BareRun(arguments);
            if (ms < 0)
                return Fail(windowTurn ? QStringLiteral("the window's run failed: ") +
                                             f.dialogs.messages.value(0).text
                                       : QStringLiteral("the bare run failed"));
            (windowTurn ? window : bare) << ms;
        }
    }
    const double w = Median(window), b = Median(bare);
    std::printf("one-page PDF, visible signature, key store, %d runs each, interleaved\n", runs);
    std::printf("click on \"Firmar\" to the success event: median %6.0f ms\n", w);
    std::printf("bare run of quillex.jar, same arguments: median %6.0f ms\n", b);
    std::printf("ratio of medians: %.3f\n", w / b);
    return 0;
}
