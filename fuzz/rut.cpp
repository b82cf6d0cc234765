// The RUT routines on any text, and the property the RUT fields rely on: a valid RUT, written in
// any of its usual forms, is still valid once formatted, and formatting it again changes nothing.
#include "rut.h"
#include "fuzzcheck.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = Text(bytes);
    static const QStringList digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "K"};
    FUZZ_CHECK(RutCheckDigit(text) == QLatin1String("E") || digits.contains(RutCheckDigit(text)));
    FormatRut(text);
    IsValidRut(text);

    // A number of up to ten digits made of the bytes, kept when it is a 32-bit integer.
    QString body;
    for (qsizetype i = 0; i < bytes.size() && i < 10; ++i)
        body += QChar(u'0' + uchar(bytes[i]) % 10);
    bool fits = false;
    const qint64 number = body.toLongLong(&fits);
    if (body.isEmpty() || !fits || number > 2147483647)
        return 0;
    const QString check = RutCheckDigit(body);
    const QString dash = body + QLatin1Char('-');
    for (const QString& rut : {body + check, dash + check, dash + check.toLower(), FormatRut(body + check)}) {
        const QString formatted = FormatRut(rut);
        FUZZ_CHECK(IsValidRut(formatted));
        FUZZ_CHECK(FormatRut(formatted) == formatted);
    }
    return 0;
}
