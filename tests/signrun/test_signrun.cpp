// Signing from the main window, offscreen, with the real store and the real windows: the whole
// road, the profile saved through the configuration form, with quillex.jar and a key store made
// by openssl, and with plumark.jar against the loopback signing service, checked with pdfsig and
// qpdf; and, with a stand-in back end, what happens before a run starts and while one is in
// progress.
#include "application.h"
#include "loopbackservice.h"
#include "pdfwriter.h"
#include "progress.h"
#include "progressring.h"
#include "signrunfixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace signkit;
using namespace ConfigTest;

namespace
{

// Holds a space and a non-ASCII letter. A run with it succeeds only if the whole text reaches the
// key store or token unchanged, through the password box and the back end's arguments.
const QString kPfxPassword = QStringLiteral("clave pfx ñ");
// The information box a run shows when it ends well; tests wait for it to know a run has finished.
const QString kDone = QStringLiteral("Proceso de firma completado exitosamente.");
// The password boxes show an empty prompt, so the tests tell a key or PIN request from a
// one-time-password request by this title and the one below.
const QString kKeyTitle = QStringLiteral("Ingrese clave del token o certificado PFX:");
const QString kOtpTitle = QStringLiteral("Ingrese la clave OTP:");
// The box shown once the configuration form has stored a profile.
const QString kProfileSaved = QStringLiteral("Perfil creado correctamente.");
// Asked by every way out of the main window while a run is going; each way out in
// whileARunIsInProgress must show exactly this text.
const QString kCancelQuestion = QStringLiteral("Hay una firma en curso.\n¿Desea cancelarla y salir?");

// A back end that notes its arguments in args.log (one run after another, each ended by "==="),
// says it started, waits while the file "hold" exists, and ends well: its file at the output.
const QString kStandIn = QStringLiteral(
    "cd ../../.. || exit 9\n"
    "printf '%s\\n' \"$@\" === >> args.log\n"
    "for a; do case \"$a\" in --output=*) out=${a#*=};; --outputFileName=*) out=${a#*=};; esac; done\n"
    "echo '{estado=OK}'\n"
    "while [ -e hold ]; do /bin/sleep 0.05; done\n"
    "printf '%%PDF-1.4\\n' > \"$out\"\n"
    "exit 0");

// The account the loopback service serves; its RUN is the one of the fixture's account.
ServiceAccount RemoteAccount()
{
    // Each remote test builds both the loopback service and the profile from this one value, so
    // both sides agree on the keys, the entity and the one-time password.
    return {QStringLiteral("api-token-7c2e"), QStringLiteral("secreto-ñandú-91"), QStringLiteral("482913"),
            QStringLiteral("Subsecretaría de Pruebas"), QStringLiteral("12345678")};
}

QString Status()
{
    // Looks up FPanel on every call, so it follows the main window of the current login. Tests
    // expect "Página x de y" while a document is loaded and an empty message after a successful
    // run.
    return FPanel->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->currentMessage();
}

QString Clipboard()
{
    // A run leaves its result here as "{key=value}" lines ended by "\r\n"; init empties it so a
    // check never reads an earlier test's result.
    return QGuiApplication::clipboard()->text();
}

} // namespace

