#include "profile.h"

#include "config_db.h"
#include "convert.h"
#include "cryptclass.h"
#include "dialogs.h"
#include "namevalue.h"
#include "paths.h"
#include "strutil.h"

#include <future>

namespace
{

const QString kSecretKeys[] = {QStringLiteral("apitokenkey"), QStringLiteral("secretkey"),
                               QStringLiteral("apiurl")};
const QString kFileKeys[] = {QStringLiteral("pkcs11path"), QStringLiteral("keystorepath"),
                             QStringLiteral("signimage")};

// The text before the first "-" (leading ones skipped): the level of "2 - CERTIFICADO...",
// the body of a RUT written "12345678-9".
QString FirstPart(const QString& text)
{
    return SplitWords(text, QLatin1Char('-')).value(0);
}

} // namespace

StaleSessionError::StaleSessionError()
    : PlumarkError(
          QStringLiteral("La clave de acceso de este usuario fue cambiada en otra sesión del programa."
                         "\r\nCierre la sesión e ingrese con la clave vigente."))
{
}

TSignType StrToSignType(const QString& text)
{
    for (int i = stNone; i <= stPFX; ++i) {
        if (text == SignTypeNames[i])
            return static_cast<TSignType>(i);
    }
    return stNone;
}

bool StoredVisible(const QString& text)
{
    return StrToInt(text) == 1;
}

int StoredCertLevel(const QString& text)
{
    return StrToInt(Trim(FirstPart(text)));
}

QString StoredRutBody(const QString& text)
{
    return FirstPart(text);
}

bool StoredOptionalFlag(const QString& text)
{
    return StrToBool(IsBlank(text) ? QStringLiteral("False") : text);
}

bool LoadUserProfile(int codUsuario, QString& message)
{
    message.clear();
    TConfigDB db;
    QString passwordHash;
    if (!db.LoadProfile(codUsuario, passwordHash)) {
        message = db.FMessage;
        return false;
    }
    const QStringList& v = db.FValues;
    auto value = [&v](const char* key) { return NvGet(v, QString::fromLatin1(key)); };
    // The secrets were stored under whatever password goes with the account's hash now; this
    // session's password would not open them, or would open them to nonsense.
    if (passwordHash != GUserPasswordHash)
        throw StaleSessionError();

    // In this order: a value that does not convert stops the load with the earlier ones set.
    GSignMethod = StrToSignType(value("metodo_firma"));
    GVisibleSignature = StoredVisible(value("visible"));
    GSignatureImage = InstallPath(QStringLiteral("firmas/")) + value("signimage");
    GReason = value("reason");
    GLocation = value("location");
    GCertLevel = StoredCertLevel(value("certlevel"));
    GFieldName = value("sigfield");
    GAddQr = StrToBool(value("add_qr"));
    GQrUrl = value("qr_url");
    GUrlDescr = value("url_descr");
    GEntity = value("entity");
    GRun = StoredRutBody(value("rut"));
    GPurpose = value("purpose");
    // Each secret costs a key derivation of tens of milliseconds, and a signing reloads the
    // profile before every run: the three are decrypted side by side, and taken in order.
    std::future<QString> secrets[3];
    for (int i = 0; i < 3; ++i)
        secrets[i] =
            std::async(std::launch::async, [text = NvGet(v, kSecretKeys[i]), password = GUserPassword] {
                return TCryptClass().Decrypt(text, password);
            });
    GApiTokenKey = secrets[0].get();
    GSecretKey = secrets[1].get();
    GApiUrl = secrets[2].get();
    GPkcs11Conf = InstallPath(QStringLiteral("conf/")) + value("pkcs11path");
    GPfxPath = InstallPath(QStringLiteral("keystore/")) + value("keystorepath");
    GOpenSigned = StoredOptionalFlag(value("open_signed"));
    GOpenFolder = StoredOptionalFlag(value("open_folder"));

    if (GLocalConfig) {
        const QStringList list = {
            QStringLiteral("cod_usuario=") + QString::number(GCodUsuario),
            QStringLiteral("metodo_firma=") + value("metodo_firma"),
            QStringLiteral("rut=") + value("rut"),
            QStringLiteral("visible=") + Trim(value("visible")),
            QStringLiteral("reason=") + Trim(value("reason")),
            QStringLiteral("location=") + Trim(value("location")),
            QStringLiteral("certlevel=") + Trim(value("certlevel")),
            QStringLiteral("sigfield=") + Trim(value("sigfield")),
            QStringLiteral("pkcs11path=") + Trim(GPkcs11Conf),
            QStringLiteral("keystorepath=") + Trim(GPfxPath),
            QStringLiteral("signimage=") + Trim(GSignatureImage),
            QStringLiteral("apitokenkey=") + Trim(GApiTokenKey),
            QStringLiteral("secretkey=") + Trim(GSecretKey),
            QStringLiteral("apiurl=") + Trim(GApiUrl),
            QStringLiteral("purpose=") + Trim(value("purpose")),
            QStringLiteral("entity=") + Trim(value("entity")),
            QStringLiteral("open_signed=") + BoolToNumText(GOpenSigned),
            QStringLiteral("open_folder=") + BoolToNumText(GOpenFolder),
            QStringLiteral("add_qr=") + BoolToNumText(GAddQr),
            QStringLiteral("qr_url=") + Trim(GQrUrl),
            QStringLiteral("url_descr=") + Trim(GUrlDescr),
        };
        *GLocalConfig = list;
    }
    return true;
}

void SaveUserProfile(const QStringList& profile)
{
    TCryptClass crypt;
    TConfigDB db;
    QStringList stored = profile;
    for (const QString& key : kSecretKeys)
        NvSet(stored, key, crypt.Encrypt(NvGet(stored, key), GUserPassword));
    // The store keeps file names only; a load puts them back in the folders of the installation.
    for (const QString& key : kFileKeys)
        NvSet(stored, key, ExtractFileName(NvGet(stored, key)));
    db.SetValues(stored);
    // Encrypted under this session's password: stored only while that is still the account's.
    const bool ok = db.SaveProfile(GUserPasswordHash);
    Dialogs::ShowMessage(db.FMessage, QStringLiteral("DIZOVERE"), ok ? BoxIcon::Information : BoxIcon::Error);
}
