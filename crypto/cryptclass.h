#pragma once
// Password hashes (scrypt) and the encryption of stored service secrets (AES-256-CBC under a
// scrypt-derived key), in the stored formats the database holds.
//
// (Contract for the implementation: see the issue on credential protection.)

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
    // The secret, or the empty text for a blank input. Raises CryptError.
    QString Decrypt(const QString& text, const QString& password);

    QByteArray EncryptBytes(const QByteArray& plain, const QByteArray& password);
    QByteArray DecryptBytes(const QByteArray& data, const QByteArray& password);
    void DeriveKeyAndIV(const QByteArray& password, const QByteArray& salt, QByteArray& key, QByteArray& iv);
};
