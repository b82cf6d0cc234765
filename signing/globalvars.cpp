/*
 * Defines the request globals declared in globalvars.h with their startup values, the equality of
 * TKeyTarget, and ClearGlobals, which empties the logged-in state at logout.
 */
#include "globalvars.h"

// Indexed by TSignType value, so the order must match the enum: SignTypeNames[stPFX] is "stPFX".
const QString SignTypeNames[4] = {QStringLiteral("stNone"), QStringLiteral("stFirmaGOB"),
                                  QStringLiteral("stToken"), QStringLiteral("stPFX")};

QString GSourceFile;
QString GOutputFile;
int GLlx = 0, GLly = 0, GUrx = 0, GUry = 0;
int GSignPage = 0;

QString GEntity;
QString GRun;
QString GSecretKey;
QString GApiTokenKey;
QString GPurpose;
bool GVisibleSignature = false;
QString GSignatureImage;
QString GApiUrl;
QString GReason;
QString GLocation;
int GCertLevel = 0;
QString GFieldName;
TSignType GSignMethod = stNone;
QString GPkcs11Conf;
QString GPfxPath;
bool GOpenSigned = false;
bool GOpenFolder = false;
bool GAddQr = false;
QString GQrUrl;
QString GUrlDescr;
QString GQrDescr;

QString GKeyPassword;
QString GOtpPassword;
TKeyTarget GKeyPasswordFor;

bool TKeyTarget::operator==(const TKeyTarget& other) const
{
    // Every field counts, so the same path with another inode, size or modification time is
    // another target, while two default targets compare equal.
    return method == other.method && path == other.path && device == other.device && inode == other.inode &&
           size == other.size && modifiedNs == other.modifiedNs;
}

int GCodUsuario = 0;
QString GUserPassword;
QString GUserPasswordHash;
QString GUserName;

QStringList* GSignerArgs = nullptr;
QStringList* GLocalConfig = nullptr;

QString GVersion;
bool GProgressVisible = false;

void ClearGlobals()
{
    GSignerArgs->clear();
    GCodUsuario = 0;
    GSourceFile.clear();
    GOutputFile.clear();
    GLlx = 0;
    GLly = 0;
    GUrx = 0;
    GUry = 0;
    GEntity.clear();
    GRun.clear();
    GApiTokenKey.clear();
    GSecretKey.clear();
    GPurpose.clear();
    GCertLevel = 0;
    GVisibleSignature = false;
    GSignatureImage.clear();
    GApiUrl.clear();
    GReason.clear();
    GLocation.clear();
    // The page is reset to 1, not to the startup value 0.
    GSignPage = 1;
    GFieldName.clear();
    GUserPassword.clear();
    GUserPasswordHash.clear();
    GUserName.clear();
    GKeyPassword.clear();
    // The target is reset together with the password, so nothing stays held for any key store.
    GKeyPasswordFor = TKeyTarget();
    GOtpPassword.clear();
    GQrUrl.clear();
    GUrlDescr.clear();
    GQrDescr.clear();
    GSignMethod = stNone;
    GOpenSigned = false;
    GOpenFolder = false;
    GAddQr = false;
    GProgressVisible = false;
}
