#include "cryptclass.h"

#include "base64.h"
#include "heaptrim.h"
#include "strutil.h"

#include <QStringDecoder>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

namespace
{

// scrypt cost: every derivation works on 128 * r * N = 16 MiB. OpenSSL refuses a derivation whose
// working memory is not below its limit, so the limit sits well above that.
constexpr uint64_t kScryptN = 16384;
constexpr uint64_t kScryptR = 8;
constexpr uint64_t kScryptP = 1;
constexpr uint64_t kScryptMaxMem = 32 * 1024 * 1024;

constexpr qsizetype kSaltSize = 16;
constexpr qsizetype kHashSize = 64;
constexpr qsizetype kKeySize = 32;
constexpr qsizetype kIvSize = 16;
constexpr qsizetype kBlockSize = 16;

// Overwrites a buffer of ours when its scope ends, however it ends. The buffer must not be shared
// (QByteArray::data() would wipe a detached copy): only fresh arrays are guarded.
class Wipe
{
public:
    explicit Wipe(QByteArray& bytes) : m_bytes(bytes) {}
    ~Wipe()
    {
        if (!m_bytes.isEmpty())
            OPENSSL_cleanse(m_bytes.data(), size_t(m_bytes.size()));
    }
    Wipe(const Wipe&) = delete;
    Wipe& operator=(const Wipe&) = delete;

private:
    QByteArray& m_bytes;
};

const unsigned char* bytesOf(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

unsigned char* bytesOf(QByteArray& b)
{
    return reinterpret_cast<unsigned char*>(b.data());
}

// Fills out (already sized) with scrypt(password, salt). OpenSSL works on copies of password and
// salt inside a KDF context that wipes them when it is freed, on success and on failure alike.
void scrypt(const QByteArray& password, const QByteArray& salt, QByteArray& out)
{
    // The 16 MiB work area goes back once the task that derived is over: the derivations of one
    // task (a login checks the password, then may decrypt secrets) share it, which costs less
    // than faulting it in again for each.
    ReleaseFreedMemoryLater();
    if (EVP_PBE_scrypt(password.constData(), size_t(password.size()), bytesOf(salt), size_t(salt.size()),
                       kScryptN, kScryptR, kScryptP, kScryptMaxMem, bytesOf(out), size_t(out.size())) != 1) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        throw CryptError(QStringLiteral("No se pudo derivar la clave de cifrado (scrypt)."));
    }
}

// AES-256-CBC with PKCS#7 padding from in into out, which has room for in plus one block, under
// the key and IV derived from password and salt (wiped when done, whatever happens). Returns the
// bytes written, or -1 when OpenSSL refuses; on decryption that is a last block whose padding is
// not valid.
qsizetype aes256Cbc(TCryptClass& crypt, bool encrypt, const QByteArray& password, const char* saltBytes,
                    const char* in, qsizetype inLength, char* out)
{
    if (inLength > INT_MAX - kBlockSize)
        return -1;
    QByteArray salt(saltBytes, kSaltSize);
    Wipe wipeSalt(salt);
    QByteArray key;
    Wipe wipeKey(key);
    QByteArray iv;
    Wipe wipeIv(iv);
    crypt.DeriveKeyAndIV(password, salt, key, iv);

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    auto* to = reinterpret_cast<unsigned char*>(out);
    int body = 0;
    int last = 0;
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv),
                          encrypt ? 1 : 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), to, &body, reinterpret_cast<const unsigned char*>(in), int(inLength)) !=
            1 ||
        EVP_CipherFinal_ex(ctx.get(), to + body, &last) != 1)
        return -1;
    return qsizetype(body) + last;
}

} // namespace

QByteArray TCryptClass::GenerateSalt()
{
    // A CTR-DRBG of its own for every salt, with no parent: it is seeded straight from the
    // operating system's entropy, shares no state with any other call or object, and freeing it
    // zeroes its state. Instantiating one costs microseconds next to a 16 MiB scrypt.
    std::unique_ptr<EVP_RAND, decltype(&EVP_RAND_free)> method(EVP_RAND_fetch(nullptr, "CTR-DRBG", nullptr),
                                                               &EVP_RAND_free);
    std::unique_ptr<EVP_RAND_CTX, decltype(&EVP_RAND_CTX_free)> drbg(
        method ? EVP_RAND_CTX_new(method.get(), nullptr) : nullptr, &EVP_RAND_CTX_free);
    char cipher[] = "AES-256-CTR";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher, 0),
                                 OSSL_PARAM_construct_end()};
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    if (!drbg || EVP_RAND_instantiate(drbg.get(), 256, 0, nullptr, 0, params) != 1 ||
        EVP_RAND_generate(drbg.get(), bytesOf(salt), size_t(salt.size()), 256, 0, nullptr, 0) != 1)
        // Never fall back to a weaker source: a predictable salt must not reach the store.
        throw CryptError(QStringLiteral("No se pudo obtener datos aleatorios del sistema."));
    return salt;
}

