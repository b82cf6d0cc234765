#include "conexion.h"

#include "exceptiontext.h"
#include "paths.h"

#include <QFile>

namespace
{

// Holds the last connection failure only; nothing reads it back, it is there for whoever
// looks into a failed start. A bare name: it lands in the current directory.
void WriteConnectLog(const QString& message)
{
    const QString name = QStringLiteral("ErrConnect.log");
    QFile file(name);
    const QByteArray bytes = message.toUtf8() + "\r\n";
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ok = ok && file.write(bytes) == bytes.size();
    ok = ok && file.flush();
    if (!ok)
        throw PlumarkError(
            QStringLiteral("No se puede escribir el archivo \"%1\": %2").arg(name, file.errorString()));
}

} // namespace

TDBConexion::TDBConexion()
{
    FConnection.setLibraryPath(InstallPath(QStringLiteral("conf/libsqlite3.so")));
    FConnection.setTransaction(&FTransaction);
    FDatabasePath = InstallPath(QStringLiteral("conf/data.db"));
}

TDBConexion::~TDBConexion()
{
    FConnection.close();
}

bool TDBConexion::Connect()
{
    try {
        FConnection.setDatabaseName(FDatabasePath);
        FConnection.params().append(QStringLiteral("foreign_keys=on"));
        FConnection.open();
        FConnected = FConnection.connected();
        return FConnected;
    } catch (...) {
        WriteConnectLog(CurrentExceptionMessage());
        return false;
    }
}
