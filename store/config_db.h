#pragma once
// TConfigDB is the program's only data-access object: every SQL statement is one of its
// operations. Each operation opens its own connection and transaction, reports success as its
// result (true only once the commit is done) and leaves a Spanish message for the caller to show:
// "Error conectando a la base datos." when the database cannot be opened (the cause is in
// ErrConnect.log), otherwise "Ha ocurrido un error: " and the error. Values are always bound as
// parameters. The only exception that leaves an operation is a failure of the rollback itself.

#include <QString>
#include <QStringList>
#include <functional>

class TConfigDB
{
public:
    TConfigDB();
    ~TConfigDB();

    // The message of the last operation that reports through the object.
    QString FMessage;
    // The record exchanged with the caller, as name=value lines named by column.
    QStringList FValues;
    // cod_usuario of the account inserted by the last successful CreateUser; 0 in a new object.
    int FCodUsuario = 0;
    // The stored password hash of the account as the caller knows it (the one it logged in with).
    // The profile writes and the password change store secrets encrypted under the caller's
    // password, so each goes through only while the account still stores exactly this text,
    // checked in the write's own transaction: another copy of the program may have changed the
    // password since, and what it stored would then never decrypt.
    QString FPasswordHash;

    void SetValues(const QStringList& values);
    void SetCodUsuario(int value);

    // Accounts (table usuarios).
    bool CreateUser();
    bool GetPasswordHash(const QString& userName, QString& hash, QString& message);
    bool ChangePassword(int codUsuario, const QString& hash, QString& message);
    int GetUserId(const QString& userName); // 0 when there is none or the lookup failed

    // The password change made whole: stores the hash and passes each stored secret of the
    // user's profile rows through `rewrite` (the stored text in, the text to store out), all in
    // one transaction, so that the new password and the secrets it decrypts take effect together
    // or not at all; an exception from `rewrite` fails the change like any other. On success the
    // message is "Contraseña actualizada correctamente." and FMessage holds "Perfil actualizado
    // correctamente." when the user has a profile (empty when not). An id without an account
    // fails with "El usuario indicado no existe en la base de datos.", and an account that no
    // longer stores FPasswordHash fails too.
    bool ChangePasswordAndSecrets(int codUsuario, const QString& hash,
                                  const std::function<QString(const QString&)>& rewrite, QString& message);

    // Profiles (table perfiles).
    bool CreateProfile();
    bool UpdateProfile();
    bool ProfileExists(int codUsuario);
    bool LoadProfile(int codUsuario);
};