// Each test builds its own SignRunFixture on the stack, so the install folder, the login and the
// main window last only as long as that test; init resets the globals the windows share between
// tests.
class TestSignRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row. The globals it clears outlive a fixture,
    // so a password held by one test would otherwise skip the password box in the next.
    void init()
    {
        GKeyPassword.clear();
        GOtpPassword.clear();
        // The rectangle drawn on the page, in PDF points; all zero means none has been drawn.
        GLlx = GLly = GUrx = GUry = 0;
        QGuiApplication::clipboard()->clear();
    }

    // Registers a user, logs in, imports a key store through the form, draws on page 2 of two and
    // signs with the real back end, then checks the reset view, the opened folder and file, and
    // the signature itself.
    void signsThePageAndRectangleDrawn()
    {
        SignRunFixture f;
        Register(f);
        // QCOMPARE and QTRY_VERIFY inside Register return only from that helper, so the test
        // checks here whether one failed and stops before going on.
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(f.LogIn(QStringLiteral("jperez"), QStringLiteral("Clave.123")));
        // The key store is imported from the user's folder; the picture is in firmas/ already.
        const QString pfx = f.docs + QStringLiteral("/firmante.p12");
        // The key store is made in the user's documents folder and protected with kPfxPassword,
        // the same text answered at the password box below.
        QVERIFY(f.MakePfx(pfx, kPfxPassword, QStringLiteral("Juan Pérez")));
        // A 60 by 30 picture in firmas/; PickSignatureImage(0) chooses the first image the form
        // lists.
        QVERIFY(writeHalfRedPng(f.install.path(QStringLiteral("firmas/Firma-1.png")), 60, 30));
        // Emptied so the counts after Configure hold only the boxes of the configuration form.
        f.dialogs.clear();
        QVERIFY(f.Configure([&] {
            MouseClick(Picture("ImagePFX"));
            // Queued before the click that opens the file dialog, so the answer is ready when that
            // dialog opens; exactly one file dialog is expected.
            f.dialogs.fileAnswers << pfx;
            Click("CmdSeleccionar2");
            Combo("CmbCertificacion")->setCurrentIndex(0);
            Edit("TxtReason")->setText(QStringLiteral("Aprobado"));
            QVERIFY(PickSignatureImage(0));
            MouseClick(Check("ChkOpenSigned"));
            MouseClick(Check("ChkOpenFolder"));
        }));
        // One file dialog for the key store and one box, the one saying the profile was stored.
        QCOMPARE(f.dialogs.fileDialogs.size(), 1);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, kProfileSaved);
        // Saving the profile copies the chosen key store into keystore/ of the install folder
        // under its own name.
        QVERIFY(QFile::exists(f.install.path(QStringLiteral("keystore/firmante.p12"))));

        // A name with a space, "#" and "%"; the output goes to the same folder with "_signed"
        // before ".pdf".
        const QString pdf = f.MakeDocument(QStringLiteral("contrato #2 100%.pdf"), 2);
        const QString out = f.docs + QStringLiteral("/contrato #2 100%_signed.pdf");
        f.Load(pdf);
        f.Action("TBNext")->trigger();
        // After TBNext the second of the two pages is shown, so the rectangle drawn next belongs
        // to page 2.
        QCOMPARE(Status(), QStringLiteral("Página 2 de 2"));
        f.Drag(QPoint(100, 100), QPoint(300, 200));
        const QRect drawn(QPoint(GLlx, GLly), QPoint(GUrx, GUry));
        // The horizontal values carry through; vertical ones are counted from the page's bottom,
        // so the lower drag point (y 200) gives the smaller value, 592, and the upper one (y 100)
        // the larger, 682.
        QCOMPARE(drawn, QRect(QPoint(100, 592), QPoint(300, 682)));
        // Emptied so the boxes counted below are this run's only.
        f.dialogs.clear();

        f.dialogs.inputAnswers << kPfxPassword;
        f.Action("TBSign")->trigger();
        // One masked box with the key title: the profile names a key store and no password is held
        // yet.
        QCOMPARE(f.dialogs.inputs.size(), 1);
        QCOMPARE(f.dialogs.inputs[0].title, kKeyTitle);
        QVERIFY(f.dialogs.inputs[0].masked);
        // Under way: the ring turns over the main window and "Firmar" waits for the end.
        QVERIFY(FProgress && FProgress->isVisible());
        // The run is started by the trigger and goes on in the background: the ring is shown at 0
        // and "Firmar" is disabled until the run ends.
        QVERIFY(GProgressVisible);
        QCOMPARE(FProgress->ProgressBar()->value(), 0);
        QVERIFY(!f.Action("TBSign")->isEnabled());

        // Long timeout: the real back end starts a Java runtime and signs with the key store.
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.messages.isEmpty(), 60000);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, kDone);
        QCOMPARE(f.dialogs.messages[0].caption, QStringLiteral("DIZOVERE"));
        QCOMPARE(f.dialogs.messages[0].icon, BoxIcon::Information);
        // The flag drops as soon as the run ends; the window itself is deleted later, hence the
        // QTRY for FProgress.
        QVERIFY(!GProgressVisible);
        QTRY_COMPARE(FProgress, nullptr);
        // The back end's result in order: state, output path, the certificate's name, the field
        // and the page the rectangle was drawn on, each line ended by "\r\n".
        QCOMPARE(Clipboard(), QStringLiteral("{estado=OK}\r\n{salida=%1}\r\n{firmante=Juan Pérez}\r\n"
                                             "{campo=Firma1}\r\n{pagina=2}\r\n")
                                  .arg(out));
        // The same output is also kept in the main window's log.
        QVERIFY(FPanel->Logger->join(QString()).contains(QStringLiteral("{estado=OK}")));

        // The view is empty again, waiting for the next document.
        QVERIFY(FPanel->findChild<QWidget*>(QStringLiteral("PanelDropArea"))->isVisible());
        // With no document loaded, every page and signing action is disabled.
        for (const char* name : {"TBSign", "TBPrevious", "TBFirst", "TBLast", "TBNext"})
            QVERIFY2(!f.Action(name)->isEnabled(), name);
        QCOMPARE(Status(), QString());
        QCOMPARE(GSourceFile, QString());
        QCOMPARE(GOutputFile, QString());
        auto* page = FPanel->findChild<TPageImage*>(QStringLiteral("ImgPageLoader"));
        QVERIFY(page->picture().isNull());
        // The page image is emptied and shrunk to a height of 1.
        QCOMPARE(page->height(), 1);
        // Clearing the view does not touch the drawn rectangle; the globals still hold the corners
        // read after the drag.
        QCOMPARE(drawn, QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)));

        // The folder, then the signed file, each named so that "#" and "%" stay in the path.
        QCOMPARE(f.opened.urls, QList<QUrl>({QUrl::fromLocalFile(f.docs), QUrl::fromLocalFile(out)}));
        // Converting the URL back gives the exact output path, so nothing in the name was lost on
        // the way.
        QCOMPARE(f.opened.urls[1].toLocalFile(), out);

        // One signature, in the field named Firma1.
        checkSignatures(out, {QStringLiteral("Firma1")});
        // The widget of Firma1 sits on page 2 at the drawn rectangle, compared in PDF points.
        checkWidget(out, QStringLiteral("Firma1"), 2,
                    {double(GLlx), double(GLly), double(GUrx), double(GUry)});
    }

    // The remote service's road: its profile saved through the form, the one-time password
    // answered, plumark.jar against the loopback service.
    void signsThroughTheRemoteService()
    {
        // Taken first, so the service and the form below get the same keys.
        const ServiceAccount account = RemoteAccount();
        LoopbackService service;
        // Started before the form so its URL can be typed into the profile.
        QVERIFY(service.start(account));
        SignRunFixture f;
        // Creates the fixture's user and logs in; its RUN matches the one the service account
        // carries.
        QVERIFY(f.AddUserAndLogIn());
        QVERIFY(writeHalfRedPng(f.install.path(QStringLiteral("firmas/Firma-1.png")), 60, 30));
        f.dialogs.clear();
        QVERIFY(f.Configure([&] {
            MouseClick(Picture("ImageFirmaGob"));
            MouseClick(Check("ChkQr")); // offered ticked; this profile goes without the code
            Combo("CmbCertificacion")->setCurrentIndex(0);
            Edit("TxtEntidad")->setText(account.entity);
            Combo("CmbProposito")->setCurrentText(QStringLiteral("Propósito General"));
            TypeRut(QStringLiteral("123456785"));
            // The profile sends its requests to the loopback service instead of a remote one.
            Edit("TxtHsmUrl")->setText(service.url());
            Edit("TxtClaveSecreta")->setText(account.secretKey);
            Edit("TxtTokenKey")->setText(account.apiTokenKey);
            QVERIFY(PickSignatureImage(0));
        }));
        // value(0) returns an empty request when no box was recorded, so a missing box fails the
        // comparison instead of reading past the list.
        QCOMPARE(f.dialogs.messages.value(0).text, kProfileSaved);

        const QString out = f.docs + QStringLiteral("/oficio_signed.pdf");
        f.Load(f.MakeDocument(QStringLiteral("oficio.pdf"), 2));
        f.Action("TBNext")->trigger();
        f.Drag(QPoint(120, 80), QPoint(320, 160));
        const QList<double> drawn = {double(GLlx), double(GLly), double(GUrx), double(GUry)};
        // The same conversion as in the first test: x is kept, y is counted from the bottom, so
        // the drag (120,80)-(320,160) becomes 120, 632, 320, 702.
        QCOMPARE(drawn, QList<double>({120, 632, 320, 702}));
        f.dialogs.clear();

        f.dialogs.inputAnswers << account.otp;
        f.Action("TBSign")->trigger();
        QCOMPARE(f.dialogs.inputs.size(), 1);
        // This method asks for the one-time password, not for a key password.
        QCOMPARE(f.dialogs.inputs[0].title, kOtpTitle);
        QVERIFY(f.dialogs.inputs[0].masked);
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.messages.isEmpty(), 60000);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, kDone);
        QCOMPARE(f.dialogs.messages[0].icon, BoxIcon::Information);
        // This back end answers with a request number and no field line, and its signer name comes
        // from the service; the order of the lines is part of the check.
        QCOMPARE(outputLines(Clipboard()),
                 QStringList({QStringLiteral("{estado=OK}"), QStringLiteral("{salida=%1}").arg(out),
                              QStringLiteral("{firmante=%1}").arg(LoopbackService::signerName()),
                              QStringLiteral("{pagina=2}"), QStringLiteral("{solicitud=4711}")}));
        // The field is named Signature1 here; the check uses the service's certificate store so
        // its signer can be verified.
        checkSignatures(out, {QStringLiteral("Signature1")}, service.nssDir());
        // The widget must still stand on page 2 at the rectangle drawn before the run.
        checkWidget(out, QStringLiteral("Signature1"), 2, drawn);
    }

    // A service that sends its headers and then a byte now and then: the run ends at the
    // deadline with the error box, and the user can log out at once.
    void stalledServiceEndsAtTheDeadline()
    {
        const ServiceAccount account = RemoteAccount();
        LoopbackService service;
        QVERIFY(service.start(account));
        SignRunFixture f;
        // The window sends no deadline of its own (the back end's default is two minutes): the
        // runtime here adds a short one to the back end's arguments.
        const QString java =
            QFileInfo(f.install.path(QStringLiteral("bin/plumark/runtime/bin/java"))).symLinkTarget();
        // The install's java is a link; the script put in its place runs the real binary it points
        // to, with every argument passed through and --timeout=5 added at the end.
        QVERIFY(f.install.setJavaScript(QStringLiteral("exec '%1' \"$@\" --timeout=5").arg(java)));
        QVERIFY(f.AddUserAndLogIn());
        // Stored straight into the profile, without the form: the remote method, with its address
        // on the service's stalled path.
        ProfileChoice choice;
        choice.method = QStringLiteral("stFirmaGOB");
        choice.visible = false;
        choice.entity = account.entity;
        choice.apiTokenKey = account.apiTokenKey;
        choice.secretKey = account.secretKey;
        choice.apiUrl = service.url(QStringLiteral("/firma/stalled"));
        // The profile is written as it would be by the form; the main window reads it when
        // "Firmar" is clicked.
        f.StoreProfile(choice);
        const QString pdf = f.MakeDocument(QStringLiteral("oficio.pdf"), 1);
        f.Load(pdf);
        f.dialogs.clear();

        QElapsedTimer clock;
        clock.start();
        f.Action("TBSign")->trigger();
        // The run starts at once: no password box comes, the method asks for none before the run
        // starts here.
        QVERIFY(GProgressVisible);
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.messages.isEmpty(), 30000);
        // The 5 s deadline plus 5 s of slack for starting the Java runtime; the box must come well
        // before the back end's own two-minute default.
        QVERIFY2(clock.elapsed() < 5000 + 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.dialogs.messages.size(), 1);
        // The prefix and the reason are joined by "\r\n", as every error box of a failed run
        // shows.
        QCOMPARE(f.dialogs.messages[0].text,
                 QStringLiteral("Error Firmando PDF: \r\nEl servicio de firma no respondió en 5 s."));
        QCOMPARE(f.dialogs.messages[0].icon, BoxIcon::Error);
        QVERIFY(!GProgressVisible);
        // A run that ends at the deadline leaves no output file.
        QVERIFY(!QFile::exists(f.docs + QStringLiteral("/oficio_signed.pdf")));
        // Neither key of the account may appear in the result copied to the clipboard.
        for (const QString& secret : {account.apiTokenKey, account.secretKey})
            QVERIFY2(!Clipboard().contains(secret), qPrintable(Clipboard()));

        // QPointer turns null once the main window is deleted, which is how the logout's end is
        // seen.
        QPointer<TFPanel> panel = FPanel;
        f.dialogs.clear();
        // With no run in progress the logout asks nothing: no box is expected, the main window
        // goes and the login window shows.
        f.Action("MenuItem3")->trigger();
        QTRY_VERIFY(panel.isNull());
        QVERIFY(FLogin->isVisible());
        QCOMPARE(f.dialogs.messages.size(), 0);
    }

    void wrongPasswordThenReplaced()
    {
        SignRunFixture f;
        QVERIFY(f.AddUserAndLogIn());
        // Stores a key-store profile whose key store opens with kPfxPassword.
        QVERIFY(f.UseKeyStore(kPfxPassword));
        const QString pdf = f.MakeDocument(QStringLiteral("acta.pdf"), 2);
        const QString out = f.docs + QStringLiteral("/acta_signed.pdf");
        f.Load(pdf);
        f.Action("TBNext")->trigger();
        f.dialogs.clear();

        // A wrong password: the back end refuses it and the run ends with an error box.
        f.dialogs.inputAnswers << QStringLiteral("equivocada");
        f.Action("TBSign")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.messages.isEmpty(), 60000);
        const QString reason = QStringLiteral("Contraseña incorrecta del almacén de claves.");
        const MessageBoxRequest box = f.dialogs.messages.value(0);
        // Only the prefix and the back end's reason are fixed; whatever comes between them is not
        // checked.
        QVERIFY2(box.text.startsWith(QStringLiteral("Error Firmando PDF: \r\n")) && box.text.endsWith(reason),
                 qPrintable(box.text));
        QCOMPARE(box.caption, QStringLiteral("DIZOVERE"));
        QCOMPARE(box.icon, BoxIcon::Error);
        // A failed run copies just the state and the message lines.
        QCOMPARE(Clipboard(), QStringLiteral("{estado=ERROR}\r\n{mensaje=%1}\r\n").arg(reason));
        QVERIFY(!GProgressVisible);
        QTRY_COMPARE(FProgress, nullptr);
        // The document stays as it was, ready for another try.
        QCOMPARE(Status(), QStringLiteral("Página 2 de 2"));
        QCOMPARE(GSourceFile, pdf);
        QVERIFY(f.Action("TBSign")->isEnabled());
        // No output is written by a run that failed.
        QVERIFY(!QFile::exists(out));

        // "Clave Token/PFX" replaces the kept password; the next run asks for none.
        f.dialogs.inputAnswers << kPfxPassword;
        // "Clave Token/PFX" consumes the queued answer; the boxes are cleared only after it, so
        // the count of zero below concerns the run alone.
        f.Action("MenuItem5")->trigger();
        f.dialogs.clear();
        f.Action("TBSign")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.messages.isEmpty(), 60000);
        QCOMPARE(f.dialogs.messages[0].text, kDone);
        // The run used the password kept by the menu and asked for none.
        QCOMPARE(f.dialogs.inputs.size(), 0);
        checkSignatures(out, {QStringLiteral("Firma1")});
    }

    // A file already at the output path (the copy another signer sent) is replaced only when the
    // user says so. The question comes before the password; a No changes nothing and starts
    // nothing.
    void replaceQuestion_data()
    {
        // An empty value keeps the output the document's load set; a name sets GOutputFile to that
        // name in the documents folder.
        QTest::addColumn<QString>("output"); // empty: the default next to the document
        QTest::addColumn<bool>("replace");
        QTest::newRow("default output, No") << "" << false;
        QTest::newRow("default output, Yes") << "" << true;
        QTest::newRow("chosen output, No") << "copia final.pdf" << false;
        QTest::newRow("chosen output, Yes") << "copia final.pdf" << true;
    }
    // A file already at the output path is answered Yes or No; No must leave the document, the
    // rectangle, the log and the file's bytes as they were.
    void replaceQuestion()
    {
        QFETCH(QString, output);
        QFETCH(bool, replace);
        SignRunFixture f;
        QVERIFY(f.AddUserAndLogIn());
        QVERIFY(f.UseKeyStore(kPfxPassword));
        const QString pdf = f.MakeDocument(QStringLiteral("informe.pdf"), 2);
        f.Load(pdf);
        f.Action("TBNext")->trigger();
        f.Drag(QPoint(100, 100), QPoint(300, 200));
        const QRect drawn(QPoint(GLlx, GLly), QPoint(GUrx, GUry));
        // As the configuration form's save dialog leaves it.
        if (!output.isEmpty())
            GOutputFile = f.docs + QLatin1Char('/') + output;
        // The default is the document's name with "_signed" in the same folder; a chosen one is
        // already in GOutputFile.
        const QString out = output.isEmpty() ? f.docs + QStringLiteral("/informe_signed.pdf") : GOutputFile;
        // For default rows this confirms that loading set the output next to the document.
        QCOMPARE(GOutputFile, out);
        // Known bytes, so a No can be shown to leave the file untouched.
        const QByteArray earlier("%PDF-1.4\n% la copia que envió otro firmante\n");
        {
            QFile file(out);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        }
        // A marker in the log; a run that starts empties the log, so the marker still there shows
        // none started.
        FPanel->Logger->append(QStringLiteral("an earlier run"));
        f.dialogs.clear();

        // Both answers are queued; after a No the password answer is never used.
        f.dialogs.questionAnswers << replace;
        f.dialogs.inputAnswers << kPfxPassword;
        f.Action("TBSign")->trigger();
        // The question comes before any password box, quoting the whole output path.
        QCOMPARE(f.dialogs.questions.size(), 1);
        QCOMPARE(f.dialogs.questions[0].text,
                 QStringLiteral("El archivo \"%1\" ya existe.\n¿Desea reemplazarlo?").arg(out));
        QCOMPARE(f.dialogs.questions[0].caption, QStringLiteral("DIZOVERE"));
        QFile file(out);
        // After a No nothing may have changed: no run, no password box, no message, no progress
        // window, the same page, paths, rectangle, log and file contents.
        if (!replace) {
            QVERIFY(!FPanel->SigningInProgress());
            QCOMPARE(f.dialogs.inputs.size(), 0);
            QCOMPARE(f.dialogs.messages.size(), 0);
            QCOMPARE(FProgress, nullptr);
            QVERIFY(f.Action("TBSign")->isEnabled());
            QCOMPARE(Status(), QStringLiteral("Página 2 de 2"));
            QCOMPARE(GSourceFile, pdf);
            QCOMPARE(GOutputFile, out);
            QCOMPARE(QRect(QPoint(GLlx, GLly), QPoint(GUrx, GUry)), drawn);
            QVERIFY(!FPanel->findChild<TPageImage*>(QStringLiteral("ImgPageLoader"))->picture().isNull());
            QVERIFY(FPanel->Logger->contains(QStringLiteral("an earlier run")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlier);
            return;
        }
        // After a Yes the password is asked and the run replaces the earlier file with a signed
        // one.
        QCOMPARE(f.dialogs.inputs.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.messages.isEmpty(), 60000);
        QCOMPARE(f.dialogs.messages[0].text, kDone);
        checkSignatures(out, {QStringLiteral("Firma1")});
    }

    // Each row is a profile state and an answer to the password box. For example, " 12 34 "
    // reaches the back end unchanged as "--otpPassword= 12 34 ", blanks around it included, while
    // an answer of only blanks is refused.
    void beforeTheRun_data()
    {
        QTest::addColumn<bool>("stored"); // a profile is saved
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("answer"); // typed into the password box
        QTest::addColumn<QString>("asked");  // the password box's title; empty when none is asked
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("argument"); // one the back end gets; empty when no run starts

        const QString keyRefusal = QStringLiteral(
            "Debe proveer una clave para el proceso de firma con token o certificado digital.");
        const QString general = QStringLiteral("Propósito General");
        // With no stored profile the refusal comes with the other caption and the configuration
        // form opens after it.
        QTest::newRow("no profile") << false << "stPFX"
                                    << ""
                                    << ""
                                    << ""
                                    << "No existe un perfil de configuración para el usuario actual, deberá "
                                       "crear uno."
                                    << "";
        // A profile with no method: nothing is asked, nothing is shown and no run starts.
        QTest::newRow("no method") << true << ""
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "";
        QTest::newRow("attended, OTP of blanks") << true << "stFirmaGOB" << general << "   " << kOtpTitle
                                                 << "Debe proveer una clave para el OTP de la firma atendida."
                                                 << "";
        QTest::newRow("attended, OTP kept as typed")
            << true << "stFirmaGOB" << general << " 12 34 " << kOtpTitle << ""
            << "--otpPassword= 12 34 ";
        // An unattended purpose needs no one-time password: no box, and the purpose reaches the
        // back end as typed.
        QTest::newRow("unattended: no OTP") << true << "stFirmaGOB"
                                            << "Desatendido"
                                            << ""
                                            << ""
                                            << ""
                                            << "--purpose=Desatendido";
        QTest::newRow("key store, password cancelled") << true << "stPFX"
                                                       << ""
                                                       << "" << kKeyTitle << keyRefusal << "";
        QTest::newRow("token, password of blanks") << true << "stToken"
                                                   << ""
                                                   << "  " << kKeyTitle << keyRefusal << "";
        // Blanks inside and around a PIN are kept as typed.
        QTest::newRow("token") << true << "stToken"
                               << ""
                               << " pin 1" << kKeyTitle << ""
                               << "--password= pin 1";
    }

    // Runs "Firmar" with the profile each row describes, then checks what was asked and shown, and
    // whether the back end started and with which argument.
    void beforeTheRun()
    {
        QFETCH(bool, stored);
        QFETCH(QString, method);
        QFETCH(QString, purpose);
        QFETCH(QString, answer);
        QFETCH(QString, asked);
        QFETCH(QString, refusal);
        QFETCH(QString, argument);
        SignRunFixture f;
        // Every run of this back end appends its arguments to args.log, so a missing log shows no
        // run started.
        QVERIFY(f.install.setJavaScript(kStandIn));
        QVERIFY(f.AddUserAndLogIn());
        // Only the method and purpose are set; the rest keeps ProfileChoice's own values.
        if (stored) {
            ProfileChoice choice;
            choice.method = method;
            choice.purpose = purpose;
            f.StoreProfile(choice);
        }
        f.Load(f.MakeDocument(QStringLiteral("a.pdf"), 1));
        // The marker tells whether the click went far enough to empty the log.
        FPanel->Logger->append(QStringLiteral("an earlier run"));
        f.dialogs.clear();

        f.dialogs.inputAnswers << answer;
        {
            // A failed reload opens the configuration form after its box.
            ModalCloser configForm;
            f.Action("TBSign")->trigger();
            // Without a profile the form opens once after the refusal box; with a profile it never
            // opens.
            QCOMPARE(configForm.seen(), stored ? 0 : 1);
        }
        // At most one box, masked, with the title the row names and an empty prompt.
        QCOMPARE(f.dialogs.inputs.size(), asked.isEmpty() ? 0 : 1);
        if (!asked.isEmpty()) {
            QCOMPARE(f.dialogs.inputs[0].title, asked);
            QCOMPARE(f.dialogs.inputs[0].prompt, QString());
            QVERIFY(f.dialogs.inputs[0].masked);
        }
        // A failed reload ends the click before the log is emptied.
        QCOMPARE(FPanel->Logger->contains(QStringLiteral("an earlier run")), !stored);
        if (argument.isEmpty()) {
            // Rows that start no run show the refusal box, or no box at all when the refusal is
            // empty.
            QCOMPARE(f.dialogs.messages.size(), refusal.isEmpty() ? 0 : 1);
            if (!refusal.isEmpty()) {
                QCOMPARE(f.dialogs.messages[0].text, refusal);
                QCOMPARE(f.dialogs.messages[0].caption,
                         stored ? QStringLiteral("Dizovere de PDF") : QStringLiteral("DIZOVERE"));
                QCOMPARE(f.dialogs.messages[0].icon, BoxIcon::Warning);
            }
            QCOMPARE(FProgress, nullptr);
            QVERIFY(!GProgressVisible);
            QVERIFY(f.Action("TBSign")->isEnabled());
            // Gives a process that might have started time to write its log before its absence is
            // checked.
            QTest::qWait(100);
            QVERIFY(!QFile::exists(f.install.path(QStringLiteral("args.log"))));
            return;
        }
        // The flag is raised at once by a run that starts.
        QVERIFY(GProgressVisible);
        QTRY_VERIFY(!f.dialogs.messages.isEmpty());
        QCOMPARE(f.dialogs.messages[0].text, kDone);
        const QStringList runs = BackendRuns(f);
        // Exactly one run: the back end was not started twice.
        QCOMPARE(runs.size(), 1);
        // The back end writes each argument on its own line, so adding the newline makes sure the
        // value ends where the row's ends.
        QVERIFY2(runs[0].contains(argument + QLatin1Char('\n')), qPrintable(runs[0]));
        // The remote method runs plumark.jar; the key store and token methods run quillex.jar.
        QVERIFY(runs[0].contains(method == "stFirmaGOB" ? QStringLiteral("/plumark.jar\n")
                                                        : QStringLiteral("/quillex.jar\n")));
    }

    // The password typed at the first run is sent again at the next one without asking.
    void passwordAskedOnce()
    {
        // One queued answer for two runs: the second run must take the held password and ask for
        // none.
        SignRunFixture f;
        QVERIFY(f.install.setJavaScript(kStandIn));
        QVERIFY(f.AddUserAndLogIn());
        f.StoreProfile(ProfileChoice());
        f.dialogs.inputAnswers << QStringLiteral("clave 1");
        for (const char* name : {"uno.pdf", "dos.pdf"}) {
            f.Load(f.MakeDocument(QLatin1String(name), 1));
            f.dialogs.messages.clear();
            f.Action("TBSign")->trigger();
            QTRY_VERIFY(!f.dialogs.messages.isEmpty());
            QCOMPARE(f.dialogs.messages[0].text, kDone);
        }
        // The password box opened once, for the first document only.
        QCOMPARE(f.dialogs.inputs.size(), 1);
        const QStringList runs = BackendRuns(f);
        QCOMPARE(runs.size(), 2);
        // Both runs got the same password as their --password argument.
        for (const QString& run : runs)
            QVERIFY2(run.contains(QStringLiteral("--password=clave 1\n")), qPrintable(run));
    }

    // A held password goes only to the key store or token it was typed for: once the profile that
    // "Firmar" reloads names another (changed in the form or by another copy of the program), or
    // the file of that name was replaced, it is asked again, and only the new one is sent.
    void heldPasswordOnlyForItsTarget_data()
    {
        // Two profiles in turn, each with its method and file; the second row of values is stored
        // after the first run.
        QTest::addColumn<QString>("firstMethod");
        QTest::addColumn<QString>("firstFile");
        QTest::addColumn<QString>("secondMethod");
        QTest::addColumn<QString>("secondFile");
        QTest::addColumn<bool>("replaced"); // the second file put anew under its name before the run
        QTest::addColumn<bool>("asked");
        QTest::newRow("same key store") << "stPFX"
                                        << "ana.pfx"
                                        << "stPFX"
                                        << "ana.pfx" << false << false;
        QTest::newRow("same token") << "stToken"
                                    << "uno.cfg"
                                    << "stToken"
                                    << "uno.cfg" << false << false;
        QTest::newRow("key store to token") << "stPFX"
                                            << "ana.pfx"
                                            << "stToken"
                                            << "uno.cfg" << false << true;
        QTest::newRow("token to key store") << "stToken"
                                            << "uno.cfg"
                                            << "stPFX"
                                            << "ana.pfx" << false << true;
        QTest::newRow("key store A to B") << "stPFX"
                                          << "ana.pfx"
                                          << "stPFX"
                                          << "beto.pfx" << false << true;
        QTest::newRow("token module A to B") << "stToken"
                                             << "uno.cfg"
                                             << "stToken"
                                             << "dos.cfg" << false << true;
        // Same name, same method, but a different file put under that name: the held password must
        // not carry over.
        QTest::newRow("key store replaced") << "stPFX"
                                            << "ana.pfx"
                                            << "stPFX"
                                            << "ana.pfx" << true << true;
    }
    // Signs with a first profile, stores a second, signs again, and checks whether the password
    // was asked again and which one reached the back end.
    void heldPasswordOnlyForItsTarget()
    {
        QFETCH(QString, firstMethod);
        QFETCH(QString, firstFile);
        QFETCH(QString, secondMethod);
        QFETCH(QString, secondFile);
        QFETCH(bool, replaced);
        QFETCH(bool, asked);
        SignRunFixture f;
        QVERIFY(f.install.setJavaScript(kStandIn));
        QVERIFY(f.AddUserAndLogIn());
        // Key stores are kept under keystore/, token configurations under conf/.
        const auto fileOf = [&](const QString& method, const QString& name) {
            return f.install.path(
                (method == "stPFX" ? QStringLiteral("keystore/") : QStringLiteral("conf/")) + name);
        };
        // Each key store and token configuration gets its own contents, so each file is a distinct
        // one.
        for (const QString& name : {QStringLiteral("ana.pfx"), QStringLiteral("beto.pfx")})
            QVERIFY(WriteFile(fileOf(QStringLiteral("stPFX"), name), "almacén " + name.toUtf8()));
        for (const QString& name : {QStringLiteral("uno.cfg"), QStringLiteral("dos.cfg")})
            QVERIFY(WriteFile(fileOf(QStringLiteral("stToken"), name), "name = " + name.toUtf8() + "\n"));
        // The profile names its file by bare name; the path is resolved under the folder fileOf
        // gives.
        const auto choose = [&](const QString& method, const QString& file) {
            ProfileChoice choice;
            choice.method = method;
            (method == "stPFX" ? choice.keyStore : choice.pkcs11) = file;
            choice.visible = false;
            f.StoreProfile(choice);
        };
        // Each signing loads a new document and waits for the success box.
        const auto sign = [&](const char* document) {
            f.Load(f.MakeDocument(QLatin1String(document), 1));
            f.dialogs.clear();
            f.Action("TBSign")->trigger();
            QTRY_VERIFY(!f.dialogs.messages.isEmpty());
            QCOMPARE(f.dialogs.messages[0].text, kDone);
        };
        choose(firstMethod, firstFile);
        f.dialogs.inputAnswers << QStringLiteral("clave 1");
        sign("uno.pdf");
        // The first run always asks, since init left no password held.
        QCOMPARE(f.dialogs.inputs.size(), 1);

        // Stored as another copy of the program would store it: this one learns of it at "Firmar".
        choose(secondMethod, secondFile);
        // Writing a new file and renaming it over the old name puts a different file under the
        // same name in one step, so the name alone is unchanged.
        if (replaced) {
            const QString path = fileOf(secondMethod, secondFile);
            QVERIFY(WriteFile(path + QStringLiteral(".new"), "otro almacén"));
            QCOMPARE(std::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                                 QFile::encodeName(path).constData()),
                     0);
        }
        // Queued even when no box is expected; it is consumed only if the second run asks.
        f.dialogs.inputAnswers << QStringLiteral("clave 2");
        sign("dos.pdf");
        // When asked, it is the key box again, whatever the second method is.
        QCOMPARE(f.dialogs.inputs.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(f.dialogs.inputs[0].title, kKeyTitle);
        const QStringList runs = BackendRuns(f);
        QCOMPARE(runs.size(), 2);
        QVERIFY2(runs[0].contains(QStringLiteral("--password=clave 1\n")), qPrintable(runs[0]));
        // A password asked again replaces the held one, so only the new one reaches the second
        // run.
        const QString sent = asked ? QStringLiteral("clave 2") : QStringLiteral("clave 1");
        QVERIFY2(runs[1].contains(QStringLiteral("--password=") + sent + QLatin1Char('\n')),
                 qPrintable(runs[1]));
        // The second run names the second profile's file by its full path, with the argument its
        // method uses.
        const QString named =
            (secondMethod == "stPFX" ? QStringLiteral("--pfxPath=") : QStringLiteral("--pkcs11Conf=")) +
            fileOf(secondMethod, secondFile) + QLatin1Char('\n');
        QVERIFY2(runs[1].contains(named), qPrintable(runs[1]));
        // The held password is the one last sent.
        QCOMPARE(GKeyPassword, sent);
    }

    // While a run is in progress, neither a second run nor a logout nor the end of the program;
    // once it has ended, all of them again.
    void whileARunIsInProgress()
    {
        // Holds a run in progress with the hold file, tries every action that would start another
        // run or leave, then ends the run and tries again.
        SignRunFixture f;
        QVERIFY(f.install.setJavaScript(kStandIn));
        QVERIFY(f.AddUserAndLogIn());
        ProfileChoice choice;
        choice.openSigned = true;
        f.StoreProfile(choice);
        // The back end waits while this file exists, so the run stays in progress until it is
        // removed.
        QFile hold(f.install.path(QStringLiteral("hold")));
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        const QString first = f.MakeDocument(QStringLiteral("primero.pdf"), 1);
        f.Load(first);
        // With a held password no box opens before the run starts.
        QVERIFY(f.HoldPassword(QStringLiteral("clave")));
        f.Action("TBSign")->trigger();
        // The back end prints its result before it waits, so a non-empty log shows the run has
        // started.
        QTRY_VERIFY(!FPanel->Logger->isEmpty());
        QVERIFY(!f.Action("TBSign")->isEnabled());

        // Loading another document enables "Firmar" again; it still refuses.
        f.Load(f.MakeDocument(QStringLiteral("segundo.pdf"), 1));
        // Loading enables "Firmar" from the document's side, even with a run going.
        QVERIFY(f.Action("TBSign")->isEnabled());
        f.dialogs.clear();
        f.Action("TBSign")->trigger();
        // The second click is refused with a warning and starts nothing.
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text,
                 QStringLiteral("Ya hay una firma en curso. Espere a que termine."));
        QCOMPARE(f.dialogs.messages[0].icon, BoxIcon::Warning);

        // Every way out asks whether to cancel the run, the login window's close too; No keeps it.
        QPointer<TFPanel> panel = FPanel;
        // Counts the login window's Closed signal; none must come while the run is going.
        QSignalSpy ended(FLogin, &TFLogin::Closed);
        f.dialogs.clear();
        f.Action("MenuItem3")->trigger();
        f.Action("TBExit")->trigger();
        FPanel->close();
        FLogin->close();
        // Four ways out, four questions; no answers are queued, and all four must leave the run
        // and the windows in place.
        QCOMPARE(f.dialogs.questions.size(), 4);
        for (const QuestionRequest& box : f.dialogs.questions) {
            QCOMPARE(box.text, kCancelQuestion);
            QCOMPARE(box.caption, QStringLiteral("DIZOVERE"));
        }
        QCOMPARE(f.dialogs.messages.size(), 0);
        // Lets any queued close or deletion happen before the state is checked.
        QCoreApplication::processEvents();
        QVERIFY(FPanel->SigningInProgress());
        QVERIFY(panel && panel->isVisible());
        QVERIFY(!FLogin->isVisible());
        QCOMPARE(ended.count(), 0);
        // The run's arguments and the log it writes to still exist.
        QVERIFY(GSignerArgs && FPanel->Logger);

        // With the file gone the back end writes its output and exits 0.
        hold.remove();
        f.dialogs.clear();
        QTRY_VERIFY(!f.dialogs.messages.isEmpty());
        QCOMPARE(f.dialogs.messages[0].text, kDone);
        // Only the first run ever started.
        QCOMPARE(BackendRuns(f).size(), 1);
        // What opens is the file that run wrote, not the one of the document loaded meanwhile.
        QCOMPARE(f.opened.urls,
                 QList<QUrl>({QUrl::fromLocalFile(f.docs + QStringLiteral("/primero_signed.pdf"))}));

        // With no run going, closing the main window asks nothing and returns to the login window.
        FPanel->close();
        QTRY_VERIFY(panel.isNull());
        QVERIFY(FLogin->isVisible());
    }

    // What stands at the output path is looked at before any password is asked: a folder, a
    // pipe or a device is refused, a link that leads nowhere is replaced only when the user says
    // so. Nothing starts, nothing there changes.
    void outputPathCheckedFirst_data()
    {
        // What is put at the output path; the refusal names the box that must come instead of the
        // question.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: the replace question comes instead
        QTest::newRow("dangling link") << "link"
                                       << "";
        QTest::newRow("folder") << "folder"
                                << "La salida es una carpeta, no un archivo: %1";
        QTest::newRow("named pipe")
            << "fifo"
            << "La salida no es un archivo común (es una tubería o un dispositivo): %1";
        QTest::newRow("link to a device")
            << "device"
            << "La salida no es un archivo común (es una tubería o un dispositivo): %1";
        // The back end refuses it too, but only once the password has been asked.
        QTest::newRow("the document itself")
            << "source"
            << "El archivo de salida no puede ser el mismo archivo PDF de entrada.";
        QTest::newRow("link to the document")
            << "source link"
            << "El archivo de salida no puede ser el mismo archivo PDF de entrada.";
    }
    // Puts each kind of entry at the output path and clicks "Firmar" once: a question or a refusal
    // comes, no password box, no run, and the entry stays as it was.
    void outputPathCheckedFirst()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        SignRunFixture f;
        QVERIFY(f.install.setJavaScript(kStandIn));
        QVERIFY(f.AddUserAndLogIn());
        f.StoreProfile(ProfileChoice());
        const QString pdf = f.MakeDocument(QStringLiteral("nota.pdf"), 1);
        f.Load(pdf);
        // Loading sets the output next to the document, with "_signed" added.
        QCOMPARE(GOutputFile, f.docs + QStringLiteral("/nota_signed.pdf"));
        // As the configuration form's save dialog leaves it.
        if (kind == "source")
            GOutputFile = f.docs + QStringLiteral("/./nota.pdf");
        const QString out = GOutputFile;
        // The path as the file system encodes it, for mkfifo.
        const QByteArray native = QFile::encodeName(out);
        if (kind == "source link")
            QVERIFY(QFile::link(pdf, out));
        else if (kind == "link")
            QVERIFY(QFile::link(f.docs + QStringLiteral("/borrado.pdf"), out));
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(out));
        else if (kind == "fifo")
            QCOMPARE(mkfifo(native.constData(), 0600), 0);
        else if (kind == "device")
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), out));
        // Taken before the click; compared with the state after it to show the entry was neither
        // removed nor replaced.
        const QFileInfo before(out);
        f.dialogs.clear();

        // Only the dangling link row uses this No; the refusing rows ask no question.
        f.dialogs.questionAnswers << false;
        f.Action("TBSign")->trigger();
        // No row reaches the password box.
        QCOMPARE(f.dialogs.inputs.size(), 0);
        if (refusal.isEmpty()) {
            QCOMPARE(f.dialogs.questions.size(), 1);
            QCOMPARE(f.dialogs.questions[0].text,
                     QStringLiteral("El archivo \"%1\" ya existe.\n¿Desea reemplazarlo?").arg(out));
            QCOMPARE(f.dialogs.messages.size(), 0);
        } else {
            QCOMPARE(f.dialogs.questions.size(), 0);
            QCOMPARE(f.dialogs.messages.size(), 1);
            // Only the refusals that carry "%1" quote the path.
            QCOMPARE(f.dialogs.messages[0].text, refusal.contains(QLatin1String("%1")) ? refusal.arg(out) : refusal);
            QCOMPARE(f.dialogs.messages[0].icon, BoxIcon::Warning);
        }
        QVERIFY(!FPanel->SigningInProgress());
        QVERIFY(f.Action("TBSign")->isEnabled());
        // No password was asked, so none is held.
        QCOMPARE(GKeyPassword, QString());
        const QFileInfo after(out);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
        QTest::qWait(100);
        // No process was started, so no args.log.
        QVERIFY(!QFile::exists(f.install.path(QStringLiteral("args.log"))));
    }

    // A wrong key-store password or token PIN is forgotten: the next "Firmar" asks again rather
    // than send it once more (a token locks itself after a few). The right one then stays.
    void wrongPasswordIsAskedAgain_data()
    {
        // Runs once with a key store and once with a token; the reason is the end of the error box
        // for a wrong password on each.
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("reason");
        QTest::newRow("key store") << false << "Contraseña incorrecta del almacén de claves.";
        QTest::newRow("token") << true << "PIN del token incorrecto.";
    }
    // A wrong key-store password or token PIN is not held: the next run asks again and the right
    // one is kept.
    void wrongPasswordIsAskedAgain()
    {
        QFETCH(bool, token);
        QFETCH(QString, reason);
        SignRunFixture f;
        QVERIFY(f.AddUserAndLogIn());
        std::unique_ptr<SoftHsmToken> softToken;
        if (token) {
            const QString why = SoftHsmToken::unavailableReason();
            // Token rows are skipped when no software token can be made here.
            if (!why.isEmpty())
                QSKIP(qPrintable(why));
            Identity id;
            const QString dir = f.install.path(QStringLiteral("identity"));
            QVERIFY(QDir().mkpath(dir) && makeIdentity(dir, QStringLiteral("Ana Rojas"), id));
            softToken = std::make_unique<SoftHsmToken>();
            // The token's PIN is kPfxPassword; its configuration lands at conf/token.cfg.
            QVERIFY(softToken->create(id, kPfxPassword, f.install.path(QStringLiteral("conf/token.cfg"))));
            ProfileChoice choice;
            choice.method = QStringLiteral("stToken");
            // Named by bare name; the path is resolved under conf/.
            choice.pkcs11 = QStringLiteral("token.cfg");
            choice.visible = false;
            f.StoreProfile(choice);
        } else {
            QVERIFY(f.UseKeyStore(kPfxPassword));
        }
        const QString pdf = f.MakeDocument(QStringLiteral("acta.pdf"), 1);
        f.Load(pdf);
        f.dialogs.clear();

        f.dialogs.inputAnswers << QStringLiteral("equivocada");
        f.Action("TBSign")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.messages.isEmpty(), 60000);
        QVERIFY2(f.dialogs.messages[0].text.endsWith(reason), qPrintable(f.dialogs.messages[0].text));
        // A rejected password is not held.
        QCOMPARE(GKeyPassword, QString());

        f.dialogs.clear();
        f.dialogs.inputAnswers << kPfxPassword;
        f.Action("TBSign")->trigger();
        // The second run asks again, with the key title, for token and key store alike.
        QCOMPARE(f.dialogs.inputs.size(), 1);
        QCOMPARE(f.dialogs.inputs[0].title, kKeyTitle);
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.messages.isEmpty(), 60000);
        QCOMPARE(f.dialogs.messages[0].text, kDone);
        // The password that worked is held for the next run.
        QCOMPARE(GKeyPassword, kPfxPassword);
    }

    // Closing the window (the logout) while a token's library holds the run for ever asks
    // whether to cancel the signing, No by default; Yes ends the back end and the window closes,
    // with nothing at the output and no box from the run.
    void closingCancelsABlockedRun()
    {
        // The module named in the configuration holds the run; the test asks to cancel on the way
        // out, first answers No, then Yes.
        SignRunFixture f;
        QVERIFY(f.AddUserAndLogIn());
        QFile config(f.install.path(QStringLiteral("conf/pinpad.cfg")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The configuration points the token library at BLOCK_MODULE.
        config.write(
            QStringLiteral("name = PinPad\nlibrary = %1\n").arg(QStringLiteral(BLOCK_MODULE)).toUtf8());
        config.close();
        ProfileChoice choice;
        choice.method = QStringLiteral("stToken");
        choice.pkcs11 = QStringLiteral("pinpad.cfg");
        choice.visible = false;
        f.StoreProfile(choice);
        f.Load(f.MakeDocument(QStringLiteral("convenio.pdf"), 1));
        const QString out = f.docs + QStringLiteral("/convenio_signed.pdf");
        QVERIFY(f.HoldPassword(QStringLiteral("1234")));
        f.dialogs.clear();
        f.Action("TBSign")->trigger();
        QFile note(f.install.path(QStringLiteral("bin/plumark/runtime/pkcs11-blocked")));
        // The test reads the back end's process id from this file once it is not empty.
        QTRY_VERIFY_WITH_TIMEOUT(note.size() > 0, 60000);
        QVERIFY(note.open(QIODevice::ReadOnly));
        const pid_t backend = pid_t(note.readAll().trimmed().toLong());
        // kill with signal 0 sends nothing and succeeds only while the process exists.
        QVERIFY(backend > 0 && ::kill(backend, 0) == 0);

        QPointer<TFPanel> panel = FPanel;
        const QString question = QStringLiteral("Hay una firma en curso.\n¿Desea cancelarla y salir?");
        f.dialogs.questionAnswers << false;
        f.Action("MenuItem3")->trigger();
        // The logout asks the cancel question once.
        QCOMPARE(f.dialogs.questions.size(), 1);
        QCOMPARE(f.dialogs.questions[0].text, question);
        QCOMPARE(f.dialogs.questions[0].caption, QStringLiteral("DIZOVERE"));
        QCoreApplication::processEvents();
        QVERIFY(panel && panel->isVisible() && panel->SigningInProgress());
        QVERIFY(GProgressVisible);
        // After No the back end is still alive.
        QCOMPARE(::kill(backend, 0), 0);

        f.dialogs.questionAnswers << true;
        panel->close();
        // The close asks again, and this time gets Yes.
        QCOMPARE(f.dialogs.questions.size(), 2);
        QTRY_VERIFY(panel.isNull());
        QVERIFY(FLogin->isVisible());
        QVERIFY(!GProgressVisible);
        // Yes ends the back end, so signal 0 starts failing.
        QTRY_VERIFY(::kill(backend, 0) != 0);
        QVERIFY(!QFile::exists(out));
        // No hidden partial file is left in the documents folder.
        QCOMPARE(QDir(f.docs).entryList({QStringLiteral("*.part")}, QDir::Hidden | QDir::Files),
                 QStringList());
        // Gives a late box from the ended run time to appear; none may.
        QTest::qWait(200);
        QCOMPARE(f.dialogs.messages.size(), 0);
    }

    // A run that ends on its own while the user is asked whether to cancel it leaves nothing to
    // cancel: the question closes, as if answered No (the window stays), and the run's result is
    // shown after it, not over it.
    void runEndsWhileAskedToCancel_data()
    {
        // The back end's exit code; the failed row checks only the error prefix.
        QTest::addColumn<int>("exitCode"); // the back end's
        QTest::addColumn<QString>("result");
        QTest::newRow("signed") << 0 << kDone;
        QTest::newRow("failed") << 3 << "Error Firmando PDF: \r\n";
    }
    // The run ends while the cancel question is open; the question is then closed as a No and the
    // result box comes after it.
    void runEndsWhileAskedToCancel()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, result);
        SignRunFixture f;
        // replace changes every "exit 0" in the script; it holds only one, the success exit, so
        // the "exit 9" stays.
        QVERIFY(f.install.setJavaScript(QString(kStandIn).replace(QStringLiteral("exit 0"),
                                                                  QStringLiteral("exit %1").arg(exitCode))));
        QVERIFY(f.AddUserAndLogIn());
        f.StoreProfile(ProfileChoice());
        QFile hold(f.install.path(QStringLiteral("hold")));
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        f.Load(f.MakeDocument(QStringLiteral("informe.pdf"), 1));
        QVERIFY(f.HoldPassword(QStringLiteral("clave")));
        f.Action("TBSign")->trigger();
        // The back end printed its result line, so it is running and waiting on the hold file.
        QTRY_VERIFY(!FPanel->Logger->isEmpty());
        QPointer<TFPanel> panel = FPanel;
        f.dialogs.clear();

        int closedWhenShown = -1;
        // Notes how many questions were closed when the result box appears; 1 means the result
        // came after the question.
        f.dialogs.onMessage = [&](const MessageBoxRequest&) { closedWhenShown = f.dialogs.questionsClosed; };
        // The question is open while the back end ends.
        f.dialogs.onQuestion = [&](const QuestionRequest&) {
            // The hold file goes while the question is open; qWait keeps events flowing so the
            // run's end is handled before the question is answered.
            hold.remove();
            QElapsedTimer waited;
            waited.start();
            while (panel && panel->SigningInProgress() && waited.elapsed() < 60000)
                QTest::qWait(20);
        };
        // The queued Yes comes after the run has ended, when there is nothing left to cancel.
        f.dialogs.questionAnswers << true; // a Yes that comes too late: there is nothing to cancel
        f.Action("MenuItem3")->trigger();

        QCOMPARE(f.dialogs.questions.size(), 1);
        // The question was closed once; the result box came after it.
        QCOMPARE(f.dialogs.questionsClosed, 1);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY2(f.dialogs.messages[0].text.startsWith(result), qPrintable(f.dialogs.messages[0].text));
        QCOMPARE(closedWhenShown, 1);
        QCoreApplication::processEvents();
        // The window stays and the run is over.
        QVERIFY(panel && panel->isVisible() && !panel->SigningInProgress());
        QVERIFY(!GProgressVisible);
        if (exitCode == 0)
            QVERIFY(QFile::exists(f.docs + QStringLiteral("/informe_signed.pdf")));
        // Both hooks capture locals by reference, so they are cleared before the locals go.
        f.dialogs.onQuestion = nullptr;
        f.dialogs.onMessage = nullptr;
    }

