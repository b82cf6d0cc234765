#pragma once
// TConfigDB is the program's only data-access object: every SQL statement is one of its
// operations. Each operation opens its own connection and transaction, reports success as its
// result (true only once the commit is done) and leaves a Spanish message for the caller to show:
// "Error conectando a la base datos." when the database cannot be opened (the cause is in
// ErrConnect.log), otherwise "Ha ocurrido un error: " and the error. Values are always bound as
// parameters. The only exception that leaves an operation is a failure of the rollback itself.
// An operation that writes takes the database's write lock as its transaction begins, so that
// another copy of the program writing at the same moment is waited for (a few seconds at most)
// rather than failing it with "database is locked".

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

    void SetValues(const QStringList& values);
    void SetCodUsuario(int value);

    // Accounts (table usuarios).
    bool CreateUser();
    bool GetPasswordHash(const QString& userName, QString& hash, QString& message);
    bool ChangePassword(int codUsuario, const QString& hash, QString& message);
    int GetUserId(const QString& userName); // 0 when there is none or the lookup failed

    // The writes that store secrets encrypted under the caller's password take `knownHash`: the
    // account's stored password hash as the caller knows it (the one it logged in with). Each
    // goes through only while the account still stores exactly that text, checked in the write's
    // own transaction: another copy of the program may have changed the password since, and what
    // this one stored would then never decrypt.

    // The password change made whole: stores `newHash` and passes each stored secret of the
    // user's profile rows through `rewrite` (the stored text in, the text to store out), all in
    // one transaction, so that the new password and the secrets it decrypts take effect together
    // or not at all; an exception from `rewrite` fails the change like any other. On success the
    // message is "Contraseña actualizada correctamente." and FMessage holds "Perfil actualizado
    // correctamente." when the user has a profile (empty when not). An id without an account
    // fails with "El usuario indicado no existe en la base de datos.", and an account that no
    // longer stores `knownHash` fails too.
    bool ChangePasswordAndSecrets(int codUsuario, const QString& knownHash, const QString& newHash,
                                  const std::function<QString(const QString&)>& rewrite, QString& message);

    // Profiles (table perfiles), one per account. The writes store FValues as the row of the
    // account its cod_usuario names.
    bool CreateProfile(const QString& knownHash);
    bool UpdateProfile(const QString& knownHash);
    // The account's row created, or updated when it has one, in one transaction: two copies of
    // the program saving the first profile together store one row, the later save updating it.
    // The message says which: "Perfil creado correctamente." or "Perfil actualizado correctamente.".
    bool SaveProfile(const QString& knownHash);
    bool ProfileExists(int codUsuario);
    // FValues gets "rut" (body, "-", check digit) and the profile's columns by name; passwordHash
    // the account's stored password hash as of the same read.
    bool LoadProfile(int codUsuario, QString& passwordHash);

    // Databases made before an account could hold only one profile may hold more: all but the
    // newest of each account go, and the store then refuses a second one. Done once, at start;
    // later calls find it done and write nothing.
    bool KeepOneProfilePerAccount();
};
