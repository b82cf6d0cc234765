/*
 * Checks the two builders of a signing backend's command line, BuildFirmaGobArgs and
 * BuildTokenPfxArgs, against exact argument lists. Each data row names settings as "Name=value"
 * lines. applyState first puts the globals back to a neutral state and then writes those lines.
 * The builder under test then fills a list that already holds stale entries. Each row fixes which
 * arguments appear, in what order and with what quoting.
 */
#include "backendargs.h"
#include "globalvars.h"

#include <QtTest>

namespace {

// Sets the globals named in "Name=value" lines, after putting every one back to a neutral state.
void applyState(const QStringList& assignments)
{
    // ClearGlobals runs while GSignerArgs points at a throwaway list, so whatever it does to that
    // list touches nothing the test keeps; the pointer is null again before any builder runs.
    QStringList dummy;
    GSignerArgs = &dummy;
    ClearGlobals();
    GSignerArgs = nullptr;
    // The key settings are emptied here as well, so a path or configuration set by an earlier row
    // cannot leak into a row that names none.
    GPkcs11Conf.clear();
    GPfxPath.clear();

    // Maps each accepted name to the global it writes. Text values are stored as they are, spaces
    // included, so "GOtpPassword= 123 " stores " 123 ".
    QHash<QString, QString*> texts{
        {"GSourceFile", &GSourceFile}, {"GOutputFile", &GOutputFile}, {"GSignatureImage", &GSignatureImage},
        {"GReason", &GReason},         {"GLocation", &GLocation},     {"GFieldName", &GFieldName},
        {"GUrlDescr", &GUrlDescr},     {"GQrUrl", &GQrUrl},           {"GQrDescr", &GQrDescr},
        {"GEntity", &GEntity},         {"GRun", &GRun},               {"GPurpose", &GPurpose},
        {"GOtpPassword", &GOtpPassword}, {"GSecretKey", &GSecretKey}, {"GApiTokenKey", &GApiTokenKey},
        {"GApiUrl", &GApiUrl},         {"GPkcs11Conf", &GPkcs11Conf}, {"GPfxPath", &GPfxPath},
        {"GKeyPassword", &GKeyPassword}};
    // Integers go through toInt, so a value that is not a number becomes 0. Booleans are true only
    // for the exact text "true".
    QHash<QString, int*> ints{{"GLlx", &GLlx}, {"GLly", &GLly}, {"GUrx", &GUrx},
                              {"GUry", &GUry}, {"GSignPage", &GSignPage}, {"GCertLevel", &GCertLevel}};
    QHash<QString, bool*> bools{{"GVisibleSignature", &GVisibleSignature}, {"GAddQr", &GAddQr}};

    for (const QString& a : assignments) {
        const int eq = a.indexOf(QLatin1Char('='));
        const QString name = a.left(eq);
        const QString value = a.mid(eq + 1);
        // The names are looked up in this order. GSignMethod alone is cast from its number into
        // TSignType. Any other name ends the run through qFatal, so a misspelt name in a row
        // cannot pass silently.
        if (texts.contains(name))
            *texts[name] = value;
        else if (ints.contains(name))
            *ints[name] = value.toInt();
        else if (bools.contains(name))
            *bools[name] = value == QLatin1String("true");
        else if (name == QLatin1String("GSignMethod"))
            GSignMethod = TSignType(value.toInt());
        else
            qFatal("unknown global %s", qPrintable(name));
    }
}

} // namespace

