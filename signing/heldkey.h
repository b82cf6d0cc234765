#pragma once
// The key-store password or token PIN typed at signing is kept for the next runs (until logout),
// but only for the key store or token it was typed for: the profile may name another one since
// (changed in the form, or by another copy of the program), and a token locks itself after a few
// wrong PINs.

#include "globalvars.h"

// The key store or token the loaded profile signs with (GSignMethod with GPfxPath or
// GPkcs11Conf), as its file stands now; an empty target for another method.
TKeyTarget CurrentKeyTarget();

// GKeyPassword becomes password, held for CurrentKeyTarget().
void HoldKeyPassword(const QString& password);

// Forgets GKeyPassword unless it was held for CurrentKeyTarget().
void ForgetKeyPasswordForOtherTarget();

// Forgets GKeyPassword, whatever it was held for.
void ForgetKeyPassword();
