#pragma once
// One connection to the program's database (conf/data.db under the current directory) for one
// data operation: created, connected once, used and freed by that operation.

#include "sqldb.h"

#include <QString>

class TDBConexion
{
public:
    // Both the library path and the database path come from the current directory of this moment.
    TDBConexion();
    ~TDBConexion();
    TDBConexion(const TDBConexion&) = delete;
    TDBConexion& operator=(const TDBConexion&) = delete;

    // True when the connection is open. A failure is returned as false and its message written
    // to ErrConnect.log in the current directory; only a failure to write that file is raised.
    bool Connect();

    QString FDatabasePath;
    // Declared before the connection so that the connection goes first when the object is freed.
    SqlTransaction FTransaction;
    bool FConnected = false;
    SqlConnection FConnection;
};
