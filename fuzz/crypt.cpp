// The stored secrets: Decrypt raises nothing but CryptError, whatever the text and the password,
// and a secret encrypted under a password decrypts to itself. A text that passes the checks of
// length and Base64 costs a 16 MiB scrypt and a round trip two, so only one input in 16 makes one.
#include "cryptclass.h"
#include "fuzzcheck.h"
#include "strutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QList<QByteArray> f = Fields(data + 1, size - 1, 2);
    const QString text = Text(f[0]);
    const QString password = Text(f[1]);
    TCryptClass crypt;
    try {
        crypt.Decrypt(text, password);
    } catch (const CryptError&) {
    }
    if (data[0] % 16 == 1 && !IsBlank(text))
        FUZZ_CHECK(crypt.Decrypt(crypt.Encrypt(text, password), password) == text);
    return 0;
}
