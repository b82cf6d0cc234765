#pragma once
// TConfigDB is the program's only data-access object: every SQL statement is one of its
// operations. Each operation opens its own connection and transaction, reports success as its
// result (true only once the commit is done) and leaves a Spanish message for the caller to show:
// "Error conectando a la base datos." when the database cannot be opened (the cause is in
// ErrConnect.log), otherwise "Ha ocurrido un error: " and the error. Values are always bound as
// parameters. The only exception that leaves an operation is a failure of the rollback itself.

#include <QString>
#include <QStringList>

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

    // Profiles (table perfiles).
    bool CreateProfile();
    bool UpdateProfile();
    bool ProfileExists(int codUsuario);
    bool LoadProfile(int codUsuario);
};
