#pragma once
// The one process-wide place where a signing request is put together: the logged-in user, the
// loaded signing profile, the document with its rectangle and page, the credentials asked for
// at signing, the back end's argument list and the name=value copy of the profile.
// Only the GUI thread touches these.

#include <QString>
#include <QStringList>

// The numbers are fixed: the worker and the builders use them as numbers.
enum TSignType : int { stNone = 0, stFirmaGOB = 1, stToken = 2, stPFX = 3 };

// The members' own names, as a profile stores its method.
extern const QString SignTypeNames[4];

// The document being signed.
extern QString GSourceFile;
extern QString GOutputFile;
extern int GLlx, GLly, GUrx, GUry; // signature rectangle in PDF points, origin bottom left
extern int GSignPage;              // from 1; 0 until the first document is loaded

// The loaded profile.
extern QString GEntity;
extern QString GRun;
extern QString GSecretKey;
extern QString GApiTokenKey;
extern QString GPurpose;
extern bool GVisibleSignature;
extern QString GSignatureImage;
extern QString GApiUrl;
extern QString GReason;
extern QString GLocation;
extern int GCertLevel;
extern QString GFieldName;
extern TSignType GSignMethod;
extern QString GPkcs11Conf;
extern QString GPfxPath;
extern bool GOpenSigned;
extern bool GOpenFolder;
extern bool GAddQr;
extern QString GQrUrl;
extern QString GUrlDescr;
extern QString GQrDescr;

// Credentials asked for at signing; never stored.
extern QString GKeyPassword;
extern QString GOtpPassword;

// What a held GKeyPassword was typed for: the method and the key store or PKCS#11 configuration,
// as that file stood. Sent anywhere else it would be a wrong password, and a token counts those.
struct TKeyTarget {
    TSignType method = stNone;
    QString path; // absolute
    // The file itself: one put under the same name since (an import, a copy over it) is another.
    quint64 device = 0, inode = 0;
    qint64 size = -1, modifiedNs = 0;
    bool operator==(const TKeyTarget& other) const;
    bool operator!=(const TKeyTarget& other) const { return !(*this == other); }
};
extern TKeyTarget GKeyPasswordFor;

// The logged-in user.
extern int GCodUsuario;
extern QString GUserPassword;
// The stored hash GUserPassword was verified against at login, or stored by this session's
// password change: the secrets this session encrypts are readable only while the account still
// has it.
extern QString GUserPasswordHash;
extern QString GUserName;

// Both lists exist only while a main window exists: it creates and frees them.
extern QStringList* GSignerArgs;
extern QStringList* GLocalConfig;

extern QString GVersion;
extern bool GProgressVisible;

// Resets the logged-in state at logout. GSignerArgs must exist; it is emptied, not freed.
// GPkcs11Conf, GPfxPath, GVersion and GLocalConfig are left as they are.
void ClearGlobals();
