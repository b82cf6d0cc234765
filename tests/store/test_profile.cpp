// Profile load and save between the store and the shared state, against a real database file.

#include "config_db.h"
#include "cryptclass.h"
#include "dialogrecorder.h"
#include "installfixture.h"
#include "namevalue.h"
#include "profile.h"
#include "storetest.h"
#include "together.h"

#include <QtTest>
#include <memory>

namespace
{

// The account every test works on: init inserts it into usuarios and makes it the session's user.
const int kUser = 5;
// The session password that the profile's secrets are encrypted under; it includes non-ASCII
// letters and a blank.
const QString kPassword = QStringLiteral("clave ñandú");
// StoreRaw passes it to CreateProfile, and init stores it as the account's clave so that the
// session hash matches the stored one.
const QString kHash = QStringLiteral("hash-of-ana"); // what the account stores for kPassword

// Spells a bool the way the expected lists in these tests write it.
QString b(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// The profile globals in the order the load sets them.
QStringList ProfileGlobals()
{
    // The order matters: GlobalIndex values and the prefix comparisons in
    // failedLoadStopsWhereItFails depend on each global's position in this list.
    return {QString::number(GSignMethod),
            b(GVisibleSignature),
            GSignatureImage,
            GReason,
            GLocation,
            QString::number(GCertLevel),
            GFieldName,
            b(GAddQr),
            GQrUrl,
            GUrlDescr,
            GEntity,
            GRun,
            GPurpose,
            GApiTokenKey,
            GSecretKey,
            GApiUrl,
            GPkcs11Conf,
            GPfxPath,
            b(GOpenSigned),
            b(GOpenFolder)};
}
// Positions in the ProfileGlobals list for the globals that the data-driven tests pick out; for
// example, iCertLevel is 5 because GCertLevel is the sixth entry.
enum GlobalIndex {
    iMethod = 0,
    iVisible = 1,
    iCertLevel = 5,
    iFieldName = 6,
    iAddQr = 7,
    iRun = 11,
    iPurpose = 12,
    iApiTokenKey = 13,
    iOpenSigned = 18,
    iOpenFolder = 19
};

// Values that no test profile holds, so that what a load did not reach stands out.
void SetOldGlobals()
{
    // Each of these differs from what the sample profile loads; failedLoadStopsWhereItFails checks
    // that entry by entry before relying on it.
    GSignMethod = stToken;
    GVisibleSignature = false;
    GCertLevel = 3;
    GAddQr = false;
    GOpenSigned = false;
    GOpenFolder = true;
    for (QString* s : {&GSignatureImage, &GReason, &GLocation, &GFieldName, &GQrUrl, &GUrlDescr, &GEntity,
                       &GRun, &GPurpose, &GApiTokenKey, &GSecretKey, &GApiUrl, &GPkcs11Conf, &GPfxPath})
        *s = QStringLiteral("old");
}

// Stores the list as it stands, without the save's encryption.
bool StoreRaw(const QStringList& values)
{
    // Writing the rows exactly as given lets a test plant untrimmed text, bare file names or
    // malformed ciphertext that SaveUserProfile would have transformed.
    TConfigDB db;
    db.SetValues(values);
    return db.CreateProfile(kHash);
}

// Takes the list by value and sets each named entry to the empty text with NvSet.
QStringList Without(QStringList list, const QStringList& names)
{
    for (const QString& name : names)
        NvSet(list, name, QString());
    return list;
}

// The three encrypted fields; blanking them lets a load run with nothing to decrypt.
// saveAfterPasswordChangedElsewhere indexes them by position.
const QStringList kSecrets = {QStringLiteral("apitokenkey"), QStringLiteral("secretkey"),
                              QStringLiteral("apiurl")};

} // namespace

// Each test starts from a fresh installation folder and database, a recorder that catches message
// boxes, and the session globals pointing at this account.
class TestProfile : public QObject
{
    Q_OBJECT
private:
    // Recreated for every test; destroying it returns to the previous working directory and
    // removes the temporary folder.
    std::unique_ptr<InstallFixture> fx;
    std::unique_ptr<DialogRecorder> dialogs;
    // The list that a load rebuilds through GLocalConfig; the "previous=lines" seed shows whether
    // a load replaced it.
    QStringList localConfig;

private Q_SLOTS:
    void init()
    {
        // The fixture must come first: it makes the new folder the current directory and copies
        // the empty database that the Sql calls below write to.
        fx = std::make_unique<InstallFixture>();
        QVERIFY(fx->isValid());
        dialogs = std::make_unique<DialogRecorder>();
        // The stored clave equals GUserPasswordHash set below, so loads and saves see the session
        // as current until a test changes the password elsewhere.
        Sql(QStringLiteral("INSERT INTO usuarios(cod_usuario, rut, dv, usuario, clave) VALUES(%1, "
                           "'12345678', '9', 'ana', '%2');")
                .arg(kUser)
                .arg(kHash));
        localConfig = QStringList{QStringLiteral("previous=lines")};
        // Points at the member, so the list a load rebuilds can be read straight from localConfig.
        GLocalConfig = &localConfig;
        GCodUsuario = kUser;
        GUserPassword = kPassword;
        GUserPasswordHash = kHash;
    }
    void cleanup()
    {
        // The global is cleared first; then the recorder reinstalls the previous dialog back end,
        // and the fixture returns to the earlier directory and removes its folder.
        GLocalConfig = nullptr;
        dialogs.reset();
        fx.reset();
    }