// Each *_data slot fills a state and an expected list, and the slot of the same name applies the
// state and compares one row at a time.
class TestBackendArgs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firmaGob_data()
    {
        QTest::addColumn<QStringList>("state");
        QTest::addColumn<QStringList>("expected");

        // --isSignatureVisible and --signPage are expected in every row. An empty source or output
        // file gives no line at all.
        QTest::newRow("nothing optional") << QStringList{"GSignPage=1"}
                                          << QStringList{"--isSignatureVisible=false", "--signPage=1"};
        QTest::newRow("files") << QStringList{"GSourceFile=/d/a b.pdf", "GOutputFile=/d/a b_signed.pdf",
                                              "GSignPage=2"}
                               << QStringList{"--sourceFile=/d/a b.pdf", "--outputFileName=/d/a b_signed.pdf",
                                              "--isSignatureVisible=false", "--signPage=2"};
        // The corner and image lines are expected only when the signature is visible. Then even an
        // empty image path and a negative coordinate are sent.
        QTest::newRow("visible, empty image, negative corner")
            << QStringList{"GVisibleSignature=true", "GLlx=-5", "GLly=0", "GUrx=300", "GUry=682", "GSignPage=1"}
            << QStringList{"--isSignatureVisible=true", "--llx=-5", "--lly=0", "--urx=300", "--ury=682",
                           "--signatureImage=", "--signPage=1"};
        // Only the four QR lines are wrapped in double quotes, and inner quotes are not escaped,
        // so Contrato "A" becomes "Contrato "A"".
        QTest::newRow("everything")
            << QStringList{"GSourceFile=s.pdf", "GOutputFile=o.pdf", "GVisibleSignature=true", "GLlx=1", "GLly=2",
                           "GUrx=3", "GUry=4", "GSignatureImage=/f/Firma-1.png", "GSignPage=3",
                           "GReason=Firma electrónica", "GLocation=Santiago", "GFieldName=Sig1", "GCertLevel=2",
                           "GAddQr=true", "GUrlDescr=https://v.cl", "GQrUrl=https://q.cl/x?a=1",
                           "GQrDescr=Contrato \"A\"", "GEntity=Subsecretaría", "GRun=12345678",
                           "GPurpose=Propósito General", "GOtpPassword= 123 ", "GSemoooUbd=h1oc1h",
                           "GApiTokenKey=tok", "GApiUrl=https://api"}
            << QStringList{"--sourceFile=s.pdf", "--outputFileName=o.pdf", "--isSignatureVisible=true", "--llx=1",
                           "--lly=2", "--urx=3", "--ury=4", "--signatureImage=/f/Firma-1.png", "--signPage=3",
                           "--reason=Firma electrónica", "--location=Santiago", "--fieldName=Sig1", "--certLevel=2",
                           "--addQr=\"true\"", "--urlVal=\"https://v.cl\"", "--qrVal=\"https://q.cl/x?a=1\"",
                           "--qrDescr=\"Contrato \"A\"\"", "--entity=Subsecretaría", "--run=12345678",
                           "--purpose=Propósito General", "--otpPassword= 123 ", "--secretKey=s3cr3t",
                           "--apiTokenKey=tok", "--apiUrl=https://api"};
        QTest::newRow("qr with empty texts")
            << QStringList{"GAddQr=true", "GSignPage=1"}
            << QStringList{"--isSignatureVisible=false", "--signPage=1", "--addQr=\"true\"", "--urlVal=\"\"",
                           "--qrVal=\"\"", "--qrDescr=\"\""};
        // --otpPassword is expected only beside the exact purpose Propósito General, and then even
        // when it is empty. Desatendido, other letter case, a missing accent or no purpose at all
        // each drop it.
        QTest::newRow("attended purpose, empty otp")
            << QStringList{"GPurpose=Propósito General", "GSignPage=1"}
            << QStringList{"--isSignatureVisible=false", "--signPage=1", "--purpose=Propósito General",
                           "--otpPassword="};
        QTest::newRow("unattended purpose") << QStringList{"GPurpose=Desatendido", "GOtpPassword=9", "GSignPage=1"}
                                            << QStringList{"--isSignatureVisible=false", "--signPage=1",
                                                           "--purpose=Desatendido"};
        QTest::newRow("purpose differing in case") << QStringList{"GPurpose=propósito general", "GSignPage=1"}
                                                   << QStringList{"--isSignatureVisible=false", "--signPage=1",
                                                                  "--purpose=propósito general"};
        QTest::newRow("purpose without accent") << QStringList{"GPurpose=Proposito General", "GSignPage=1"}
                                                << QStringList{"--isSignatureVisible=false", "--signPage=1",
                                                               "--purpose=Proposito General"};
        QTest::newRow("no purpose, otp set") << QStringList{"GOtpPassword=123", "GSignPage=1"}
                                             << QStringList{"--isSignatureVisible=false", "--signPage=1"};
        // A level below 1 is left out; the "everything" row shows level 2 being sent.
        QTest::newRow("level below 1") << QStringList{"GCertLevel=-1", "GSignPage=1"}
                                       << QStringList{"--isSignatureVisible=false", "--signPage=1"};
        // Only an empty value is left out: three spaces still produce a line.
        QTest::newRow("blank values are sent") << QStringList{"GReason=   ", "GSignPage=1"}
                                               << QStringList{"--isSignatureVisible=false", "--signPage=1",
                                                              "--reason=   "};
    }

    void firmaGob()
    {
        QFETCH(QStringList, state);
        QFETCH(QStringList, expected);
        applyState(state);
        // The stale entry is absent from every expected list, so the builder has to replace the
        // list's contents rather than append to them.
        QStringList args{QStringLiteral("--stale=1")};
        BuildFirmaGobArgs(args);
        QCOMPARE(args, expected);
    }

    void tokenPfx_data()
    {
        QTest::addColumn<QStringList>("state");
        QTest::addColumn<QStringList>("expected");

        // Method 2 gives the token lines and method 3 the pfx lines. Each uses only its own path
        // setting, so the other path set in the row is ignored.
        QTest::newRow("token") << QStringList{"GSignMethod=2", "GPkcs11Conf=/i/conf/token.cfg", "GPfxPath=/i/k.pfx",
                                              "GKeyPassword=1234", "GSignPage=1"}
                               << QStringList{"--method=\"token\"", "--pkcs11Conf=\"/i/conf/token.cfg\"",
                                              "--password=\"1234\"", "--visible=false", "--signPage=1"};
        // Here the files go out as --input and --output. Method, path and password are quoted.
        // Entity, run, purpose, API URL and QR settings produce no lines in this list.
        QTest::newRow("pfx, everything")
            << QStringList{"GSignMethod=3", "GSourceFile=/d/año 1.pdf", "GOutputFile=/d/año 1_signed.pdf",
                           "GPfxPath=/i/keystore/firma.p12", "GPkcs11Conf=/i/conf/t.cfg", "GKeyPassword=clave ñ",
                           "GVisibleSignature=true", "GLlx=100", "GLly=592", "GUrx=300", "GUry=682",
                           "GSignatureImage=/i/firmas/Firma-1.png", "GSignPage=2", "GReason=Aprobado por mí",
                           "GLocation=Valparaíso", "GFieldName=Firma1", "GCertLevel=3", "GEntity=e", "GRun=1",
                           "GPurpose=Propósito General", "GApiUrl=u", "GAddQr=true"}
            << QStringList{"--input=/d/año 1.pdf", "--output=/d/año 1_signed.pdf", "--method=\"pfx\"",
                           "--pfxPath=\"/i/keystore/firma.p12\"", "--password=\"clave ñ\"", "--visible=true",
                           "--llx=100", "--lly=592", "--urx=300", "--ury=682", "--signImage=/i/firmas/Firma-1.png",
                           "--signPage=2", "--reason=Aprobado por mí", "--location=Valparaíso", "--sigField=Firma1",
                           "--certLevel=3"};
        // --password is expected for any method, even 0 or 1, where neither a method nor a path
        // line is written.
        QTest::newRow("no method: password line still there")
            << QStringList{"GSignMethod=0", "GSignPage=1"}
            << QStringList{"--password=\"\"", "--visible=false", "--signPage=1"};
        QTest::newRow("firmagob method: no method or path line")
            << QStringList{"GSignMethod=1", "GPfxPath=/k.pfx", "GSignPage=1"}
            << QStringList{"--password=\"\"", "--visible=false", "--signPage=1"};
        // Unset corners still print as 0 once the signature is visible, and the empty image gives
        // a bare --signImage=.
        QTest::newRow("visible with empty image")
            << QStringList{"GSignMethod=3", "GPfxPath=k.pfx", "GVisibleSignature=true", "GSignPage=1"}
            << QStringList{"--method=\"pfx\"", "--pfxPath=\"k.pfx\"", "--password=\"\"", "--visible=true",
                           "--llx=0", "--lly=0", "--urx=0", "--ury=0", "--signImage=", "--signPage=1"};
        // Level 0 gives no --certLevel line, while level 3 in the "pfx, everything" row does.
        QTest::newRow("level 0") << QStringList{"GSignMethod=3", "GCertLevel=0", "GSignPage=1"}
                                 << QStringList{"--method=\"pfx\"", "--pfxPath=\"\"", "--password=\"\"",
                                                "--visible=false", "--signPage=1"};
    }

    void tokenPfx()
    {
        QFETCH(QStringList, state);
        QFETCH(QStringList, expected);
        applyState(state);
        // Both stale entries must vanish, the second one although it reuses the --input name.
        QStringList args{QStringLiteral("--stale=1"), QStringLiteral("--input=old.pdf")};
        BuildTokenPfxArgs(args);
        QCOMPARE(args, expected);
    }

    // Reusing one list must not pile up arguments, and a reason with spaces must stay a single
    // element.
    void buildingTwiceGivesTheSameList()
    {
        applyState({"GSignMethod=2", "GReason=a reason with spaces", "GSignPage=5"});
        QStringList args;
        BuildTokenPfxArgs(args);
        const QStringList first = args;
        BuildTokenPfxArgs(args);
        QCOMPARE(args, first);
        QVERIFY(args.contains(QStringLiteral("--reason=a reason with spaces")));
        // The list still holds the token arguments here, and two firmaGob builds in a row must
        // give equal lists.
        BuildFirmaGobArgs(args);
        const QStringList gob = args;
        BuildFirmaGobArgs(args);
        QCOMPARE(args, gob);
    }
};

// No QApplication object is created for this test; nothing in it starts an event loop.
QTEST_APPLESS_MAIN(TestBackendArgs)
#include "test_backendargs.moc"
