// One remote signing of a one-page PDF, visible, attended: through the signing worker, plumark.jar
// and the installed Java runtime (a cold JVM each time) against the loopback signing service. With
// another plumark.jar given (another build's), the two alternate run by run, which one first
// alternating too, each from an installation folder of its own on the same runtime and the same
// service; each run is a fresh process of this program that signs once and reports the wall time,
// the CPU time and the peak resident memory of the JVM (the CPU time is the steadier figure on a
// busy machine: the wall time waits for the service too). Prints the medians and, with two jars,
// their differences.
//
// With a page count, the document has that many pages of text instead of one blank page: what the
// check of the signed answer compares grows with it.
//
//   bench_remote [runs] [OTHER/plumark.jar] [pages]      (default 9 runs, 1 page)
#include "backendargs.h"
#include "childruns.h"
#include "globalvars.h"
#include "installfixture.h"
#include "loopbackservice.h"
#include "paths.h"
#include "pdfwriter.h"
#include "signkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace benchkit;
using namespace signkit;

namespace
{

const QString kPdf = QStringLiteral("una pagina.pdf");
const QString kImage = QStringLiteral("firmas/Firma-1.png");
const ServiceAccount kAccount{QStringLiteral("api-token-bench"), QStringLiteral("secreto-bench"),
                              QStringLiteral("123456"), QStringLiteral("Entidad de Prueba"),
                              QStringLiteral("11111111")};

int fail(const QString& what)
{
    std::fprintf(stderr, "bench_remote: %s\n", qPrintable(what));
    return 1;
}

// One signing in the folder made by the parent, the current directory, against the service at
// url: "<wall ms> <peak KiB> <CPU ms>" on standard output, or a reason on standard error and status 1.
int signOnce(const QString& url)
{
    GSignMethod = stFirmaGOB;
    GSourceFile = InstallPath(kPdf);
    GOutputFile = InstallPath(QStringLiteral("firmado.pdf"));
    GVisibleSignature = true;
    GLlx = 100, GLly = 150, GUrx = 280, GUry = 240;
    GSignatureImage = InstallPath(kImage);
    GSignPage = 1;
    GEntity = kAccount.entity;
    GRun = kAccount.run;
    GPurpose = QStringLiteral("Propósito General");
    GOtpPassword = kAccount.otp;
    GSecretKey = kAccount.secretKey;
    GApiTokenKey = kAccount.apiTokenKey;
    GApiUrl = url;
    QStringList args;
    BuildFirmaGobArgs(args);
    QFile::remove(GOutputFile);
    QElapsedTimer timer;
    timer.start();
    const SignOutcome run = runSigner(args, 120000, stFirmaGOB);
    const qint64 ns = timer.nsecsElapsed();
    if (!run.success)
        return fail(QStringLiteral("plumark.jar failed: ") + run.message);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    std::printf("%.1f %ld %.1f\n", ns / 1e6, usage.ru_maxrss, ms(usage.ru_utime) + ms(usage.ru_stime));
    return 0;
}

struct Side {
    QString folder;
    QVector<double> ms, kib, cpu;
};

bool runOnce(Side& side, const QString& url)
{
    const QVector<double> figures = runChild(side.folder, url);
    if (figures.size() < 3)
        return false;
    side.ms << figures[0];
    side.kib << figures[1];
    side.cpu << figures[2];
    return true;
}

// pages pages of letter size, each with lines of text in one shared font, in a stream of its own.
QByteArray textPages(int pages)
{
    if (pages <= 1)
        return MakePdfPages({"/MediaBox [0 0 612 792]"});
    const QByteArray font = QByteArray::number(pages + 3) + " 0 R";
    QList<QByteArray> entries, objects{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 0; i < pages; ++i) {
        entries << "/MediaBox [0 0 612 792] /Resources << /Font << /F1 " + font + " >> >> /Contents " +
                       QByteArray::number(pages + 4 + i) + " 0 R";
        QByteArray text = "BT /F1 11 Tf 72 740 Td 14 TL\n";
        for (int line = 0; line < 45; ++line)
            text += "(Pagina " + QByteArray::number(i + 1) + ", linea " + QByteArray::number(line + 1) +
                    ": texto de prueba del documento de muchas paginas.) '\n";
        text += "ET";
        objects << "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
    }
    return MakePdfPages(entries, objects);
}

// An installation folder with the document and the picture, and a copy of jar (of the build's
// plumark.jar when empty) in place of the link to the build's: both sides alike.
std::unique_ptr<InstallFixture> layOut(const QString& name, const QString& jar, int pages)
{
    auto install = std::make_unique<InstallFixture>(name);
    const QString target = install->path(QStringLiteral("bin/plumark/plumark.jar"));
    const QString source = jar.isEmpty() ? QFileInfo(target).canonicalFilePath() : jar;
    if (!install->isValid() || source.isEmpty() || !QFile::remove(target) || !QFile::copy(source, target) ||
        !WriteFile(install->path(kPdf), textPages(pages)) || !writeHalfRedPng(install->path(kImage), 60, 30))
        return nullptr;
    return install;
}

void report(const char* what, const Side& side)
{
    std::printf("%s median %6.0f ms (fastest %4.0f), CPU %5.0f ms, peak %5.1f MiB\n", what, median(side.ms),
                *std::min_element(side.ms.begin(), side.ms.end()), median(side.cpu), median(side.kib) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--one"))
        return signOnce(QString::fromUtf8(argv[2]));
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    const QString other = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int pages = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 1;
    if (!other.isEmpty() && !QFile::exists(other))
        return fail(QStringLiteral("no such jar: ") + other);

    LoopbackService service;
    if (!service.start(kAccount))
        return fail(QStringLiteral("the loopback signing service did not start"));
    const auto mine = layOut(QStringLiteral("este plumark"), QString(), pages);
    const auto theirs = other.isEmpty() ? nullptr : layOut(QStringLiteral("otro plumark"), other, pages);
    if (!mine || (!other.isEmpty() && !theirs))
        return fail(QStringLiteral("no installation folder with plumark.jar (build the project first)"));

    const QString url = service.url();
    const QString loadBefore = loadAverage();
    Side a{mine->root(), {}, {}, {}}, b{theirs ? theirs->root() : QString(), {}, {}, {}};
    for (int i = 0; i < runs; ++i) {
        if (!theirs) {
            if (!runOnce(a, url))
                return fail(QStringLiteral("a signing failed"));
            continue;
        }
        const bool mineFirst = i % 2 == 0;
        if (!runOnce(mineFirst ? a : b, url) || !runOnce(mineFirst ? b : a, url))
            return fail(QStringLiteral("a signing failed"));
    }
    std::printf("%d-page PDF, visible attended signing through the loopback service, %d runs each "
                "(load average %s before, %s after)\n",
                pages, runs, qPrintable(loadBefore), qPrintable(loadAverage()));
    report("this build's plumark.jar:", a);
    if (theirs) {
        report("the other plumark.jar:   ", b);
        // Run i of each side ran back to back: their difference is the steadier figure on a busy machine.
        QVector<double> wall, cpu;
        for (int i = 0; i < runs; ++i) {
            wall << a.ms[i] - b.ms[i];
            cpu << a.cpu[i] - b.cpu[i];
        }
        std::printf("this build's minus the other's: difference of medians wall %+.1f ms (ratio %.3f), CPU "
                    "%+.1f ms;\n  median of the run-by-run differences wall %+.1f ms, CPU %+.1f ms\n",
                    median(a.ms) - median(b.ms), median(a.ms) / median(b.ms), median(a.cpu) - median(b.cpu),
                    median(wall), median(cpu));
    }
    return 0;
}
