// pdfinfo's output as the page tools read it: any output either gives its numbers or raises the
// tools' own errors, leaves the outputs alone when it holds no line they look for, and a size line
// as pdfinfo writes it gives back exactly the numbers written.
#include "errors.h"
#include "fuzzcheck.h"
#include "pdftools.h"

#include <cmath>
#include <cstring>

namespace
{

bool Holds(const QStringList& lines, const char* a, const char* b)
{
    for (const QString& line : lines) {
        if (line.contains(QLatin1String(a)) && line.contains(QLatin1String(b)))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines =
        SplitToolOutput(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    int count = -7;
    try {
        ParsePdfPageCount(lines, count);
        FUZZ_CHECK(count == -7 || Holds(lines, "Pages:", "Pages:"));
    } catch (const PlumarkError&) {
        FUZZ_CHECK(count == -7);
    }
    double width = -7;
    double height = -7;
    try {
        ParsePdfPageSize(lines, width, height);
        FUZZ_CHECK((width == -7 && height == -7) || Holds(lines, "Page", "size:"));
    } catch (const PlumarkError&) {
    }

    if (size >= 2 * sizeof(double)) {
        double w;
        double h;
        std::memcpy(&w, data, sizeof w);
        std::memcpy(&h, data + sizeof w, sizeof h);
        if (std::isfinite(w) && std::isfinite(h)) {
            const QStringList written{QStringLiteral("Pages:           3"),
                                      QStringLiteral("Page    2 size: %1 x %2 pts (letter)")
                                          .arg(QString::number(w, 'g', 17), QString::number(h, 'g', 17))};
            double readW = 0;
            double readH = 0;
            ParsePdfPageSize(written, readW, readH);
            FUZZ_CHECK(readW == w && readH == h);
        }
    }
    return 0;
}