    // Matching is exact: another letter case, a leading blank and the empty text all give stNone.
    void strToSignType_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::newRow("none") << "stNone" << int(stNone);
        QTest::newRow("firmagob") << "stFirmaGOB" << int(stFirmaGOB);
        QTest::newRow("token") << "stToken" << int(stToken);
        QTest::newRow("pfx") << "stPFX" << int(stPFX);
        QTest::newRow("other case") << "stFirmaGob" << int(stNone);
        QTest::newRow("blank around") << " stPFX" << int(stNone);
        QTest::newRow("empty") << "" << int(stNone);
    }
    void strToSignType()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QCOMPARE(int(StrToSignType(text)), type);
    }

    // Globals untrimmed, the list trimmed, file names made into paths, the secret decrypted.
    void loadSetsGlobalsAndList()
    {
        // The token is encrypted here with the same class and kPassword that the load uses, so the
        // load should decrypt it back to " token " with its blanks.
        TCryptClass crypt;
        QStringList row =
            Without(SampleProfile(kUser), {QStringLiteral("secretkey"), QStringLiteral("apiurl")});
        NvSet(row, QStringLiteral("apitokenkey"), crypt.Encrypt(QStringLiteral(" token "), kPassword));
        NvSet(row, QStringLiteral("reason"), QStringLiteral(" Aprobado "));
        // Stored as a bare file name with a trailing blank; the load prefixes the keystore folder,
        // keeping the blank in the global but trimming it in the list.
        NvSet(row, QStringLiteral("keystorepath"), QStringLiteral("ana.pfx "));
        NvSet(row, QStringLiteral("qr_url"), QStringLiteral("\thttps://qr.example/ "));
        QVERIFY(StoreRaw(row));

        // Seeded with text so that the comparison shows a successful load clears the message.
        QString message = QStringLiteral("stale");
        QVERIFY(LoadUserProfile(kUser, message));
        QCOMPARE(message, QString());
        const QString dir = fx->root();
        // Expected in ProfileGlobals order: 3 for the PFX method, 2 for the level, reason and QR
        // URL with their blanks kept, empty secret and API URL from the blanked fields, and full
        // paths under dir.
        QCOMPARE(ProfileGlobals(), (QStringList{"3",
                                                "true",
                                                dir + "/firmas/Firma-1.png",
                                                " Aprobado ",
                                                "Santiago",
                                                "2",
                                                "Firma1",
                                                "true",
                                                "\thttps://qr.example/ ",
                                                "valida en qr.example",
                                                "Subsecretaría \"General\"",
                                                "12345678",
                                                "Propósito General",
                                                " token ",
                                                "",
                                                "",
                                                dir + "/conf/token.cfg",
                                                dir + "/keystore/ana.pfx ",
                                                "true",
                                                "false"}));
        // The rebuilt list in the load's own key order, with every value trimmed: visible as 1,
        // other booleans as -1 or 0, the level with its description, rut joined with its dv, and
        // paths made absolute.
        QCOMPARE(localConfig, (QStringList{"cod_usuario=5",
                                           "metodo_firma=stPFX",
                                           "rut=12345678-9",
                                           "visible=1",
                                           "reason=Aprobado",
                                           "location=Santiago",
                                           "certlevel=2 - CERTIFICADO, SE PERMITE LLENADO DE FORMULARIOS",
                                           "sigfield=Firma1",
                                           "pkcs11path=" + dir + "/conf/token.cfg",
                                           "keystorepath=" + dir + "/keystore/ana.pfx",
                                           "signimage=" + dir + "/firmas/Firma-1.png",
                                           "apitokenkey=token",
                                           "secretkey=",
                                           "apiurl=",
                                           "purpose=Propósito General",
                                           "entity=Subsecretaría \"General\"",
                                           "open_signed=-1",
                                           "open_folder=0",
                                           "add_qr=-1",
                                           "qr_url=https://qr.example/",
                                           "url_descr=valida en qr.example"}));
    }

    // One stored value each; "error" when the load must raise a conversion error.
    void loadConversions_data()
    {
        // Each row changes one column of the stored sample profile; a dotted name, such as
        // usuarios.rut, targets another table.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("sqlValue");
        QTest::addColumn<int>("global");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* column, const char* value, int global,
                            const char* expected) {
            QTest::newRow(name) << column << value << global << expected;
        };
        // Other case and empty both fall back to stNone, shown as "0"; stToken shows as "2".
        row("method other case", "metodo_firma", "'stfirmagob'", iMethod, "0");
        row("method empty", "metodo_firma", "''", iMethod, "0");
        row("method token", "metodo_firma", "'stToken'", iMethod, "2");
        // A nonzero 2 still reads as false, while NULL cannot be converted and throws.
        row("visible 0", "visible", "0", iVisible, "false");
        row("visible 2", "visible", "2", iVisible, "false");
        row("visible null", "visible", "NULL", iVisible, "error");
        // The level comes from the number leading its text, so "3 - ..." gives 3; text with no
        // leading number throws.
        row("level 0", "certlevel", "'0 - NO CERTIFICADO'", iCertLevel, "0");
        row("level 3", "certlevel", "'3 - CERTIFICADO, SE PERMITE LLENADO DE FORMULARIOS Y ANOTACIONES'",
            iCertLevel, "3");
        row("level empty", "certlevel", "''", iCertLevel, "error");
        row("level words", "certlevel", "'NO CERTIFICADO'", iCertLevel, "error");
        // For add_qr, true or false in any case and 1 or 0 convert, while the empty text and other
        // words throw.
        row("qr true", "add_qr", "'true'", iAddQr, "true");
        row("qr 1", "add_qr", "'1'", iAddQr, "true");
        row("qr False", "add_qr", "'False'", iAddQr, "false");
        row("qr 0", "add_qr", "'0'", iAddQr, "false");
        row("qr empty", "add_qr", "''", iAddQr, "error");
        row("qr word", "add_qr", "'yes'", iAddQr, "error");
        // Unlike add_qr, blank and NULL read as false here; TRUE and -1 read as true, and an
        // unknown word still throws.
        row("open blank", "open_signed", "'  '", iOpenSigned, "false");
        row("open null", "open_signed", "NULL", iOpenSigned, "false");
        row("open TRUE", "open_signed", "'TRUE'", iOpenSigned, "true");
        row("open word", "open_signed", "'si'", iOpenSigned, "error");
        row("folder -1", "open_folder", "'-1'", iOpenFolder, "true");
        row("folder empty", "open_folder", "''", iOpenFolder, "false");
        // The run global keeps the stored rut as it is, blanks and dots included; an empty rut
        // gives "9", the dv value init inserted.
        row("rut spaced", "usuarios.rut", "' 12.345.678 '", iRun, " 12.345.678 ");
        row("rut empty", "usuarios.rut", "''", iRun, "9");
    }
    void loadConversions()
    {
        QFETCH(QString, column);
        QFETCH(QString, sqlValue);
        QFETCH(int, global);
        QFETCH(QString, expected);
        // The secrets are blanked so that no decryption runs and each row tests only its own
        // conversion.
        QVERIFY(StoreRaw(Without(SampleProfile(kUser), kSecrets)));
        // "usuarios.rut" gives table usuarios and column rut; a bare column goes to perfiles. The
        // UPDATE has no WHERE clause and changes every row of that table.
        const QString table = column.contains(QLatin1Char('.')) ? column.section(QLatin1Char('.'), 0, 0)
                                                                : QStringLiteral("perfiles");
        Sql(QStringLiteral("UPDATE %1 SET %2=%3;")
                .arg(table, column.section(QLatin1Char('.'), -1), sqlValue));
        QString message;
        if (expected == QLatin1String("error")) {
            QVERIFY_THROWS_EXCEPTION(ConvertError, LoadUserProfile(kUser, message));
        } else {
            QVERIFY(LoadUserProfile(kUser, message));
            QCOMPARE(ProfileGlobals().at(global), expected);
        }
    }

    // A value that fails stops the load: the globals before it are set, the rest and the list
    // are as they were.
    void failedLoadStopsWhereItFails_data()
    {
        // failing is the index of the global whose stored value is broken; crypt selects
        // CryptError instead of ConvertError.
        QTest::addColumn<QString>("update");
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("crypt");
        QTest::newRow("level") << "certlevel=''" << int(iCertLevel) << false;
        QTest::newRow("qr") << "add_qr=''" << int(iAddQr) << false;
        // 20 bytes of Base64: not whole cipher blocks.
        QTest::newRow("secret") << "apitokenkey='AAAAAAAAAAAAAAAAAAAAAAAAAAA='" << int(iApiTokenKey) << true;
        // open_folder is last, so every other global must already be set when it fails.
        QTest::newRow("folder") << "open_folder='x'" << int(iOpenFolder) << false;
    }
    void failedLoadStopsWhereItFails()
    {
        QFETCH(QString, update);
        QFETCH(int, failing);
        QFETCH(bool, crypt);
        // A first load of the intact profile records the value each global takes.
        QVERIFY(StoreRaw(Without(SampleProfile(kUser), kSecrets)));
        QString message;
        QVERIFY(LoadUserProfile(kUser, message));
        const QStringList loaded = ProfileGlobals();
        SetOldGlobals();
        const QStringList old = ProfileGlobals();
        // Every old value must differ from its loaded one; otherwise the prefix checks below could
        // not tell a set global from an untouched one.
        for (int i = 0; i < old.size(); ++i)
            QVERIFY2(old.at(i) != loaded.at(i), qPrintable(QString::number(i)));
        localConfig = QStringList{QStringLiteral("previous=lines")};

        // Breaks exactly one column of the single stored profile.
        Sql(QStringLiteral("UPDATE perfiles SET %1;").arg(update));
        if (crypt)
            QVERIFY_THROWS_EXCEPTION(CryptError, LoadUserProfile(kUser, message));
        else
            QVERIFY_THROWS_EXCEPTION(ConvertError, LoadUserProfile(kUser, message));
        const QStringList after = ProfileGlobals();
        // Globals before the failing index hold loaded values, and the rest keep the old ones. For
        // certlevel (index 5), method, visible, image, reason and location are loaded, and the
        // level onward stays old.
        QCOMPARE(after.mid(0, failing), loaded.mid(0, failing));
        QCOMPARE(after.mid(failing), old.mid(failing));
        // The list keeps its seed, so a failed load leaves it unreplaced.
        QCOMPARE(localConfig, QStringList{QStringLiteral("previous=lines")});
    }

    // Without a perfiles row, the load returns false with a message asking the user to create one,
    // and leaves both the globals and the list alone.
    void noProfile()
    {
        SetOldGlobals();
        const QStringList old = ProfileGlobals();
        QString message;
        QVERIFY(!LoadUserProfile(kUser, message));
        QCOMPARE(
            message,
            QStringLiteral("No existe un perfil de configuración para el usuario actual, deberá crear uno."));
        QCOMPARE(ProfileGlobals(), old);
        QCOMPARE(localConfig, QStringList{QStringLiteral("previous=lines")});
    }

    void save()
    {
        // One secret keeps the derivations few.
        const QStringList form =
            Without(SampleProfile(kUser), {QStringLiteral("secretkey"), QStringLiteral("apiurl")});
        QStringList list = form;
        NvSet(list, QStringLiteral("pkcs11path"), fx->path(QStringLiteral("conf/token:2024\\usb.cfg")));
        NvSet(list, QStringLiteral("keystorepath"), QStringLiteral("firma:2024.pfx"));
        NvSet(list, QStringLiteral("signimage"), fx->path(QStringLiteral("firmas/Firma-1.png")));
        // A copy to show that the save leaves the caller's list unchanged, even though what it
        // stores is encrypted and shortened.
        const QStringList given = list;
        SaveUserProfile(list);
        QCOMPARE(list, given);
        // A first save creates the row and reports that in a single Information box.
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages.at(0).text, QStringLiteral("Perfil creado correctamente."));
        QCOMPARE(dialogs->messages.at(0).caption, QStringLiteral("DIZOVERE"));
        QCOMPARE(dialogs->messages.at(0).icon, BoxIcon::Information);

        // File names only, and no secret in clear.
        QCOMPARE(Sql(QStringLiteral(
                     "SELECT pkcs11path, keystorepath, signimage, secretkey, apiurl FROM perfiles;")),
                 QStringLiteral("token:2024\\usb.cfg|firma:2024.pfx|Firma-1.png||"));
        // The stored token must be non-empty and free of the plain text; 348 shows the plain token
        // is "tok'en=1", with a quote and an equals sign.
        const QString stored = Sql(QStringLiteral("SELECT apitokenkey FROM perfiles;"));
        QVERIFY(!stored.isEmpty() && !stored.contains(QLatin1String("tok")));

        // Saved again without a load between: updated, and still readable.
        SaveUserProfile(list);
        // The second save finds the row and updates it, leaving one row.
        QCOMPARE(dialogs->messages.at(1).text, QStringLiteral("Perfil actualizado correctamente."));
        QCOMPARE(dialogs->messages.at(1).icon, BoxIcon::Information);
        QCOMPARE(Sql(QStringLiteral("SELECT count(*) FROM perfiles;")), QStringLiteral("1"));
        QString message;
        // Reloading decrypts the token and turns the stored file names back into paths under conf
        // and keystore.
        QVERIFY(LoadUserProfile(kUser, message));
        QCOMPARE(GApiTokenKey, QStringLiteral("tok'en=1"));
        QCOMPARE(GPfxPath, fx->path(QStringLiteral("keystore/firma:2024.pfx")));
        QCOMPARE(GPkcs11Conf, fx->path(QStringLiteral("conf/token:2024\\usb.cfg")));

        // A refused write shows the store's error.
        NvSet(list, QStringLiteral("visible"), QStringLiteral("x"));
        // "x" is not an integer, so the store refuses the write, and its error text follows the
        // "Ha ocurrido un error" prefix in an Error box.
        SaveUserProfile(list);
        QCOMPARE(dialogs->messages.at(2).text,
                 QStringLiteral("Ha ocurrido un error: \r\n\"x\" no es un número entero válido."));
        QCOMPARE(dialogs->messages.at(2).icon, BoxIcon::Error);
    }

    // Another copy of the program changed the password after this session's login: a save under
    // the old password stores nothing, and what that copy stored still opens with the new one.
    void saveAfterPasswordChangedElsewhere_data()
    {
        QTest::addColumn<bool>("profileBefore");
        QTest::newRow("profile updated") << true;
        QTest::newRow("profile created") << false;
    }
    void saveAfterPasswordChangedElsewhere()
    {
        QFETCH(bool, profileBefore);
        // With profileBefore, a profile exists under kPassword before the change; otherwise the
        // later save would be the one creating it.
        if (profileBefore)
            SaveUserProfile(SampleProfile(kUser));
        const QString otherPassword = QStringLiteral("cambiada en otra copia");
        // Changes the account's password outside this session, while the globals still hold
        // kPassword and kHash.
        QVERIFY(ChangePasswordElsewhere(kUser, kPassword, otherPassword));
        // Snapshot of both tables, to show that the refused save writes nothing.
        const QString tables = QStringLiteral("SELECT * FROM usuarios; SELECT * FROM perfiles;");
        const QString stored = Sql(tables);
        dialogs->clear();

        // A save with a different reason, made while the session is stale.
        SaveUserProfile(SampleProfile(kUser, QStringLiteral("cambiado")));
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].text, kChangedElsewhere);
        QCOMPARE(dialogs->messages[0].icon, BoxIcon::Error);
        QCOMPARE(Sql(tables), stored);
        if (profileBefore) {
            // Logged in again with the password changed elsewhere.
            GUserPassword = otherPassword;
            // The hash is read back from usuarios, as a fresh login would have it.
            GUserPasswordHash = Sql(QStringLiteral("SELECT clave FROM usuarios;"));
            QString message;
            QVERIFY(LoadUserProfile(kUser, message));
            // The profile is still the first save's, with reason Aprobado rather than "cambiado",
            // and its secrets open under the new password.
            QCOMPARE(GReason, QStringLiteral("Aprobado"));
            QCOMPARE(QStringList({GApiTokenKey, GSecretKey, GApiUrl}),
                     QStringList({NvGet(SampleProfile(kUser), kSecrets[0]),
                                  NvGet(SampleProfile(kUser), kSecrets[1]),
                                  NvGet(SampleProfile(kUser), kSecrets[2])}));
        }
    }

    // Another copy of the program changed the password after this session's login: the load
    // says so, whether or not the profile holds secrets this session could no longer open, and
    // changes nothing.
    void loadAfterPasswordChangedElsewhere_data()
    {
        QTest::addColumn<bool>("secrets");
        QTest::newRow("secrets stored") << true;
        QTest::newRow("no secrets") << false;
    }
    void loadAfterPasswordChangedElsewhere()
    {
        QFETCH(bool, secrets);
        // The no-secrets case blanks the three encrypted fields, so staleness must be detected
        // without a failed decryption.
        SaveUserProfile(secrets ? SampleProfile(kUser) : Without(SampleProfile(kUser), kSecrets));
        QVERIFY(ChangePasswordElsewhere(kUser, kPassword, QStringLiteral("cambiada en otra copia")));
        // Known values, so the checks below can show that the refused load changed nothing.
        SetOldGlobals();
        const QStringList old = ProfileGlobals();
        QString message;
        QString said;
        // StaleSessionError is caught to read its text; if nothing throws, said stays empty and
        // the comparison fails.
        try {
            LoadUserProfile(kUser, message);
        } catch (const StaleSessionError& e) {
            said = e.message();
        }
        QCOMPARE(said, QStringLiteral("La clave de acceso de este usuario fue cambiada en otra sesión del "
                                      "programa.\r\nCierre la sesión e ingrese con la clave vigente."));
        QCOMPARE(ProfileGlobals(), old);
        QCOMPARE(localConfig, QStringList{QStringLiteral("previous=lines")});
    }

    // Two copies of the program save the account's first profile at the same moment, many times
    // over: one row each time, one save reports the creation and the other the update, and the
    // row holds what the later one saved.
    void twoCopiesSaveTheFirstProfileAtOnce()
    {
        const QString created = QStringLiteral("Perfil creado correctamente.");
        const QString updated = QStringLiteral("Perfil actualizado correctamente.");
        const QString reasons[2] = {QStringLiteral("copia A"), QStringLiteral("copia B")};
        QList<std::pair<QString, QStringList>> copies;
        // Each copy runs as its own process, with the folder, user, password, hash and a reason of
        // its own.
        for (const QString& reason : reasons)
            copies.append({QStringLiteral(PROFILE_COPY),
                           {fx->root(), QString::number(kUser), kPassword, kHash, reason}});
        // Forty rounds give the race many chances; each round starts with no profile row.
        for (int round = 0; round < 40; ++round) {
            Sql(QStringLiteral("DELETE FROM perfiles;"));
            const QList<QByteArray> bytes = RunTogether(copies, fx->path(QStringLiteral("go")));
            // The outputs are taken in the same order as copies, so index 0 is "copia A".
            const QString said[2] = {QString::fromUtf8(bytes[0]), QString::fromUtf8(bytes[1])};
            const QString why = QStringLiteral("round %1: %2 / %3").arg(round).arg(said[0], said[1]);
            // Exactly one copy reports the creation and the other the update.
            QVERIFY2((said[0] == created && said[1] == updated) || (said[0] == updated && said[1] == created),
                     qPrintable(why));
            QCOMPARE(Sql(QStringLiteral("SELECT count(*) FROM perfiles;")), QStringLiteral("1"));
            // The later save is the updater: if copy A said updated, "copia A" must be the stored
            // reason; otherwise it must be "copia B".
            QCOMPARE(Sql(QStringLiteral("SELECT reason FROM perfiles;")),
                     reasons[said[0] == updated ? 0 : 1]);
        }
    }

    // The list a load builds saves back to the same profile, also under a new password.
    void roundTrips()
    {
        // The first save creates the profile; the load then rebuilds localConfig from it.
        SaveUserProfile(SampleProfile(kUser));
        QString message;
        QVERIFY(LoadUserProfile(kUser, message));
        const QStringList loaded = localConfig;
        const QStringList globals = ProfileGlobals();
        // The rebuilt list holds the decrypted secret, the full keystore path, and open_folder as
        // "0".
        QCOMPARE(NvGet(loaded, QStringLiteral("secretkey")), QStringLiteral("sécret"));
        QCOMPARE(NvGet(loaded, QStringLiteral("keystorepath")), fx->path(QStringLiteral("keystore/ana.pfx")));
        QCOMPARE(NvGet(loaded, QStringLiteral("open_folder")), QStringLiteral("0"));

        // Saving the loaded list back must give the same list and globals on the next load.
        SaveUserProfile(localConfig);
        QVERIFY(LoadUserProfile(kUser, message));
        QCOMPARE(localConfig, loaded);
        QCOMPARE(ProfileGlobals(), globals);
        // Stored as a bare file name, with booleans as -1.
        QCOMPARE(Sql(QStringLiteral("SELECT keystorepath, open_signed, add_qr FROM perfiles;")),
                 QStringLiteral("ana.pfx|-1|-1"));

        // The password change: the same list saved under the new password.
        const QString before = Sql(QStringLiteral("SELECT apitokenkey FROM perfiles;"));
        // Only the password changes, and GUserPasswordHash still matches the stored clave, so this
        // save is accepted and the secrets are encrypted again under the new password.
        GUserPassword = QStringLiteral("otra clave");
        SaveUserProfile(localConfig);
        QVERIFY(Sql(QStringLiteral("SELECT apitokenkey FROM perfiles;")) != before);
        QVERIFY(LoadUserProfile(kUser, message));
        QCOMPARE(localConfig, loaded);
        QCOMPARE(ProfileGlobals(), globals);

        // The old password no longer gives the secrets (usually a decryption error; a wrong
        // key can pass the padding check by chance, and then the text is wrong).
        GUserPassword = kPassword;
        // Either outcome counts: a CryptError, or a load that yields a different token.
        try {
            LoadUserProfile(kUser, message);
            QVERIFY(GApiTokenKey != NvGet(loaded, QStringLiteral("apitokenkey")));
        } catch (const CryptError&) {
        }
    }
};

// Runs the tests without a GUI application; the dialogs go to the recorder.
QTEST_GUILESS_MAIN(TestProfile)
#include "test_profile.moc"
