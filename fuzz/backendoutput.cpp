// The worker's reading of a back end's output: brace blocks taken from any text are found again
// unchanged in what was taken, and a ";"-delimited text written with every piece quoted reads
// back as the same pieces, whatever they hold.
#include "backendoutput.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> f = Fields(data, size, 2);
    const QString text = Text(f[0]);

    const QString blocks = ExtractBraceBlocks(text);
    FUZZ_CHECK(ExtractBraceBlocks(blocks) == blocks);
    FUZZ_CHECK(blocks.isEmpty() ||
               (blocks.startsWith(QLatin1Char('{')) && blocks.endsWith(QLatin1Char('}'))));
    JoinLines(SplitDelimited(blocks));
    SplitDelimited(text);

    // Pieces cut at each line break of the second field.
    const QStringList pieces = Text(f[1]).split(QLatin1Char('\n'));
    QStringList quoted;
    for (QString piece : pieces)
        quoted << QLatin1Char('"') + piece.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                      QLatin1Char('"');
    FUZZ_CHECK(SplitDelimited(quoted.join(QLatin1Char(';'))) == pieces);
    return 0;
}
