// Base64 as the stored hashes and secrets use it: any bytes encode to a text that decodes back to
// them, a text that decodes is as long as the encoding of what it decodes to, and a text that does
// not decode leaves the output alone.
#include "base64.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray decoded("untouched");
    const QString text = Text(bytes);
    if (DecodeBase64(text, decoded))
        FUZZ_CHECK(EncodeBase64(decoded).size() == text.size());
    else
        FUZZ_CHECK(decoded == "untouched");
    QByteArray back;
    FUZZ_CHECK(DecodeBase64(EncodeBase64(bytes), back) && back == bytes);
    return 0;
}
