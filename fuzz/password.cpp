// The password check never raises, whatever the stored text holds, and a stored hash accepts its
// own password only.
#include "cryptclass.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QList<QByteArray> f = Fields(data + 1, size - 1, 2);
    TCryptClass crypt;
    if (data[0] % 2 == 0) {
        crypt.VerifyPassword(Text(f[0]), Text(f[1]));
        return 0;
    }
    static const QString kPassword = QStringLiteral("Clave ñandú 1");
    static const QString kStored = TCryptClass().HashPassword(kPassword);
    const QString typed = Text(f[0]);
    FUZZ_CHECK(crypt.VerifyPassword(kStored, typed) == (typed == kPassword));
    return 0;
}
