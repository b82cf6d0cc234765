// A signature picture's cost read from its bytes, as the picker reads it before decoding: any
// bytes either pass or are refused in the back ends' words, and a refusal stands when more bytes
// follow (the count only grows).
#include "picturecost.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString refusal = PictureCostRefusal(bytes);
    FUZZ_CHECK(refusal.isEmpty() ||
               (refusal.startsWith(
                    QStringLiteral("La imagen de la firma pide demasiado trabajo para leerla: es un ")) &&
                refusal.endsWith(QStringLiteral(". Guárdela de nuevo como PNG."))));
    if (!refusal.isEmpty())
        FUZZ_CHECK(PictureCostRefusal(bytes + QByteArray(7, '\0')) == refusal);
    return 0;
}
