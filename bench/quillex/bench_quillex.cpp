// Wall time of one signing of a one-page PDF: through the signing worker and quillex.jar, and by
// pdfsig -add-signature with the same key in an NSS database. Both make an invisible SHA-256
// signature. Prints the median and fastest of each and the ratio of the medians.
//
//   bench_quillex [runs]      (default 7)
#include "backendargs.h"
#include "globalvars.h"
#include "installfixture.h"
#include "signkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

using namespace signkit;

namespace
{

struct Figures {
    double median = 0, fastest = 0;
};

Figures figures(QVector<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    return {double(ms.at(ms.size() / 2)), double(ms.first())};
}

int fail(const char* what)
{
    std::fprintf(stderr, "bench_quillex: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;

    InstallFixture install(QStringLiteral("bench"));
    if (!install.isValid() || !QFile::exists(install.path(QStringLiteral("bin/plumark/quillex.jar"))))
        return fail("no installation folder with quillex.jar (build the project first)");
    Identity id;
    const QString pfx = install.path(QStringLiteral("keystore/firmante.p12"));
    const QString nss = install.path(QStringLiteral("nss"));
    const QString pdf = install.path(QStringLiteral("una pagina.pdf"));
    if (!makeIdentity(install.path(QStringLiteral("keystore")), QStringLiteral("Firmante"), id) ||
        !makePfx(id, pfx, QStringLiteral("clave")) || !writePdf(pdf, {{QRectF(0, 0, 612, 792), {}, 0}}))
        return fail("could not make the key store or the PDF");
    if (!QDir().mkpath(nss) ||
        runTool(QStringLiteral("certutil"), {"-N", "-d", "sql:" + nss, "--empty-password"}).exitCode != 0 ||
        runTool(QStringLiteral("pk12util"), {"-i", pfx, "-d", "sql:" + nss, "-W", "clave"}).exitCode != 0)
        return fail("could not make the NSS database (libnss3-tools)");

    GSignMethod = stPFX;
    GSourceFile = pdf;
    GOutputFile = install.path(QStringLiteral("firmado.pdf"));
    GPfxPath = pfx;
    GKeyPassword = QStringLiteral("clave");
    GVisibleSignature = false;
    GSignPage = 1;
    GReason = QStringLiteral("Prueba");
    QStringList args;
    BuildTokenPfxArgs(args);

    QVector<qint64> quillex, pdfsig;
    for (int i = 0; i < runs; ++i) {
        const SignOutcome run = runSigner(args);
        if (!run.success)
            return fail(qPrintable(QStringLiteral("quillex.jar failed: ") + run.message));
        quillex << run.elapsedMs;

        const QString out = install.path(QStringLiteral("pdfsig.pdf"));
        QFile::remove(out);
        QElapsedTimer timer;
        timer.start();
        const ToolResult r =
            runTool(QStringLiteral("pdfsig"), {"-add-signature", "-nssdir", "sql:" + nss, "-nick", "firmante",
                                               "-reason", "Prueba", pdf, out});
        pdfsig << timer.elapsed();
        if (r.exitCode != 0 || !QFile::exists(out))
            return fail(qPrintable(QStringLiteral("pdfsig failed: ") + r.output));
    }
    const Figures q = figures(quillex), p = figures(pdfsig);
    std::printf("one-page PDF, invisible signature, %d runs each\n", runs);
    std::printf("TSigner + quillex.jar (cold JVM): median %6.0f ms, fastest %6.0f ms\n", q.median, q.fastest);
    std::printf("pdfsig -add-signature (NSS):      median %6.0f ms, fastest %6.0f ms\n", p.median, p.fastest);
    std::printf("ratio of medians: %.1f\n", q.median / p.median);
    return 0;
}
