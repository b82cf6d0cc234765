#pragma once
// Moves a user's signing profile between the store and the shared request state. The store
// keeps file names and encrypted secrets; the profile list (GLocalConfig) holds full paths under
// the current directory and clear secrets.

#include "globalvars.h"

#include <QString>
#include <QStringList>

// The member whose name equals the text exactly, letter case included; stNone otherwise.
TSignType StrToSignType(const QString& text);

// Loads the user's profile into the profile globals and rebuilds *GLocalConfig.
// False with the store's message when there is no profile or the store failed; conversion and
// decryption errors of stored values are raised (ConvertError, CryptError) with the globals set
// before the failing value already changed and GLocalConfig as it was. Without a GLocalConfig
// list only the globals are set.
bool LoadUserProfile(int codUsuario, QString& message);

// Stores the list as the user's profile, secrets encrypted under GUserPassword, and shows the
// store's message in a box. The list passed is left unchanged.
void SaveUserProfile(const QStringList& profile);
