#pragma once
// Moves a user's signing profile between the store and the shared request state.
//
// (Contract for the implementation: see the issue on the local store.)

#include "globalvars.h"

#include <QString>
#include <QStringList>

// The member whose name equals the text exactly, letter case included; stNone otherwise.
TSignType StrToSignType(const QString& text);

// Loads the user's profile into the profile globals and rebuilds *GLocalConfig.
// False with the store's message when there is no profile or the store failed; conversion and
// decryption errors of stored values are raised (PlumarkError).
bool LoadUserProfile(int codUsuario, QString& message);

// Stores the list as the user's profile, secrets encrypted under GUserPassword, and shows the
// store's message in a box. The list passed is left unchanged.
void SaveUserProfile(const QStringList& profile);
