// How much the main window adds to poppler's tools when it loads a document and pages through it.
//
//   build/bench/mainwin/bench_mainwin [rounds]      (default 30)
//   QT_SCALE_FACTOR=2 build/bench/mainwin/bench_mainwin [rounds]
//
// The second form runs at a device pixel ratio of 2, where the page is drawn with four times the
// pixels: its window times against the first form's give the cost of the denser picture.
//
// Each round times, by the wall clock, a window run and the bare tool runs it is made of (the
// same command lines, started and awaited the same way), one right after the other, which one
// first alternating. What is printed is the median of each side and the median of the rounds'
// ratios: a change in the machine's load lands on both sides of a ratio alike.
#include "application.h"
#include "dialogrecorder.h"
#include "installfixture.h"
#include "mainpanel.h"
#include "modalcloser.h"
#include "pagelogic.h"
#include "paths.h"
#include "pdfmaker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>

namespace
{

const int kPages = 20;
QString g_pdf;
QString g_png;
QSize g_pixels; // the picture's size as the window asks for it

void RunTool(const char* tool, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(InstallPath(QStringLiteral("bin/poppler/Library/bin")));
    p.start(InstallPath(QStringLiteral("bin/poppler/Library/bin/") + QLatin1String(tool)), args);
    p.waitForFinished(-1);
    p.readAllStandardOutput();
}

void PageSizeRun(int page)
{
    RunTool("pdfinfo", {g_pdf, "-f", QString::number(page), "-l", QString::number(page)});
}

void RenderRun(int page)
{
    RunTool("pdftoppm",
            {"-png", "-r", "200", "-f", QString::number(page), "-l", QString::number(page), "-scale-to-x",
             QString::number(g_pixels.width()), "-scale-to-y", QString::number(g_pixels.height()),
             "-singlefile", "-cropbox", g_pdf, g_png.chopped(4)});
}

// The wall time of one run, in milliseconds.
template <typename Run> double WallMs(Run run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

double Median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Runs window and bare in turn, rounds times, and prints the medians.
template <typename Window, typename Bare> void Compare(const char* what, int rounds, Window window, Bare bare)
{
    QVector<double> windowMs, bareMs, ratios;
    for (int i = 0; i < rounds; ++i) {
        double w, b;
        if (i % 2 == 0) {
            w = WallMs(window);
            b = WallMs(bare);
        } else {
            b = WallMs(bare);
            w = WallMs(window);
        }
        windowMs << w;
        bareMs << b;
        ratios << w / b;
    }
    std::printf("%s: window %.1f ms, bare tools %.1f ms (medians of %d); median of the ratios %.3f\n", what,
                Median(windowMs), Median(bareMs), rounds, Median(ratios));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PlumarkApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;

    InstallFixture fixture;
    DialogRecorder boxes;
    g_pdf = fixture.path(QStringLiteral("documento.pdf"));
    g_png = fixture.path(QStringLiteral("bare_page.png"));
    if (!fixture.isValid() || !WriteSamplePdf(g_pdf, QList<QSizeF>(kPages, QSizeF(612, 792)))) {
        std::fprintf(stderr, "cannot lay out the installation folder\n");
        return 1;
    }
    // Its first activation warns that the user has no profile and opens the configuration form,
    // which is closed unseen; only boxes of the runs count.
    ModalCloser configForm;
    FPanel = new TFPanel();
    FPanel->show();
    QCoreApplication::processEvents();
    boxes.clear();
    g_pixels = PreviewRenderSize(QSize(612, 792), FPanel->devicePixelRatioF()).pixels;
    std::printf("device pixel ratio %g: a letter page is drawn with %d x %d pixels\n",
                FPanel->devicePixelRatioF(), g_pixels.width(), g_pixels.height());

    Compare(
        "load page 1", rounds, [] { FPanel->LoadPdfFile(g_pdf); },
        [] {
            PageSizeRun(1);
            RunTool("pdfinfo", {g_pdf});
            RenderRun(1);
        });
    FPanel->LoadPdfFile(g_pdf);
    int windowPage = 1;
    int barePage = 1;
    Compare(
        "next page", rounds,
        [&] {
            if (windowPage == kPages) {
                FPanel->NavigatePDF(navFirst);
                windowPage = 1;
            }
            FPanel->NavigatePDF(navNext);
            ++windowPage;
        },
        [&] {
            barePage = barePage % kPages + 1;
            PageSizeRun(barePage);
            RenderRun(barePage);
        });
    QFile::remove(g_png);
    if (!boxes.messages.isEmpty())
        std::printf("boxes shown during the runs: %lld (first: %s)\n",
                    static_cast<long long>(boxes.messages.size()), qPrintable(boxes.messages.first().text));
    delete FPanel;
    return 0;
}