private:
    // The registration window, as a new user fills it in.
    static void Register(SignRunFixture& f)
    {
        // Opens the users form from the login window and fills it as a new user would.
        FLogin->ShowUsersForm();
        TFUsers* users = FUsers;
        LoginFixture::Activate(users);
        auto* rut = users->findChild<QLineEdit*>(QStringLiteral("TxtRut"));
        rut->setFocus();
        // Typed key by key, then Tab leaves the field.
        QTest::keyClicks(rut, QStringLiteral("123456785"));
        QTest::keyClick(rut, Qt::Key_Tab);
        users->findChild<QLineEdit*>(QStringLiteral("TxtNombres"))->setText(QStringLiteral("Juan Pérez"));
        users->findChild<QLineEdit*>(QStringLiteral("TxtUsuario"))->setText(QStringLiteral("jperez"));
        users->findChild<QLineEdit*>(QStringLiteral("TxtPassword"))->setText(QStringLiteral("Clave.123"));
        users->findChild<QPushButton*>(QStringLiteral("CmdCrearUsuario"))->click();
        // The creation box; the helper then waits for the login window to show again.
        QCOMPARE(f.dialogs.messages.value(0).text, QStringLiteral("Usuario: jperez, creado correctamente."));
        QTRY_VERIFY(FLogin->isVisible());
    }

    // The argument lists the stand-in back end was started with, one run each.
    static QStringList BackendRuns(const SignRunFixture& f)
    {
        QFile log(f.install.path(QStringLiteral("args.log")));
        // With no log the back end never ran: no runs.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // Each run ends with "===", so "a\n===\nb\n===\n" gives two runs, "a\n" and "b\n";
        // SkipEmptyParts drops the empty piece after the last separator.
        return QString::fromUtf8(log.readAll()).split(QStringLiteral("===\n"), Qt::SkipEmptyParts);
    }
};

int main(int argc, char** argv)
{
    PlumarkApplication app(argc, argv);
    // Tests close the main window and the login window; this keeps the application from quitting
    // when they do.
    app.setQuitOnLastWindowClosed(false);
    TestSignRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_signrun.moc"
