// What the signature picker costs in memory while it is open with large pictures in firmas/:
// the growth of the process's peak resident size (VmHWM) from just before the picker opens to
// after it has listed and painted its tiles, and the resident size it keeps while open.
//
//   build/bench/firmas/bench_firmas [pictures] [side] [picture.png]
//
// Defaults: 6 pictures of 5700 x 5700. With a file name it also saves what the picker shows
// (after measuring), to compare the tiles' look between versions.
//
//   build/bench/firmas/bench_firmas add [side] [runs]
//
// How long "Agregar Firma" takes, from the click to the new tile listed, for a photographed
// signature as a JPEG of side x side (default 5000, 3 runs): the median of the time waited and of
// the processor time spent (all threads; steadier on a busy machine), and each run's.
#include "application.h"
#include "dialogrecorder.h"
#include "firmas.h"
#include "installfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{

// A field of /proc/self/status in KiB.
long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Sets the peak resident size back to the present one, so that what was spent making the
// pictures does not count.
bool ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

// A signature's strokes across a square picture, with a pen of the given width.
void DrawStrokes(QImage& image, qreal pen)
{
    const int side = image.width();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1a, 0x23, 0x7e), pen));
    QPainterPath stroke(QPointF(side * 0.1, side * 0.6));
    for (int i = 1; i <= 8; ++i)
        stroke.cubicTo(side * (0.1 + 0.1 * i - 0.07), side * 0.3, side * (0.1 + 0.1 * i - 0.03), side * 0.8,
                       side * (0.1 + 0.1 * i), side * 0.6);
    painter.drawPath(stroke);
}

// A signature's strokes on white, the way a scanned one at a high resolution looks: small as a
// file, large once read.
bool WriteSignature(const QString& path, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    DrawStrokes(image, side / 200.0);
    return image.save(path, "PNG");
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// A signature photographed on paper: strokes on an uneven, grainy white, as a phone's JPEG of it.
bool WritePhoto(const QString& path, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int shade = 235 - 25 * (x + y) / (2 * side) + int(noise.bounded(13)) - 6;
            line[x] = qRgb(shade, shade - 2, shade - 6);
        }
    }
    DrawStrokes(image, side / 150.0);
    return image.save(path, "JPG", 90);
}

int BenchAdd(int side, int runs)
{
    InstallFixture fixture;
    DialogRecorder boxes;
    const QString photo = fixture.path(QStringLiteral("foto.jpg"));
    if (!fixture.isValid() || !WritePhoto(photo, side)) {
        std::fprintf(stderr, "cannot lay out the installation folder with the photo\n");
        return 1;
    }
    std::vector<double> seconds, cpu;
    for (int run = 0; run < runs; ++run) {
        QDir(fixture.path(QStringLiteral("firmas"))).removeRecursively();
        QDir().mkpath(fixture.path(QStringLiteral("firmas")));
        auto* picker = new TFFirmas(nullptr);
        picker->show();
        QCoreApplication::processEvents();
        boxes.fileAnswers << photo;
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = ProcessCpuSeconds();
        picker->findChild<QPushButton*>(QStringLiteral("CmdCargar"))->click();
        seconds.push_back(clock.nsecsElapsed() / 1e9);
        cpu.push_back(ProcessCpuSeconds() - cpuBefore);
        const bool added = QFile::exists(fixture.path(QStringLiteral("firmas/Firma-1.png")));
        delete picker;
        if (!added || !boxes.messages.isEmpty()) {
            std::fprintf(stderr, "the picture was not added%s%s\n", boxes.messages.isEmpty() ? "" : ": ",
                         boxes.messages.isEmpty() ? "" : qPrintable(boxes.messages.first().text));
            return 1;
        }
    }
    const auto report = [](const char* what, const std::vector<double>& runs) {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %s: median %.2f s (", what, sorted[sorted.size() / 2]);
        for (size_t i = 0; i < runs.size(); ++i)
            std::printf("%s%.2f", i ? ", " : "", runs[i]);
        std::printf(")\n");
    };
    std::printf("adding a %d x %d JPEG (%lld KB), %d runs\n", side, side,
                static_cast<long long>(QFile(photo).size() / 1024), runs);
    report("time waited   ", seconds);
    report("processor time", cpu);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PlumarkApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "add") == 0)
        return BenchAdd(argc > 2 ? std::max(16, atoi(argv[2])) : 5000,
                        argc > 3 ? std::max(1, atoi(argv[3])) : 3);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 6;
    const int side = argc > 2 ? std::max(16, atoi(argv[2])) : 5700;

    InstallFixture fixture;
    DialogRecorder boxes;
    const QString first = fixture.path(QStringLiteral("firmas/Firma-1.png"));
    if (!fixture.isValid() || !WriteSignature(first, side)) {
        std::fprintf(stderr, "cannot lay out the installation folder with its pictures\n");
        return 1;
    }
    for (int i = 2; i <= count; ++i)
        QFile::copy(first, fixture.path(QStringLiteral("firmas/Firma-%1.png").arg(i)));

    // The picker's window and its pictures once, so that what stays loaded after the first
    // opening (plugins, fonts) is not counted.
    {
        auto* warm = new TFFirmas(nullptr);
        warm->show();
        QCoreApplication::processEvents();
        delete warm;
        QCoreApplication::processEvents();
    }
    if (!ResetPeak()) {
        std::fprintf(stderr, "cannot reset the peak resident size (/proc/self/clear_refs)\n");
        return 1;
    }
    const long rssBefore = StatusKiB("VmRSS:");
    const long peakBefore = StatusKiB("VmHWM:");
    auto* picker = new TFFirmas(nullptr);
    picker->show();
    QCoreApplication::processEvents();
    picker->grab(); // every tile painted
    const long rssOpen = StatusKiB("VmRSS:");
    const long peakOpen = StatusKiB("VmHWM:");
    if (argc > 3)
        picker->grab().save(QString::fromLocal8Bit(argv[3]));
    delete picker;

    std::printf("picker with %d pictures of %d x %d (%lld KB each): peak RSS +%.0f MB, resident while "
                "open +%.0f MB\n",
                count, side, side, static_cast<long long>(QFile(first).size() / 1024),
                (peakOpen - peakBefore) / 1024.0, (rssOpen - rssBefore) / 1024.0);
    if (!boxes.messages.isEmpty())
        std::printf("boxes shown: %lld (first: %s)\n", static_cast<long long>(boxes.messages.size()),
                    qPrintable(boxes.messages.first().text));
    return 0;
}