QString TCryptClass::HashPassword(const QString& password)
{
    QByteArray pass = password.toUtf8();
    Wipe wipePass(pass);
    QByteArray salt = GenerateSalt();
    Wipe wipeSalt(salt);
    QByteArray hash(kHashSize, Qt::Uninitialized);
    Wipe wipeHash(hash);
    scrypt(pass, salt, hash);
    return EncodeBase64(salt) + QLatin1Char('$') + EncodeBase64(hash);
}

bool TCryptClass::VerifyPassword(const QString& storedHash, const QString& password)
{
    try {
        const QStringList words = SplitWords(storedHash, QLatin1Char('$'));
        QByteArray salt;
        Wipe wipeSalt(salt);
        QByteArray expected;
        if (!DecodeBase64(words.value(0), salt) || !DecodeBase64(words.value(1), expected) ||
            expected.size() != kHashSize)
            return false;
        QByteArray pass = password.toUtf8();
        Wipe wipePass(pass);
        QByteArray actual(kHashSize, Qt::Uninitialized);
        Wipe wipeActual(actual);
        scrypt(pass, salt, actual);
        return CRYPTO_memcmp(actual.constData(), expected.constData(), size_t(kHashSize)) == 0;
    } catch (...) {
        // A refusal is the only answer a login gets from here, whatever went wrong.
        return false;
    }
}

QString TCryptClass::Encrypt(const QString& secret, const QString& password)
{
    if (IsBlank(secret))
        return QString();
    QByteArray plain = secret.toUtf8();
    Wipe wipePlain(plain);
    QByteArray pass = password.toUtf8();
    Wipe wipePass(pass);
    return EncodeBase64(EncryptBytes(plain, pass));
}

QString TCryptClass::Decrypt(const QString& text, const QString& password)
{
    if (IsBlank(text))
        return QString();
    QByteArray data;
    if (!DecodeBase64(text, data))
        throw CryptError(QStringLiteral("El dato cifrado no es un texto Base64 válido."));
    QByteArray pass = password.toUtf8();
    Wipe wipePass(pass);
    QByteArray plain = DecryptBytes(data, pass);
    Wipe wipePlain(plain);
    // A leading U+FEFF is part of the secret and stays (QString::fromUtf8 would drop it). Bytes
    // that are not UTF-8 come only from a wrong password that passed the padding check by chance:
    // each invalid sequence becomes U+FFFD, so the text is visibly wrong rather than an error.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return utf8.decode(plain);
}

QByteArray TCryptClass::EncryptBytes(const QByteArray& plain, const QByteArray& password)
{
    QByteArray salt = GenerateSalt();
    Wipe wipeSalt(salt);
    QByteArray out(kSaltSize + (plain.size() / kBlockSize + 1) * kBlockSize, Qt::Uninitialized);
    std::memcpy(out.data(), salt.constData(), size_t(kSaltSize));
    const qsizetype written = aes256Cbc(*this, true, password, salt.constData(), plain.constData(),
                                        plain.size(), out.data() + kSaltSize);
    if (written != out.size() - kSaltSize) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        throw CryptError(QStringLiteral("No se pudo cifrar el dato."));
    }
    return out;
}

QByteArray TCryptClass::DecryptBytes(const QByteArray& data, const QByteArray& password)
{
    // Lengths are checked before the derivation: no byte is read past the input, and a text that
    // cannot hold whole AES blocks fails without costing a 16 MiB scrypt.
    if (data.size() < kSaltSize)
        throw CryptError(QStringLiteral("El dato cifrado es demasiado corto: tiene menos de 16 bytes."));
    const qsizetype cipherLength = data.size() - kSaltSize;
    if (cipherLength == 0)
        throw CryptError(QStringLiteral("El dato cifrado está incompleto: no contiene texto cifrado."));
    if (cipherLength % kBlockSize != 0)
        throw CryptError(QStringLiteral("El dato cifrado está dañado: su largo no es múltiplo de 16 bytes."));

    QByteArray plain(cipherLength + kBlockSize, Qt::Uninitialized);
    const qsizetype written = aes256Cbc(*this, false, password, data.constData(),
                                        data.constData() + kSaltSize, cipherLength, plain.data());
    if (written < 0) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        throw CryptError(QStringLiteral(
            "No se pudo descifrar el dato guardado: la contraseña no corresponde o el dato está dañado."));
    }
    // Shrinking keeps the buffer, so no copy of the secret is left behind in freed memory.
    plain.resize(written);
    return plain;
}

void TCryptClass::DeriveKeyAndIV(const QByteArray& password, const QByteArray& salt, QByteArray& key,
                                 QByteArray& iv)
{
    QByteArray block(kKeySize + kIvSize, Qt::Uninitialized);
    Wipe wipeBlock(block);
    scrypt(password, salt, block);
    key = QByteArray(block.constData(), kKeySize);
    iv = QByteArray(block.constData() + kKeySize, kIvSize);
}
