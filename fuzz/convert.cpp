// The strict number conversions: a text either converts or raises ConvertError, and what a
// conversion gives is read back unchanged from its own plain form.
#include "convert.h"
#include "errors.h"
#include "fuzzcheck.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = Text(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    bool isInt = false;
    try {
        const int value = StrToInt(text);
        isInt = true;
        FUZZ_CHECK(StrToInt(QString::number(value)) == value);
        FUZZ_CHECK(StrToBool(text) == (value != 0));
    } catch (const ConvertError&) {
    }
    try {
        const double value = StrToFloat(text);
        FUZZ_CHECK(!isInt || value == StrToInt(text));
        if (std::isfinite(value))
            FUZZ_CHECK(StrToFloat(QString::number(value, 'g', 17)) == value);
    } catch (const ConvertError&) {
    }
    try {
        StrToBool(text);
    } catch (const ConvertError&) {
        FUZZ_CHECK(!isInt);
    }
    return 0;
}
