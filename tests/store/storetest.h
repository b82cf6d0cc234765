#pragma once
// Helpers for the store's tests: the database of the current installation folder read and
// written with the sqlite3 command-line tool, so that what the program stored is checked by
// something other than the program (and rows it would refuse can be put in place).

#include "config_db.h"
#include "cryptclass.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

// Runs the SQL on conf/data.db (foreign keys off, the tool's default) and returns its output,
// one line per row, columns separated by "|". Fails the test when the tool fails.
inline QString Sql(const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("conf/data.db"), sql});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        qWarning("sqlite3 failed: %s", p.readAllStandardError().constData());
        return QStringLiteral("<sqlite3 failed>");
    }
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// What another copy of the program on the same installation does when its user changes the
// password from `from` to `to`: the new hash stored, the profile's secrets carried over.
inline bool ChangePasswordElsewhere(int codUsuario, const QString& from, const QString& to)
{
    TCryptClass crypt;
    TConfigDB db;
    QString message;
    return db.ChangePasswordAndSecrets(
        codUsuario, Sql(QStringLiteral("SELECT clave FROM usuarios WHERE cod_usuario=%1;").arg(codUsuario)),
        crypt.HashPassword(to),
        [&](const QString& stored) { return crypt.Encrypt(crypt.Decrypt(stored, from), to); }, message);
}

// The message of a write refused because another copy changed the password after this login.
inline const QString kChangedElsewhere =
    QStringLiteral("La clave de acceso de este usuario fue cambiada en otra sesión del programa; no se "
                   "guardó ningún cambio.\r\nCierre la sesión e ingrese con la clave vigente.");

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A profile as the configuration form writes it (file names, booleans as words, secrets in
// clear), with quotes, "=", ";", SQL words and accents in its texts.
inline QStringList SampleProfile(int codUsuario, const QString& reason = QStringLiteral("Aprobado"))
{
    return {QStringLiteral("cod_usuario=%1").arg(codUsuario),
            QStringLiteral("metodo_firma=stPFX"),
            QStringLiteral("visible=1"),
            QStringLiteral("reason=") + reason,
            QStringLiteral("location=Santiago"),
            QStringLiteral("certlevel=2 - CERTIFICADO, SE PERMITE LLENADO DE FORMULARIOS"),
            QStringLiteral("sigfield=Firma1"),
            QStringLiteral("pkcs11path=token.cfg"),
            QStringLiteral("keystorepath=ana.pfx"),
            QStringLiteral("signimage=Firma-1.png"),
            QStringLiteral("apitokenkey=tok'en=1"),
            QStringLiteral("secretkey=sécret"),
            QStringLiteral("apiurl=https://api.example/firma?a=1&b='x'"),
            QStringLiteral("purpose=Propósito General"),
            QStringLiteral("entity=Subsecretaría \"General\""),
            QStringLiteral("open_signed=True"),
            QStringLiteral("open_folder=False"),
            QStringLiteral("add_qr=True"),
            QStringLiteral("qr_url=https://qr.example/?id=1;DROP TABLE perfiles"),
            QStringLiteral("url_descr=valida en qr.example")};
}
