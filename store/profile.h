#pragma once
// Moves a user's signing profile between the store and the shared request state. The store
// keeps file names and encrypted secrets; the profile list (GLocalConfig) holds full paths under
// the current directory and clear secrets.

#include "errors.h"
#include "globalvars.h"

#include <QString>
#include <QStringList>

// The member whose name equals the text exactly, letter case included; stNone otherwise.
TSignType StrToSignType(const QString& text);

// How the stored texts of a profile read. A text that does not convert raises ConvertError.
// visible: 1 is true, any other number false.
bool StoredVisible(const QString& text);
// certlevel: the number before the first "-", as in "2 - CERTIFICADO, SE PERMITE ...".
int StoredCertLevel(const QString& text);
// rut: its number without the check digit, "12345678" of "12345678-9".
QString StoredRutBody(const QString& text);
// open_signed, open_folder: a boolean that older profiles left blank, which reads as false.
bool StoredOptionalFlag(const QString& text);

// Raised by the profile load when the account no longer stores the password hash this session
// logged in with: another copy of the program changed the password, and only a new login gives
// the password that opens the profile's secrets.
class StaleSessionError : public PlumarkError
{
public:
    StaleSessionError();
};

// Loads the user's profile into the profile globals and rebuilds *GLocalConfig.
// False with the store's message when there is no profile or the store failed. A session whose
// password hash (GUserPasswordHash) the account no longer stores raises StaleSessionError, with
// nothing changed. Conversion and decryption errors of stored values are raised (ConvertError,
// CryptError) with the globals set before the failing value already changed and GLocalConfig as
// it was. Without a GLocalConfig list only the globals are set.
bool LoadUserProfile(int codUsuario, QString& message);

// Stores the list as the user's profile, secrets encrypted under GUserPassword, and shows the
// store's message in a box. The list passed is left unchanged. Refused, with nothing stored,
// when the account's stored hash is no longer GUserPasswordHash.
void SaveUserProfile(const QStringList& profile);
