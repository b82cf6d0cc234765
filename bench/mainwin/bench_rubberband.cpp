// What one drag of the signature rectangle costs: a scripted drag of 60 moves on a letter page and
// on a 5000 x 5000-point page, each move painted as the window would paint it, timed in process
// CPU time. A move should cost the same whatever the page size.
//
//   build/bench/mainwin/bench_rubberband [runs]
#include "application.h"
#include "dialogrecorder.h"
#include "installfixture.h"
#include "mainpanel.h"
#include "modalcloser.h"
#include "pageimage.h"
#include "pdfmaker.h"

#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{

const int kMoves = 60;

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Mouse(TPageImage* image, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), QPointF(image->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(image, &event);
}

// One drag from (100, 100) down and right, within the part of the page that the window shows;
// every move and the release are painted before the next. The process CPU time it took.
double Drag(TPageImage* image)
{
    QCoreApplication::processEvents();
    const double start = CpuSeconds();
    Mouse(image, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    QPoint at(100, 100);
    for (int i = 1; i <= kMoves; ++i) {
        at = QPoint(100 + 5 * i, 100 + 4 * i);
        Mouse(image, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at);
        QCoreApplication::processEvents();
    }
    Mouse(image, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
    QCoreApplication::processEvents();
    return CpuSeconds() - start;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PlumarkApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    InstallFixture fixture;
    DialogRecorder boxes;
    struct Page {
        const char* name;
        QSizeF size;
        QString pdf;
    };
    std::vector<Page> pages = {
        {"letter (612 x 792)", QSizeF(612, 792), fixture.path(QStringLiteral("carta.pdf"))},
        {"5000 x 5000", QSizeF(5000, 5000), fixture.path(QStringLiteral("grande.pdf"))}};
    for (const Page& page : pages) {
        if (!fixture.isValid() || !WriteSamplePdf(page.pdf, {page.size})) {
            std::fprintf(stderr, "cannot lay out the installation folder\n");
            return 1;
        }
    }
    {
        // Its first activation warns that the user has no profile and opens the configuration
        // form, which is closed unseen before any drag is timed.
        ModalCloser configForm;
        FPanel = new TFPanel();
        FPanel->show();
        QCoreApplication::processEvents();
    }
    auto* image = FPanel->findChild<TPageImage*>(QStringLiteral("ImgPageLoader"));

    std::printf("CPU time of one drag of %d moves (%d runs each)\n", kMoves, runs);
    for (const Page& page : pages) {
        boxes.clear();
        FPanel->LoadPdfFile(page.pdf);
        if (!boxes.messages.isEmpty()) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(boxes.messages.first().text));
            return 1;
        }
        std::vector<double> times;
        for (int i = 0; i < runs; ++i)
            times.push_back(Drag(image));
        std::sort(times.begin(), times.end());
        std::printf("%-20s median %8.1f ms   min %8.1f ms   max %8.1f ms\n", page.name,
                    1000 * times[times.size() / 2], 1000 * times.front(), 1000 * times.back());
    }
    delete FPanel;
    return 0;
}
