// One signing of a one-page PDF: through the signing worker, quillex.jar and the installed Java
// runtime (a cold JVM each time), and by pdfsig -add-signature with the same key in an NSS
// database. Both make an invisible SHA-256 signature. The two alternate run by run, which one
// first alternating too; each run is a fresh process of this program that signs once and reports
// the wall time and the peak resident memory of what it started (the JVM, or pdfsig). Prints the
// medians of each and the ratios of the medians.
//
//   bench_quillex [runs]      (default 9)
#include "backendargs.h"
#include "childruns.h"
#include "globalvars.h"
#include "installfixture.h"
#include "paths.h"
#include "signkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace benchkit;
using namespace signkit;

namespace
{

const QString kPdf = QStringLiteral("una pagina.pdf");
const QString kPfx = QStringLiteral("keystore/firmante.p12");
const QString kPassword = QStringLiteral("clave");

int fail(const QString& what)
{
    std::fprintf(stderr, "bench_quillex: %s\n", qPrintable(what));
    return 1;
}

// One signing in the folder made by the parent, the current directory: "<ms> <peak KiB>" on
// standard output, or a reason on standard error and status 1.
int signOnce(const QString& how)
{
    QElapsedTimer timer;
    if (how == QLatin1String("java")) {
        GSignMethod = stPFX;
        GSourceFile = InstallPath(kPdf);
        GOutputFile = InstallPath(QStringLiteral("firmado.pdf"));
        GPfxPath = InstallPath(kPfx);
        GKeyPassword = kPassword;
        GVisibleSignature = false;
        GSignPage = 1;
        GReason = QStringLiteral("Prueba");
        QStringList args;
        BuildTokenPfxArgs(args);
        QFile::remove(GOutputFile);
        timer.start();
        const SignOutcome run = runSigner(args);
        if (!run.success)
            return fail(QStringLiteral("quillex.jar failed: ") + run.message);
    } else {
        const QString out = InstallPath(QStringLiteral("pdfsig.pdf"));
        QFile::remove(out);
        timer.start();
        const ToolResult r =
            runTool(QStringLiteral("pdfsig"),
                    {"-add-signature", "-nssdir", "sql:" + InstallPath(QStringLiteral("nss")), "-nick",
                     "firmante", "-reason", "Prueba", InstallPath(kPdf), out});
        if (r.exitCode != 0 || !QFile::exists(out))
            return fail(QStringLiteral("pdfsig failed: ") + r.output);
    }
    const qint64 ns = timer.nsecsElapsed();
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%.1f %ld\n", ns / 1e6, usage.ru_maxrss);
    return 0;
}

struct Side {
    QVector<double> ms, kib;
};

bool runOnce(const QString& how, const QString& folder, Side& side)
{
    const QVector<double> figures = runChild(folder, how);
    if (figures.size() < 2)
        return false;
    side.ms << figures[0];
    side.kib << figures[1];
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--one"))
        return signOnce(QString::fromLatin1(argv[2]));
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;

    InstallFixture install(QStringLiteral("bench"));
    if (!install.isValid() || !QFile::exists(install.path(QStringLiteral("bin/plumark/quillex.jar"))))
        return fail(QStringLiteral("no installation folder with quillex.jar (build the project first)"));
    Identity id;
    const QString pfx = install.path(kPfx);
    const QString nss = install.path(QStringLiteral("nss"));
    if (!makeIdentity(install.path(QStringLiteral("keystore")), QStringLiteral("Firmante"), id) ||
        !makePfx(id, pfx, kPassword) || !writePdf(install.path(kPdf), {{QRectF(0, 0, 612, 792), {}, 0}}))
        return fail(QStringLiteral("could not make the key store or the PDF"));
    if (!QDir().mkpath(nss) ||
        runTool(QStringLiteral("certutil"), {"-N", "-d", "sql:" + nss, "--empty-password"}).exitCode != 0 ||
        runTool(QStringLiteral("pk12util"), {"-i", pfx, "-d", "sql:" + nss, "-W", kPassword}).exitCode != 0)
        return fail(QStringLiteral("could not make the NSS database (libnss3-tools)"));

    const QString loadBefore = loadAverage();
    Side java, pdfsig;
    for (int i = 0; i < runs; ++i) {
        const bool javaFirst = i % 2 == 0;
        if (!runOnce(javaFirst ? "java" : "pdfsig", install.root(), javaFirst ? java : pdfsig) ||
            !runOnce(javaFirst ? "pdfsig" : "java", install.root(), javaFirst ? pdfsig : java))
            return fail(QStringLiteral("a signing failed"));
    }
    const double jMs = median(java.ms), pMs = median(pdfsig.ms);
    const double jMiB = median(java.kib) / 1024, pMiB = median(pdfsig.kib) / 1024;
    std::printf("one-page PDF, invisible signature, %d runs each (load average %s before, %s after)\n", runs,
                qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf("worker + quillex.jar on the runtime: median %6.0f ms (fastest %4.0f), peak %5.1f MiB\n", jMs,
                *std::min_element(java.ms.begin(), java.ms.end()), jMiB);
    std::printf("pdfsig -add-signature (NSS):         median %6.0f ms (fastest %4.0f), peak %5.1f MiB\n", pMs,
                *std::min_element(pdfsig.ms.begin(), pdfsig.ms.end()), pMiB);
    std::printf("ratio of medians: wall time %.2f, peak memory %.2f\n", jMs / pMs, jMiB / pMiB);
    return 0;
}
