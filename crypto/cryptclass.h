#pragma once
// Password hashes (scrypt) and the encryption of stored service secrets (AES-256-CBC under a
// scrypt-derived key), in the stored formats the database holds. Holds no state; every call stands
// alone. scrypt runs with N = 16384, r = 8, p = 1 (16 MiB, some 40 ms per derivation).
// Apart from Decrypt's own refusals, CryptError comes only from OpenSSL failing (no system
// randomness, no memory); VerifyPassword turns even that into a refusal.

#include "errors.h"

#include <QByteArray>
#include <QString>

// A secret that cannot be decrypted: bad Base64, too short, wrong password, damaged text.
class CryptError : public PlumarkError
{
public:
    using PlumarkError::PlumarkError;
};

class TCryptClass
{
public:
    // 16 bytes from a fresh cryptographically secure generator.
    QByteArray GenerateSalt();

    // Base64(salt) + "$" + Base64(scrypt(password, salt)): 113 characters.
    QString HashPassword(const QString& password);
    // Never raises: a malformed stored text is just a refusal.
    bool VerifyPassword(const QString& storedHash, const QString& password);

    // Base64(salt + AES-256-CBC(secret)), or the empty text for a blank secret.
    QString Encrypt(const QString& secret, const QString& password);
    // The secret, or the empty text for a blank input. Raises CryptError. Decrypted bytes that are
    // not UTF-8 (a wrong password that passes the padding check by chance) read as U+FFFD.
    QString Decrypt(const QString& text, const QString& password);

    QByteArray EncryptBytes(const QByteArray& plain, const QByteArray& password);
    QByteArray DecryptBytes(const QByteArray& data, const QByteArray& password);
    void DeriveKeyAndIV(const QByteArray& password, const QByteArray& salt, QByteArray& key, QByteArray& iv);
};
