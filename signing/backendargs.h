#pragma once
// The argument lines of the two signing back ends, built from the shared request state.
// Each builder empties the list it is given and adds one line per value, in a fixed order.
// Lines written with a value between double quotes keep those quotes here; the worker strips
// them when it starts the back end, so the back end reads the bare value.

#include <QStringList>

// Lines for the remote-service back end (plumark.jar).
void BuildFirmaGobArgs(QStringList& Args);

// Lines for the token and key-store back end (quillex.jar).
void BuildTokenPfxArgs(QStringList& Args);
