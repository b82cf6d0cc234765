/*
 * Checks the program-wide state: the values it starts with, the numbering and names of the sign
 * types, and what ClearGlobals resets against what it keeps. QtTest runs the slots in declaration
 * order, so startingState sees the globals before clearGlobalsResetsTheLoggedInState changes them.
 * That later slot points the two list globals at its own locals and sets them back to null before
 * it returns.
 */
#include "globalvars.h"

#include <QtTest>

class TestGlobalVars : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Must run first: nothing has touched the state yet.
    void startingState()
    {
        QCOMPARE(GSignPage, 0);
        QCOMPARE(GSignMethod, stNone);
        // Compared against a value-initialized TKeyTarget through its operator==, so every member
        // must still hold its default.
        QVERIFY(GKeyPasswordFor == TKeyTarget());
        QVERIFY(GSignerArgs == nullptr);
        QVERIFY(GLocalConfig == nullptr);
        QVERIFY(GSourceFile.isEmpty());
        QCOMPARE(GCodUsuario, 0);
        QCOMPARE(GVisibleSignature, false);
    }

    void signTypeNumbersAndNames()
    {
        QCOMPARE(int(stNone), 0);
        QCOMPARE(int(stFirmaGOB), 1);
        QCOMPARE(int(stToken), 2);
        QCOMPARE(int(stPFX), 3);
        // SignTypeNames is indexed by the enum, so its entries must stay in the same order as the
        // values 0 to 3 checked above.
        QCOMPARE(SignTypeNames[stNone], QStringLiteral("stNone"));
        QCOMPARE(SignTypeNames[stFirmaGOB], QStringLiteral("stFirmaGOB"));
        QCOMPARE(SignTypeNames[stToken], QStringLiteral("stToken"));
        QCOMPARE(SignTypeNames[stPFX], QStringLiteral("stPFX"));
    }

    void clearGlobalsResetsTheLoggedInState()
    {
        QStringList args{QStringLiteral("--input=a.pdf"), QStringLiteral("--visible=false")};
        QStringList config{QStringLiteral("cod_usuario=7"), QStringLiteral("reason=Aprobado")};
        // The globals point at these locals. ClearGlobals empties the argument list through the
        // pointer, so the pointer must aim at a live object when it is called.
        GSignerArgs = &args;
        GLocalConfig = &config;

        const QString s = QStringLiteral("x");
        GSourceFile = GOutputFile = GEntity = GRun = GSecretKey = GApiTokenKey = GPurpose = s;
        GSignatureImage = GApiUrl = GReason = GLocation = GFieldName = s;
        GKeyPassword = GOtpPassword = GUserPassword = GUserPasswordHash = GUserName = s;
        GQrUrl = GUrlDescr = GQrDescr = s;
        // Every value set here differs from what ClearGlobals leaves, so each reset shows. The
        // corners go from -5 to 0 and the page from 4 to 1.
        GLlx = GLly = GUrx = GUry = -5;
        GSignPage = 4;
        GCertLevel = 2;
        GCodUsuario = 9;
        GVisibleSignature = GOpenSigned = GOpenFolder = GAddQr = GProgressVisible = true;
        GSignMethod = stPFX;
        GKeyPasswordFor = {stPFX, QStringLiteral("/inst/keystore/firma.pfx"), 1, 2, 3, 4};
        GPkcs11Conf = QStringLiteral("/inst/conf/token.cfg");
        GPfxPath = QStringLiteral("/inst/keystore/firma.pfx");
        GVersion = QStringLiteral("1.0.0.4");

        ClearGlobals();

        // The argument list is emptied but stays the same object.
        QCOMPARE(GSignerArgs, &args);
        QVERIFY(args.isEmpty());
        for (const QString* text :
             {&GSourceFile,       &GOutputFile, &GEntity,         &GRun,         &GSecretKey,
              &GApiTokenKey,      &GPurpose,    &GSignatureImage, &GApiUrl,      &GReason,
              &GLocation,         &GFieldName,  &GKeyPassword,    &GOtpPassword, &GUserPassword,
              &GUserPasswordHash, &GUserName,   &GQrUrl,          &GUrlDescr,    &GQrDescr})
            QVERIFY(text->isEmpty());
        QCOMPARE(GLlx, 0);
        QCOMPARE(GLly, 0);
        QCOMPARE(GUrx, 0);
        QCOMPARE(GUry, 0);
        QCOMPARE(GSignPage, 1); // not 0: a page is always sent
        QCOMPARE(GCertLevel, 0);
        QCOMPARE(GCodUsuario, 0);
        QCOMPARE(GSignMethod, stNone);
        for (const bool* flag : {&GVisibleSignature, &GOpenSigned, &GOpenFolder, &GAddQr, &GProgressVisible})
            QVERIFY(!*flag);

        // What outlives a logout.
        QCOMPARE(GPkcs11Conf, QStringLiteral("/inst/conf/token.cfg"));
        QCOMPARE(GPfxPath, QStringLiteral("/inst/keystore/firma.pfx"));
        QCOMPARE(GVersion, QStringLiteral("1.0.0.4"));
        QCOMPARE(GLocalConfig, &config);
        QCOMPARE(config, (QStringList{QStringLiteral("cod_usuario=7"), QStringLiteral("reason=Aprobado")}));

        // args and config are destroyed when this slot returns, so both pointers are cleared here
        // to leave no global aimed at a dead list.
        GSignerArgs = nullptr;
        GLocalConfig = nullptr;
    }
};

// Builds main without an application object, since none of these checks needs one.
QTEST_APPLESS_MAIN(TestGlobalVars)
#include "test_globalvars.moc"
