// pdfinfo's output as the page tools read it: any output either gives its numbers or raises the
// tools' own errors, leaves the outputs alone when it holds no line they look for, a size line
// as pdfinfo writes it gives back exactly the numbers written, and no document text that pdfinfo
// prints (the input taken as a title, line breaks and all) changes the count or the size read.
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

    // pdfinfo prints the document's texts first, then its own lines.
    const QByteArray title =
        "Title:           " + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) +
        "\nCustom Metadata: no\nJavaScript:      no\nPages:           3\nEncrypted:       no\n"
        "Page    2 size:  595.276 x 841.89 pts (A4)\nPage    2 rot:   0\n";
    const QStringList titled = SplitToolOutput(title);
    int titledCount = -7;
    ParsePdfPageCount(titled, titledCount);
    FUZZ_CHECK(titledCount == 3);
    double titledW = -7;
    double titledH = -7;
    ParsePdfPageSize(titled, titledW, titledH);
    FUZZ_CHECK(titledW == 595.276 && titledH == 841.89);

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
