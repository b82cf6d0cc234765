// How much the main window adds to poppler's tools when it loads a document and pages through it.
//
//   build/bench/mainwin/bench_mainwin
//
// Each window run is timed next to the bare tool runs it is made of (the same command lines,
// started and awaited the same way), and the ratios are printed at the end.
#include "application.h"
#include "dialogrecorder.h"
#include "installfixture.h"
#include "mainpanel.h"
#include "modalcloser.h"
#include "paths.h"
#include "pdfmaker.h"

#include <QDir>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace
{

const int kPages = 20;
QString g_pdf;
QString g_png;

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
    RunTool("pdftoppm", {"-png", "-r", "200", "-f", QString::number(page), "-l", QString::number(page),
                         "-scale-to-x", "612", "-scale-to-y", "792", "-singlefile", g_pdf, g_png.chopped(4)});
}

void BM_WindowLoad(benchmark::State& state)
{
    for (auto _ : state)
        FPanel->LoadPdfFile(g_pdf);
}

void BM_ToolsLoad(benchmark::State& state)
{
    for (auto _ : state) {
        PageSizeRun(1);
        RunTool("pdfinfo", {g_pdf});
        RenderRun(1);
    }
    QFile::remove(g_png);
}

void BM_WindowNextPage(benchmark::State& state)
{
    FPanel->LoadPdfFile(g_pdf);
    int page = 1;
    for (auto _ : state) {
        if (page == kPages) {
            state.PauseTiming();
            FPanel->NavigatePDF(navFirst);
            page = 1;
            state.ResumeTiming();
        }
        FPanel->NavigatePDF(navNext);
        ++page;
    }
}

void BM_ToolsNextPage(benchmark::State& state)
{
    int page = 1;
    for (auto _ : state) {
        page = page % kPages + 1;
        PageSizeRun(page);
        RenderRun(page);
    }
    QFile::remove(g_png);
}

BENCHMARK(BM_WindowLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ToolsLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WindowNextPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ToolsNextPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The console report, and the mean real time of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio(const char* what, const char* window, const char* tools) const
    {
        if (times.count(window) && times.count(tools))
            std::printf("%s: window / bare tools = %.3f\n", what, times.at(window) / times.at(tools));
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PlumarkApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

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

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("load page 1", "BM_WindowLoad", "BM_ToolsLoad");
    reporter.printRatio("next page", "BM_WindowNextPage", "BM_ToolsNextPage");
    if (!boxes.messages.isEmpty())
        std::printf("boxes shown during the runs: %lld (first: %s)\n",
                    static_cast<long long>(boxes.messages.size()), qPrintable(boxes.messages.first().text));
    delete FPanel;
    return 0;
}
