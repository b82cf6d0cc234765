// Signing through the remote service for real: the argument lines built from a hand-filled
// request, the signing worker, and plumark.jar run from an installation folder against a signing
// service of our own on 127.0.0.1. The service signs with a certificate of a test authority;
// what comes back is checked with tools other than the signer: pdfsig (against that authority),
// qpdf for the widget, pdftoppm and ZXing for the QR code, pdftotext for the text beside it.
#include "backendargs.h"
#include "globalvars.h"
#include "installfixture.h"
#include "loopbackservice.h"
#include "pdfwriter.h"
#include "signkit.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <tuple>

using namespace signkit;

namespace
{

const QString kDone = QStringLiteral("Proceso de firma completado exitosamente.");
const QString kAttended = QStringLiteral("Propósito General");
const QString kUnattended = QStringLiteral("Desatendido");
const QString kApiKey = QStringLiteral("api-token-5e1f0c9a77");
const QString kSecret = QStringLiteral("secreto-ñandú-4b8d21");
const QString kOtp = QStringLiteral("704215");
const QString kEntity = QStringLiteral("Subsecretaría de Pruebas");
const QString kRun = QStringLiteral("11111111");
// The first part of every token plumark.jar makes: {"alg":"HS256","typ":"JWT"}.
const QString kJwtHeader = QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9");
// What stands for a text of the service's that holds a secret (a block shows its ";" as "_").
const QString kWithheld = QStringLiteral("el servicio devolvió un texto con datos secretos; no se muestra");

// One signing request, as the main window would leave it in the shared state.
struct Request : SignatureRequest {
    QString url;
    bool addQr = false;
    QString qrUrl, urlDescr, qrDescr;
    QString entity = kEntity, run = kRun, purpose = kAttended, otp = kOtp, secret = kSecret, apiKey = kApiKey;
};
using Tweak = std::function<void(Request&)>;

QStringList argumentLines(const Request& r)
{
    setSignatureState(r);
    GSignMethod = stFirmaGOB;
    GAddQr = r.addQr;
    GQrUrl = r.qrUrl;
    GUrlDescr = r.urlDescr;
    GQrDescr = r.qrDescr;
    GEntity = r.entity;
    GRun = r.run;
    GPurpose = r.purpose;
    GOtpPassword = r.otp;
    GSecretKey = r.secret;
    GApiTokenKey = r.apiKey;
    GApiUrl = r.url;
    QStringList lines;
    BuildFirmaGobArgs(lines);
    return lines + r.extraLines;
}

// What a service that quotes a secret back may print: the secret as given, JSON-escaped (only
// what lies outside ASCII and "/", or every character; hex in either case), percent-encoded
// (reserved bytes, or every byte, in either case). Broken over lines, too: the output is looked
// at without its blanks.
QStringList spellings(const QString& secret)
{
    QString escapedLower, escapedUpper, everyLower, everyUpper, bytesLower, bytesUpper;
    for (const QChar c : secret) {
        const QString hex = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        const bool plain = c.unicode() < 0x80 && c != QLatin1Char('/');
        escapedLower += plain ? QString(c) : QStringLiteral("\\u") + hex;
        escapedUpper += plain ? QString(c) : QStringLiteral("\\u") + hex.toUpper();
        everyLower += QStringLiteral("\\u") + hex;
        everyUpper += QStringLiteral("\\u") + hex.toUpper();
    }
    for (const char byte : secret.toUtf8()) {
        const QString hex = QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
        bytesLower += hex;
        bytesUpper += hex.toUpper();
    }
    return {secret,     escapedLower, escapedUpper,
            everyLower, everyUpper,   QString::fromLatin1(QUrl::toPercentEncoding(secret)),
            bytesLower, bytesUpper};
}

QString withoutBlanks(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Files under dir (links not followed) whose content holds any of the texts.
QStringList filesHolding(const QString& dir, const QStringList& texts)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = f.readAll();
        for (const QString& text : texts)
            if (content.contains(text.toUtf8()))
                found << f.fileName() + QStringLiteral(": ") + text;
    }
    return found;
}

} // namespace

Q_DECLARE_METATYPE(Tweak)

class TestRemote : public QObject
{
    Q_OBJECT

    std::unique_ptr<InstallFixture> m_install;
    QTemporaryDir m_notaryDir; // the key store that certifies a document: outside the installation
    QTemporaryDir m_temp;      // what the back ends get as their temporary folder
    std::unique_ptr<LoopbackService> m_service;
    QString m_docs, m_document, m_image;
    QString m_certified;     // the document, certified with changes allowed (DocMDP 2)
    QString m_specimen;      // "Pay 100 EUR", a form object, a stamp and a text field on one page
    QString m_drawnSpecimen; // the same with fields the viewer draws, no default appearance
    QString m_bareSpecimen;  // and no default resources either
    QString m_packed;        // the specimen in object streams and a cross-reference stream (qpdf)
    QString m_linearized;    // the specimen linearized (qpdf)
    QString m_pictured;      // a page turned by /Rotate 90 that draws a grey picture of 8 bits a sample
    QString m_countLie;      // one page under a tree whose /Count says 3 (poppler counts 3)

    QString serviceUrl(const QString& path) const { return m_service->url(path); }

    // The service misbehaving as its path asks.
    Tweak mode(const char* path, const QStringList& extraLines = {}) const
    {
        const QString url = serviceUrl(QLatin1String(path));
        return Tweak([url, extraLines](Request& r) {
            r.url = url;
            r.extraLines << extraLines;
        });
    }

    // The service as the path asks, signing the specimen on page 1, visibly or not.
    Tweak onSpecimen(const char* path, bool visible = true, const QString& which = {}) const
    {
        const QString url = serviceUrl(QLatin1String(path));
        const QString specimen = which.isEmpty() ? m_specimen : which;
        return Tweak([url, specimen, visible](Request& r) {
            r.url = url;
            r.source = specimen;
            r.page = 1;
            r.visible = visible;
            r.llx = 300, r.lly = 100, r.urx = 480, r.ury = 190;
        });
    }

    Request request() const
    {
        Request r;
        r.source = m_document;
        r.output = m_docs + QStringLiteral("/contrato remoto_signed.pdf");
        r.image = m_image;
        r.url = serviceUrl(QStringLiteral("/firma"));
        r.page = 2;
        return r;
    }

    // Nothing secret anywhere after a run: in no spelling in the output but in our own paths (a
    // short OTP may well be part of a file's name), not under the installation folder nor in the
    // temporary folder; and nothing at all is left where the tokens would go.
    void checkNothingSecretLeft(QString output, const Request& r)
    {
        output = withoutBlanks(output.remove(r.output).remove(r.source));
        for (const QString& secret : {kSecret, kApiKey, kOtp, kJwtHeader, r.otp, r.secret, r.apiKey})
            for (const QString& spelling : spellings(withoutBlanks(secret)))
                QVERIFY2(spelling.isEmpty() || !output.contains(spelling),
                         qPrintable(spelling + '\n' + output));
        QCOMPARE(filesHolding(m_install->root(), {kSecret, kApiKey, kJwtHeader}), QStringList());
        QCOMPARE(filesHolding(m_temp.path(), {kSecret, kApiKey, kOtp, kJwtHeader}), QStringList());
        QCOMPARE(QDir(m_install->path(QStringLiteral("bin/plumark/jwt_tokens")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_notaryDir.isValid() && m_temp.isValid());
        qputenv("TEMP", m_temp.path().toUtf8());
        m_install = std::make_unique<InstallFixture>(QStringLiteral("instalación remota ñandú"));
        QVERIFY(m_install->isValid());
        QVERIFY2(QFile::exists(m_install->path(QStringLiteral("bin/plumark/plumark.jar"))),
                 "plumark.jar not laid out");
        m_docs = m_install->path(QStringLiteral("documentos"));
        QVERIFY(QDir().mkpath(m_docs));
        m_document = m_docs + QStringLiteral("/contrato remoto.pdf");
        // Page 3 is shown 340 x 500: its crop box (50 40 550 380) turned a quarter to the right.
        QVERIFY(writePdf(m_document, {{QRectF(0, 0, 612, 792), {}, 0},
                                      {QRectF(0, 0, 595, 842), {}, 0},
                                      {QRectF(0, 0, 600, 400), QRectF(50, 40, 500, 340), 90}}));
        QVERIFY(WriteFile(m_docs + QStringLiteral("/anidado.pdf"), MakeNestedArrayPdf(200000)));
        QVERIFY(WriteFile(m_docs + QStringLiteral("/recuadros.pdf"),
                          MakePdfPages({"/MediaBox [0 0 612 792] /CropBox [300 0 1000 792]",
                                        "/MediaBox [0 0 612 792] /Rotate 90.0"})));
        m_image = m_install->path(QStringLiteral("firmas/Firma-1.png"));
        QVERIFY(writeHalfRedPng(m_image, 60, 30));
        // One scan and one chunk over what the back end decodes; and a picture within those
        // bounds that still takes far longer to decode than a short time limit.
        QVERIFY(writeRepeatedScanJpeg(m_install->path(QStringLiteral("firmas/pasadas.jpg")), 1000, 129));
        QVERIFY(writeChunkedPng(m_install->path(QStringLiteral("firmas/bloques.png")), 32768));
        QVERIFY(writeCommentedGif(m_install->path(QStringLiteral("firmas/comentarios.gif")), 262143));
        QVERIFY(writeRepeatedScanJpeg(m_install->path(QStringLiteral("firmas/lenta.jpg")), 4000, 128));

        // The certified document, made by the key-store back end.
        const QString dir = m_notaryDir.path();
        Identity notary;
        QVERIFY(makeIdentity(dir, QStringLiteral("Notaría de Prueba"), notary));
        QVERIFY(makePfx(notary, dir + QStringLiteral("/notaria.p12"), QStringLiteral("clave")));
        m_certified = m_docs + QStringLiteral("/certificado.pdf");
        SignatureRequest certify;
        certify.source = m_document;
        certify.output = m_certified;
        certify.visible = false;
        certify.certLevel = 2;
        setSignatureState(certify);
        GSignMethod = stPFX;
        GPfxPath = dir + QStringLiteral("/notaria.p12");
        GKeyPassword = QStringLiteral("clave");
        QStringList certifyLines;
        BuildTokenPfxArgs(certifyLines);
        QVERIFY(runSigner(certifyLines).success);

        m_pictured = m_docs + QStringLiteral("/girada con imagen.pdf");
        QVERIFY(WriteFile(
            m_pictured,
            MakePdfPages({"/MediaBox [0 0 612 792] /Rotate 90 /Resources << /XObject << /Im1 4 0 R >> >> "
                          "/Contents 5 0 R"},
                         {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8 /Length 4 >>\nstream\n\x20\x60\xa0\xe0\nendstream",
                          "<< /Length 34 >>\nstream\nq 200 0 0 200 100 300 cm /Im1 Do Q\nendstream"})));
        m_countLie = m_docs + QStringLiteral("/cuenta falsa.pdf");
        QVERIFY(WriteFile(m_countLie,
                          MakePdfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                          "<< /Type /Pages /Kids [3 0 R] /Count 3 >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"})));
        m_specimen = m_docs + QStringLiteral("/orden de pago.pdf");
        const ToolResult specimen =
            runTool(QStringLiteral(SYSTEM_JAVA), {"-cp", SIGNING_SERVICE_JAR, "SpecimenPdf", m_specimen});
        QVERIFY2(specimen.exitCode == 0, qPrintable(specimen.output));
        m_drawnSpecimen = m_docs + QStringLiteral("/orden de pago dibujada.pdf");
        m_bareSpecimen = m_docs + QStringLiteral("/orden de pago sin recursos.pdf");
        for (const auto& [path, variant] :
             {std::pair(m_drawnSpecimen, "drawn"), std::pair(m_bareSpecimen, "drawn-bare")}) {
            const ToolResult drawn = runTool(QStringLiteral(SYSTEM_JAVA),
                                             {"-cp", SIGNING_SERVICE_JAR, "SpecimenPdf", path, variant});
            QVERIFY2(drawn.exitCode == 0, qPrintable(drawn.output));
        }

        m_packed = m_docs + QStringLiteral("/orden comprimida.pdf");
        m_linearized = m_docs + QStringLiteral("/orden linealizada.pdf");
        for (const auto& [how, path] :
             {std::pair<const char*, QString>{"--object-streams=generate", m_packed},
              {"--linearize", m_linearized}}) {
            const ToolResult made = runTool(QStringLiteral("qpdf"), {QLatin1String(how), m_specimen, path});
            QVERIFY2(made.exitCode == 0, qPrintable(made.output));
        }

        m_service = std::make_unique<LoopbackService>();
        QVERIFY(m_service->start({kApiKey, kSecret, kOtp, kEntity, kRun}));
    }

    void cleanupTestCase()
    {
        m_service.reset();
        m_install.reset();
    }

    void signs_data()
    {
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<QList<double>>("userRect"); // the widget's /Rect; empty: invisible, on page 1
        QTest::addColumn<QString>("requestId");      // as shown
        QTest::addColumn<QStringList>("notices");    // what the service could not carry

        const QString id = QStringLiteral("4711");
        const QStringList notCarried{
            "No se aplica el motivo de la firma: el servicio de firma remota no lo admite.",
            "No se aplica el lugar de la firma: el servicio de firma remota no lo admite.",
            "No se aplica el nombre del campo de firma \"Firma Gerencia\": el servicio de firma remota lo "
            "elige.",
            "No se aplica la certificación del documento (nivel 2): el servicio de firma remota no la "
            "admite."};
        QTest::newRow("attended, visible on page 2")
            << Tweak([](Request&) {}) << QList<double>{100, 150, 280, 240} << id << QStringList();
        // Not appended to what was sent, but the same pages with the signature added.
        QTest::newRow("the document written anew, then signed")
            << mode("/firma/rewritten") << QList<double>{100, 150, 280, 240} << id << QStringList();
        const QString withheldBlock = QString(kWithheld).replace(QLatin1Char(';'), QLatin1Char('_'));
        QTest::newRow("idSolicitud echoing the request's secrets")
            << mode("/firma/echo") << QList<double>{100, 150, 280, 240} << withheldBlock << QStringList();
        QTest::newRow("idSolicitud echoing them JSON-escaped")
            << mode("/firma/echo-id") << QList<double>{100, 150, 280, 240} << withheldBlock << QStringList();
        // A short OTP that is part of the document's name: the name is ours and stays whole.
        QTest::newRow("OTP 2024, output informe_2024_signed.pdf") << Tweak([this](Request& r) {
            r.url = serviceUrl(QStringLiteral("/firma/anyotp"));
            r.otp = QStringLiteral("2024");
            r.output = m_docs + QStringLiteral("/informe_2024_signed.pdf");
        }) << QList<double>{100, 150, 280, 240} << id << QStringList();
        QTest::newRow("unattended, invisible, settings the service cannot carry") << Tweak([](Request& r) {
            r.purpose = kUnattended;
            r.visible = false;
            r.reason = QStringLiteral("Aprobación");
            r.location = QStringLiteral("Santiago");
            r.field = QStringLiteral("Firma Gerencia");
            r.certLevel = 2;
        }) << QList<double>() << id << notCarried;
        // The signature sits where the code would go first: the code moves to another corner.
        QTest::newRow("attended, visible, QR code") << Tweak([](Request& r) {
            r.llx = 20, r.lly = 20, r.urx = 200, r.ury = 110;
            r.addQr = true;
            r.qrUrl = QStringLiteral("https://valida.example.cl/doc?id=AB-12&año=2026");
            r.urlDescr = QStringLiteral("https://valida.example.cl");
            r.qrDescr = QStringLiteral("Contrato de arriendo Nº 45");
        }) << QList<double>{20, 20, 200, 110} << id << QStringList();
        QTest::newRow("unattended, visible on a turned page, QR code") << Tweak([](Request& r) {
            r.purpose = kUnattended;
            r.page = 3;
            r.llx = 40, r.lly = 300, r.urx = 200, r.ury = 380;
            r.addQr = true;
            r.qrUrl = QStringLiteral("https://valida.example.cl/v/77");
            r.urlDescr = QStringLiteral("valida.example.cl");
            r.qrDescr = QStringLiteral("Acta de recepción");
        }) << QList<double>{170, 80, 250, 240} << id << QStringList();
        // Placed on the page as the preview shows it: the crop box takes the whole media box's
        // width, and a /Rotate that is not an integer turns nothing.
        QTest::newRow("visible on a page whose crop box is wider than its media box, QR code")
            << Tweak([](Request& r) {
                   r.source = QFileInfo(r.source).path() + QStringLiteral("/recuadros.pdf");
                   r.page = 1;
                   r.addQr = true;
                   r.qrUrl = QStringLiteral("https://valida.example.cl/v/78");
               })
            << QList<double>{100, 150, 280, 240} << id << QStringList();
        QTest::newRow("visible on a page with /Rotate 90.0") << Tweak([](Request& r) {
            r.source = QFileInfo(r.source).path() + QStringLiteral("/recuadros.pdf");
            r.page = 2;
        }) << QList<double>{100, 150, 280, 240} << id << QStringList();
        // Honest signers beside the service's own: a page with a font, a form object, a stamp
        // and a filled text field, signed as sent.
        QTest::newRow("a document with a form, visible")
            << onSpecimen("/firma") << QList<double>{300, 100, 480, 190} << id << QStringList();
        QTest::newRow("a document with a form, invisible")
            << onSpecimen("/firma", false) << QList<double>() << id << QStringList();
        QTest::newRow("signed by poppler's pdfsig, invisible")
            << onSpecimen("/firma/pdfsig", false) << QList<double>() << id << QStringList();
        const QList<double> onForm{300, 100, 480, 190};
        QTest::newRow("signed by iText 5, appended, visible")
            << onSpecimen("/firma/itext") << onForm << id << QStringList();
        QTest::newRow("signed by iText 5, appended, invisible")
            << onSpecimen("/firma/itext", false) << QList<double>() << id << QStringList();
        QTest::newRow("signed by iText 5, written anew, visible")
            << onSpecimen("/firma/itextnew") << onForm << id << QStringList();
        QTest::newRow("signed with RSASSA-PSS") << onSpecimen("/firma/pss") << onForm << id << QStringList();
        QTest::newRow("PAdES B-LT: the certificates added in a later update")
            << onSpecimen("/firma/blt") << onForm << id << QStringList();
        QTest::newRow("the form the signer starts named /Type /AcroForm")
            << mode("/firma/formtype") << QList<double>{100, 150, 280, 240} << id << QStringList();
        QTest::newRow("certified by the signer, further signatures allowed")
            << mode("/firma/docmdp2") << QList<double>{100, 150, 280, 240} << id << QStringList();
        // A font of the signature's own in the form's default resources, under a name no field uses.
        QTest::newRow("the signature's font added to the form's default resources")
            << onSpecimen("/firma/ownfont") << onForm << id << QStringList();
        QTest::newRow("the signature's font added to the resources of a form the viewer draws")
            << onSpecimen("/firma/ownfont", true, m_drawnSpecimen) << onForm << id << QStringList();
        // Sources of other structures: the service's update, and pdfsig's, hold to the same rules.
        const auto source = [this](const char* path, const QString& file, bool visible) {
            Tweak base = onSpecimen(path, visible);
            return Tweak([base, file](Request& r) {
                base(r);
                r.source = file;
            });
        };
        QTest::newRow("a document of object streams, visible")
            << source("/firma", m_packed, true) << QList<double>{300, 100, 480, 190} << id << QStringList();
        QTest::newRow("a document of object streams, signed by poppler's pdfsig")
            << source("/firma/pdfsig", m_packed, false) << QList<double>() << id << QStringList();
        QTest::newRow("a linearized document, visible")
            << source("/firma", m_linearized, true) << QList<double>{300, 100, 480, 190} << id
            << QStringList();
        QTest::newRow("a linearized document, signed by poppler's pdfsig")
            << source("/firma/pdfsig", m_linearized, false) << QList<double>() << id << QStringList();
        // Pages are numbered down /Kids, as viewers number them: the tree's /Count may say anything.
        QTest::newRow("a page tree whose /Count claims 3 pages over one, visible")
            << source("/firma", m_countLie, true) << QList<double>{300, 100, 480, 190} << id << QStringList();
        QTest::newRow("attended, invisible, QR code") << Tweak([](Request& r) {
            r.visible = false;
            r.page = 2;
            r.addQr = true;
            r.qrUrl = QStringLiteral("QR-sin-dirección");
        }) << QList<double>() << id << QStringList();
    }

    void signs()
    {
        QFETCH(Tweak, tweak);
        QFETCH(QList<double>, userRect);
        QFETCH(QString, requestId);
        QFETCH(QStringList, notices);
        Request r = request();
        tweak(r);
        // The service puts an invisible signature on page 1.
        const int widgetPage = userRect.isEmpty() ? 1 : r.page;
        QFile::remove(r.output);
        const QByteArray sourceHash = fileHash(r.source);

        const SignOutcome run = runSigner(argumentLines(r), 120000, stFirmaGOB);
        QVERIFY2(run.finished && run.success,
                 qPrintable(run.message + QLatin1Char('\n') + run.chunks.join('\n')));
        QCOMPARE(run.message, kDone);
        QStringList expected;
        for (const QString& notice : notices)
            expected << QStringLiteral("{aviso=%1}").arg(notice);
        expected << QStringLiteral("{estado=OK}") << QStringLiteral("{salida=%1}").arg(r.output)
                 << QStringLiteral("{firmante=%1}").arg(LoopbackService::signerName())
                 << QStringLiteral("{pagina=%1}").arg(widgetPage)
                 << QStringLiteral("{solicitud=%1}").arg(requestId);
        QCOMPARE(outputLines(run.output), expected);
        QCOMPARE(fileHash(r.source), sourceHash);
        checkNothingSecretLeft(run.output, r);

        checkSignatures(r.output, {QStringLiteral("Signature1")}, m_service->nssDir());
        checkWidget(r.output, QStringLiteral("Signature1"), widgetPage,
                    userRect.isEmpty() ? QList<double>{0, 0, 0, 0} : userRect);
        if (r.addQr)
            checkQrCode(r);
        checkRenderedAlike(m_service->lastSent(), r.output);
    }

    // A signed document signed again with a QR code: the code is added as an update, so the
    // first signature still holds.
    void signsASignedDocument()
    {
        Request first = request();
        first.visible = false;
        first.output = m_docs + QStringLiteral("/una firma.pdf");
        QVERIFY(runSigner(argumentLines(first), 120000, stFirmaGOB).success);

        Request second = request();
        second.source = first.output;
        second.output = m_docs + QStringLiteral("/dos firmas.pdf");
        second.addQr = true;
        second.qrUrl = QStringLiteral("https://valida.example.cl/v/2");
        second.qrDescr = QStringLiteral("Segunda firma");
        const SignOutcome run = runSigner(argumentLines(second), 120000, stFirmaGOB);
        QVERIFY2(run.success, qPrintable(run.message));
        // Without the authority: pdfsig 22.12 cannot tell the trust of a second signature by the
        // same certificate ("Unknown issue"), whoever made it; the first test checks the trust.
        checkSignatures(second.output, {QStringLiteral("Signature1"), QStringLiteral("Signature2")});
        checkQrCode(second);
    }

    void fails_data()
    {
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<QString>("reason"); // the back end's last line

        QTest::newRow("error answer")
            << mode("/firma/error") << "El servicio de firma rechazó la solicitud: Servicio en mantención";
        QTest::newRow("HTTP 500") << mode("/firma/http500")
                                  << "El servicio de firma respondió con el error HTTP 500.";
        QTest::newRow("not JSON") << mode("/firma/nojson")
                                  << "La respuesta del servicio de firma no es JSON válido.";
        QTest::newRow("broken Base64")
            << mode("/firma/base64")
            << "El documento que devolvió el servicio de firma no está en Base64 válido.";
        QTest::newRow("not a PDF") << mode("/firma/nopdf")
                                   << "Lo que devolvió el servicio de firma no es un documento PDF.";
        QTest::newRow("OTP expired, though signed")
            << mode("/firma/otpexpired")
            << "La clave OTP expiró o no es válida: pida una nueva y firme otra vez.";
        QTest::newRow("file status not OK")
            << mode("/firma/status")
            << "El servicio de firma no firmó el documento: Documento rechazado por el firmador";
        QTest::newRow("PDF sent back unsigned")
            << mode("/firma/unsigned")
            << "El documento que devolvió el servicio de firma no trae una firma nueva.";
        QTest::newRow("signed bytes changed")
            << mode("/firma/tampered")
            << "La firma que agregó el servicio de firma no corresponde al documento.";
        // Refused for the structure before the signature is looked at.
        QTest::newRow("bytes after the signature")
            << mode("/firma/appended")
            << "La respuesta del servicio de firma tiene una estructura ambigua: después de la última marca "
               "%%EOF hay algo más que un fin de línea.";
        QTest::newRow("another document, validly signed")
            << mode("/firma/other")
            << "El documento que devolvió el servicio de firma no es el que se envió: sus páginas son otras.";
        QTest::newRow("a page drawn on in the update that signs")
            << mode("/firma/altered")
            << "El documento que devolvió el servicio de firma no es el que se envió: sus páginas son otras.";
        QTest::newRow("a note added in the update that signs")
            << mode("/firma/annotated")
            << "El servicio de firma cambió el documento más allá de agregarle la firma.";
        QTest::newRow("a signed document written anew") << Tweak([this](Request& r) {
            r.source = m_certified;
            r.url = serviceUrl(QStringLiteral("/firma/rewritten"));
        })
                                                        << "El servicio de firma reescribió el documento: "
                                                           "las firmas que ya tenía dejarían de ser válidas.";
        QTest::newRow("visible signature on another page")
            << mode("/firma/otherpage")
            << "El servicio de firma puso la firma en la página 3, no en la página 2 pedida.";
        // Validly signed, with more changed than the signature.
        const QString otherPages = QStringLiteral(
            "El documento que devolvió el servicio de firma no es el que se envió: sus páginas son otras.");
        const QString beyond =
            QStringLiteral("El servicio de firma cambió el documento más allá de agregarle la firma.");
        const QString outsideRect =
            QStringLiteral("El servicio de firma puso la firma visible fuera del rectángulo pedido.");
        const QString invisibleShown = QStringLiteral(
            "La firma invisible que agregó el servicio de firma se ve o se imprime en la página.");
        const QString weakDigest = QStringLiteral(
            "La firma que agregó el servicio de firma usa un resumen débil: se exige SHA-256 o superior.");
        const QList<std::tuple<const char*, const char*, bool, QString>> hostile{
            {"the font's encoding changed", "/firma/encoding", true, otherPages},
            {"the form object replaced", "/firma/formobject", true, otherPages},
            {"the page object replaced", "/firma/pageobject", true, otherPages},
            {"the stamp's appearance replaced", "/firma/stamp", true, beyond},
            {"a field's value and appearance replaced", "/firma/fieldvalue", true, beyond},
            {"a field hidden", "/firma/hidefield", false, beyond},
            {"a field with the signature's name", "/firma/samename", true,
             "El servicio de firma puso la firma en un campo cuyo nombre ya existe en el documento."},
            {"JavaScript run on opening", "/firma/openaction", false, beyond},
            {"an embedded file", "/firma/embedded", false, beyond},
            {"the page drawn three times larger", "/firma/userunit", true, otherPages},
            {"the document written anew with a form object swapped", "/firma/swapped", false, otherPages},
            {"visible, the widget over the whole page", "/firma/wholepage", true, outsideRect},
            {"invisible, the widget over the whole page", "/firma/wholepage", false, invisibleShown},
            {"invisible, over the page, not on screen but printed (/F 36)", "/firma/noviewprint", false,
             invisibleShown},
            {"invisible, over the page, not on screen but printed (/F 292)", "/firma/toggleprint", false,
             invisibleShown},
            {"usage rights (/Perms /UR3)", "/firma/ur3", false, beyond},
            {"certified allowing no further signature", "/firma/docmdp1", false,
             "El servicio de firma certificó el documento de modo que no admite más firmas."},
            {"PAdES B-LT update that also sets the amount", "/firma/bltplus", true, beyond},
            {"PAdES B-LTA: a document timestamp after the validation data", "/firma/blta", true,
             "El servicio de firma agregó un sello de tiempo al documento (PAdES B-LTA), que no se admite."},
            {"visible, the widget at a zero rectangle and not shown", "/firma/zerorect", true, outsideRect},
            {"visible, the widget in place but not shown", "/firma/noview", true,
             "El servicio de firma dejó oculta o sin imprimir la firma visible."},
            {"signed with MD5", "/firma/md5", false, weakDigest},
            {"signed with SHA-1", "/firma/sha1", true, weakDigest},
            {"page 1 drawn from a 512 MiB stream", "/firma/bomb", false,
             "El documento que devolvió el servicio de firma es demasiado grande para revisarlo."},
            {"page 1 given an array nested 200,000 deep", "/firma/nested", false,
             "La respuesta del servicio de firma anida objetos a más de 256 niveles: no se puede revisar."}};
        for (const auto& [name, path, visible, reason] : hostile)
            QTest::newRow(name) << onSpecimen(path, visible) << reason;
        // A form whose fields the viewer draws, from defaults it did not have.
        QTest::newRow("default resources added to a form the viewer draws: 1 drawn as 9")
            << onSpecimen("/firma/newdr", true, m_bareSpecimen) << beyond;
        // Even of a name no field uses: poppler then draws the amount otherwise.
        QTest::newRow("default resources of the signature's font added to a form the viewer draws")
            << onSpecimen("/firma/ownfont", true, m_bareSpecimen) << beyond;
        QTest::newRow("a default appearance added to a form the viewer draws: 40 points, red")
            << onSpecimen("/firma/newda", true, m_drawnSpecimen) << beyond;
        // Validly signed over the whole file, read by PDFBox as the document sent and by other
        // readers otherwise: refused for their structure before anything is compared.
        const QString ambiguous =
            QStringLiteral("La respuesta del servicio de firma tiene una estructura ambigua: ");
        QList<std::tuple<const char*, const char*, QString>> shadows{
            {"a font twice in an object stream, the changed copy named", "/firma/objstmtwice",
             ambiguous + "el objeto 16 aparece dos veces en el mismo flujo de objetos."},
            {"a font redefined as generation 1", "/firma/generation",
             ambiguous + "el objeto 16 cambia de generación (de 0 a 1)."},
            {"objects in use listed as free", "/firma/freed",
             ambiguous + "el objeto 7, que el documento enviado usa, figura como libre."},
            {"an object after %%EOF, more than 1,024 bytes on", "/firma/aftereof",
             ambiguous + "el archivo no termina en startxref y %%EOF."},
            {"a second section whose startxref comes last, no %%EOF", "/firma/laststartxref",
             ambiguous + "el archivo no termina en startxref y %%EOF."}};
        shadows.append(
            {"arrays nested 200,000 deep", "/firma/deep",
             "La respuesta del servicio de firma anida objetos a más de 256 niveles: no se puede revisar."});
        for (const auto& [name, path, reason] : shadows)
            QTest::newRow(name) << onSpecimen(path, false) << reason;
        QTest::newRow("/Rotate 90 written 90.0, /BitsPerComponent 8 written 8.0")
            << Tweak([this](Request& r) {
                   r.source = m_pictured;
                   r.page = 1;
                   r.visible = false;
                   r.url = serviceUrl(QStringLiteral("/firma/realnumbers"));
               })
            << otherPages;
        QTest::newRow("an earlier signer's field pointed at another signature") << Tweak([this](Request& r) {
            r.source = m_certified;
            r.visible = false;
            r.url = serviceUrl(QStringLiteral("/firma/earlier"));
        }) << beyond;
                // The limit holds for the whole run, the start of the runtime and the preparation of the
        // document included: room for those on a busy machine, short of the slow service's 6 s.
        const QStringList shortDeadline{QStringLiteral("--timeout=5")};
        QTest::newRow("slower than the time limit")
            << mode("/firma/slow/6", shortDeadline) << "El servicio de firma no respondió en 5 s.";
        QTest::newRow("body comes a byte a second")
            << mode("/firma/stalled", shortDeadline) << "El servicio de firma no respondió en 5 s.";
        QTest::newRow("body never ends")
            << mode("/firma/endless", shortDeadline)
            << "La respuesta del servicio de firma es más grande de lo que puede ser el documento firmado.";
        QTest::newRow("body announced larger than the bound")
            << mode("/firma/huge", shortDeadline)
            << "La respuesta del servicio de firma es más grande de lo que puede ser el documento firmado.";
        const auto picture = [this](const char* name, const QStringList& extraLines = {}) {
            const QString path = m_install->path(QLatin1String(name));
            return Tweak([path, extraLines](Request& r) {
                r.image = path;
                r.extraLines << extraLines;
            });
        };
        QTest::newRow("picture: JPEG of too many scans")
            << picture("firmas/pasadas.jpg")
            << "La imagen de la firma pide demasiado trabajo para leerla: es un JPEG de más de 128 pasadas. "
               "Guárdela de nuevo como PNG.";
        QTest::newRow("picture: PNG of too many chunks")
            << picture("firmas/bloques.png")
            << "La imagen de la firma pide demasiado trabajo para leerla: es un PNG de más de 32.768 "
               "bloques. Guárdela de nuevo como PNG.";
        QTest::newRow("picture: GIF of too many blocks")
            << picture("firmas/comentarios.gif")
            << "La imagen de la firma pide demasiado trabajo para leerla: es un GIF de más de 262.144 "
               "bloques. Guárdela de nuevo como PNG.";
        QTest::newRow("picture slower to decode than the time limit")
            << picture("firmas/lenta.jpg", {QStringLiteral("--timeout=1")})
            << "La firma no terminó dentro del tiempo límite de 1 s.";
        const QString otpRefused = QStringLiteral(
            "La clave OTP tiene caracteres que no se pueden enviar al servicio de firma: solo se admiten "
            "números, letras sin tilde ni ñ, espacios y signos ASCII.");
        const QList<std::pair<const char*, QString>> badOtps{
            {"OTP with €", QStringLiteral("70€215")},
            {"OTP with a control character", QStringLiteral("7042\x01"
                                                            "15")},
            {"OTP with ñ", QStringLiteral("12ñ4")}};
        for (const auto& [name, otp] : badOtps)
            QTest::newRow(name) << Tweak([otp = otp](Request& r) { r.otp = otp; }) << otpRefused;
        QTest::newRow("OTP of blanks") << Tweak([](Request& r) { r.otp = QStringLiteral("   "); })
                                       << "Falta la clave OTP (--otpPassword está en blanco).";
        QTest::newRow("wrong OTP") << Tweak([](Request& r) { r.otp = QStringLiteral("704216"); })
                                   << "El servicio de firma respondió con el error HTTP 401: OTP no válido";
        QTest::newRow("empty OTP") << Tweak([](Request& r) { r.otp.clear(); })
                                   << "Falta la clave OTP (--otpPassword está vacía).";
        QTest::newRow("wrong secret")
            << Tweak([](Request& r) { r.secret = QStringLiteral("secreto-otro"); })
            << "El servicio de firma respondió con el error HTTP 401: Firma del token no "
               "válida";
        // Services that quote the request back in another spelling: withheld whole.
        const QString refusedWithheld =
            QStringLiteral("El servicio de firma respondió con el error HTTP 401: ") + kWithheld;
        QTest::newRow("status line quoting the request percent-encoded") << Tweak([this](Request& r) {
            r.url = QStringLiteral("http://127.0.0.1:%1/firma").arg(m_service->statusLineEchoPort());
        }) << QStringLiteral("Falló la comunicación con el servicio de firma: ") + kWithheld;
        QTest::newRow("error quoting the request as \\u00f1, an ASCII key with \\/")
            << Tweak([this](Request& r) {
                   r.url = serviceUrl(QStringLiteral("/firma/echo-jsonlower"));
                   r.apiKey = QStringLiteral("api/token/5e1f0c9a77");
               })
            << refusedWithheld;
        QTest::newRow("error quoting the request as \\u00F1, every character")
            << mode("/firma/echo-jsonupper") << refusedWithheld;
        QTest::newRow("error quoting the request percent-encoded")
            << mode("/firma/echo-percent") << refusedWithheld;
        QTest::newRow("error quoting the request wrapped at 20 columns")
            << mode("/firma/echo-wrapped") << refusedWithheld;
        QTest::newRow("error quoting the request in an HTML page, &ntilde;")
            << mode("/firma/echo-html") << refusedWithheld;
        QTest::newRow("error quoting the request as Python bytes, \\xc3\\xb1")
            << mode("/firma/echo-bytes") << refusedWithheld;
        QTest::newRow("error quoting the request in a Basic header, Base64")
            << mode("/firma/echo-basic") << refusedWithheld;
        // A short OTP that is part of a path: the path is ours and stays whole.
        QTest::newRow("OTP 2024, missing source informe_2024.pdf") << Tweak([this](Request& r) {
            r.otp = QStringLiteral("2024");
            r.source = m_docs + QStringLiteral("/informe_2024.pdf");
        }) << "No se encontró el archivo PDF: %source%";
        QTest::newRow("http to another machine")
            << Tweak([](Request& r) { r.url = QStringLiteral("http://192.0.2.10/firma"); })
            << "La dirección del servicio de firma debe usar https: http://192.0.2.10";
        QTest::newRow("certificate the system does not trust")
            << Tweak([this](Request& r) {
                   r.url = QStringLiteral("https://127.0.0.1:%1/firma").arg(m_service->tlsPort());
               })
            << "No se pudo establecer una conexión segura con el servicio de firma: su certificado no es de "
               "confianza o no corresponde a 127.0.0.1.";
        QTest::newRow("nothing listening") << Tweak([](Request& r) {
            QTcpServer probe; // a port that was free a moment ago
            probe.listen(QHostAddress::LocalHost);
            r.url = QStringLiteral("http://127.0.0.1:%1/firma").arg(probe.serverPort());
        }) << "No se pudo conectar con el servicio de firma: http://127.0.0.1:%port%/firma";
        QTest::newRow("QR code on a certified document") << Tweak([this](Request& r) {
            r.source = m_certified;
            r.addQr = true;
            r.qrUrl = QStringLiteral("https://valida.example.cl/v/3");
        }) << "El documento está certificado: agregarle el código QR invalidaría la certificación.";
        QTest::newRow("source nested 200,000 deep")
            << Tweak([this](Request& r) { r.source = m_docs + QStringLiteral("/anidado.pdf"); })
            << "El archivo PDF está anidado demasiado hondo para leerlo: %source%";
        QTest::newRow("missing source file")
            << Tweak([](Request& r) { r.source.replace(QStringLiteral("contrato"), QStringLiteral("otro")); })
            << "No se encontró el archivo PDF: %source%";
    }

    void fails()
    {
        QFETCH(Tweak, tweak);
        QFETCH(QString, reason);
        Request r = request();
        tweak(r);
        reason.replace(QStringLiteral("%source%"), r.source)
            .replace(QStringLiteral("%port%"),
                     r.url.section(QLatin1Char(':'), 2).section(QLatin1Char('/'), 0, 0));
        QFile::remove(r.output);
        const QByteArray sourceHash = fileHash(r.source);

        const SignOutcome run = runSigner(argumentLines(r), 120000, stFirmaGOB);
        QVERIFY(run.finished);
        QVERIFY2(!run.success, qPrintable(run.output));
        // Within the deadline asked, with room for the start of the runtime.
        for (const QString& line : r.extraLines)
            if (line.startsWith(QLatin1String("--timeout=")))
                QVERIFY2(run.elapsedMs < (line.mid(10).toInt() + 4) * 1000,
                         qPrintable(QString::number(run.elapsedMs)));
        // No run grew without bound: the largest back end so far stayed small.
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        QVERIFY2(usage.ru_maxrss < 400 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
        QCOMPARE(run.message.split(QLatin1Char('\n')).last().trimmed(), reason);
        // A block holds no ";": it would end it where the program reads it.
        QCOMPARE(
            outputLines(run.output),
            QStringList({QStringLiteral("{estado=ERROR}"),
                         QStringLiteral("{mensaje=%1}").arg(QString(reason).replace(';', '_')), reason}));
        QCOMPARE(fileHash(r.source), sourceHash);
        QVERIFY(!QFile::exists(r.output));
        QCOMPARE(QDir(m_docs).entryList({QStringLiteral("*.part")}, QDir::Hidden | QDir::Files),
                 QStringList());
        checkNothingSecretLeft(run.output, r);
    }

private:
    // Pages of pdf rendered at 40 dpi by one reader: "poppler", "mupdf", or "print" (poppler's
    // print path: through pdftocairo -pdf, then poppler), in page order.
    QList<QImage> rendered(const QString& reader, const QString& pdf, const QString& root)
    {
        QString input = pdf;
        if (reader == QLatin1String("print")) {
            input = root + QStringLiteral(".pdf");
            const ToolResult printed = runTool(QStringLiteral("pdftocairo"), {"-pdf", pdf, input});
            if (printed.exitCode != 0)
                qWarning("pdftocairo: %s", qPrintable(printed.output));
        }
        const QFileInfo base(root);
        for (const QString& old : QDir(base.path()).entryList({base.fileName() + QStringLiteral("-*.png")}))
            QFile::remove(base.path() + QLatin1Char('/') + old);
        const ToolResult drawn =
            reader == QLatin1String("mupdf")
                ? runTool(QStringLiteral("mutool"),
                          {"draw", "-q", "-r", "40", "-o", root + QStringLiteral("-%d.png"), input})
                : runTool(QStringLiteral("pdftoppm"), {"-r", "40", "-png", input, root});
        if (drawn.exitCode != 0)
            qWarning("%s: %s", qPrintable(reader), qPrintable(drawn.output));
        QMap<int, QImage> pages;
        for (const QString& name : QDir(base.path()).entryList({base.fileName() + QStringLiteral("-*.png")}))
            pages.insert(name.section(QLatin1Char('-'), -1).section(QLatin1Char('.'), 0, 0).toInt(),
                         QImage(base.path() + QLatin1Char('/') + name).convertToFormat(QImage::Format_RGB32));
        return pages.values();
    }

    // The answer looks like the document sent, on screen (poppler, MuPDF) and printed, but
    // inside the signature's rectangle: where each reader puts the rectangle comes from the answer
    // with the signature drawn as a magenta block (two pixels' slack for smoothing at its edge).
    void checkRenderedAlike(const QString& sent, const QString& answer)
    {
        const QString mask = m_docs + QStringLiteral("/máscara.pdf");
        const ToolResult masked =
            runTool(QStringLiteral(SYSTEM_JAVA), {"-cp", SIGNING_SERVICE_JAR, "SignatureMask", answer, mask});
        QVERIFY2(masked.exitCode == 0, qPrintable(masked.output));
        const QString root = m_docs + QStringLiteral("/vista");
        for (const QString& reader :
             {QStringLiteral("poppler"), QStringLiteral("mupdf"), QStringLiteral("print")}) {
            const QList<QImage> before = rendered(reader, sent, root + QStringLiteral("-enviado"));
            const QList<QImage> after = rendered(reader, answer, root + QStringLiteral("-firmado"));
            const QList<QImage> block = rendered(reader, mask, root + QStringLiteral("-mascara"));
            QVERIFY2(!before.isEmpty() && before.size() == after.size() && after.size() == block.size(),
                     qPrintable(reader));
            for (int page = 0; page < before.size(); ++page) {
                const QImage &a = before[page], &b = after[page], &m = block[page];
                QVERIFY2(a.size() == b.size() && b.size() == m.size(), qPrintable(reader));
                const auto magenta = [&m](int x, int y) {
                    const QRgb c = m.pixel(qBound(0, x, m.width() - 1), qBound(0, y, m.height() - 1));
                    return qRed(c) > 160 && qGreen(c) < 100 && qBlue(c) > 160;
                };
                int differing = 0;
                QPoint first;
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x) {
                        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                        if (qAbs(qRed(p) - qRed(q)) <= 24 && qAbs(qGreen(p) - qGreen(q)) <= 24 &&
                            qAbs(qBlue(p) - qBlue(q)) <= 24)
                            continue;
                        bool inside = false;
                        for (int dy = -2; dy <= 2 && !inside; ++dy)
                            for (int dx = -2; dx <= 2 && !inside; ++dx)
                                inside = magenta(x + dx, y + dy);
                        if (!inside && differing++ == 0)
                            first = QPoint(x, y);
                    }
                QVERIFY2(differing == 0,
                         qPrintable(QStringLiteral("%1, page %2: %3 pixels differ, the first at %4,%5")
                                        .arg(reader)
                                        .arg(page + 1)
                                        .arg(differing)
                                        .arg(first.x())
                                        .arg(first.y())));
            }
        }
    }

    // The page as shown, rendered: the code says --qrVal, lies clear of the signature's
    // rectangle, and the subject and the validator's address are text on that page.
    void checkQrCode(const Request& r)
    {
        const int dpi = 144;
        const QString root = m_docs + QStringLiteral("/qr");
        const QString page = QString::number(r.page);
        const ToolResult render =
            runTool(QStringLiteral("pdftoppm"), {"-png", "-r", QString::number(dpi), "-cropbox",
                                                 "-singlefile", "-f", page, "-l", page, r.output, root});
        QVERIFY2(render.exitCode == 0, qPrintable(render.output));
        const ToolResult decoded =
            runTool(QStringLiteral(SYSTEM_JAVA),
                    {"-cp", SIGNING_SERVICE_JAR, "QrDecode", root + QStringLiteral(".png")});
        QVERIFY2(decoded.exitCode == 0, qPrintable("no QR code found: " + decoded.output));
        const QStringList lines = decoded.output.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(1), r.qrUrl);

        if (r.visible) {
            // Finder pattern centres, in pixels from the top left, to points from the bottom left.
            const QStringList box = lines.value(0).split(QLatin1Char(' '));
            QCOMPARE(box.size(), 4);
            const double scale = 72.0 / dpi;
            const double pageHeight = QImage(root + QStringLiteral(".png")).height() * scale;
            const QRectF code(QPointF(box[0].toDouble() * scale, pageHeight - box[3].toDouble() * scale),
                              QPointF(box[2].toDouble() * scale, pageHeight - box[1].toDouble() * scale));
            const QRectF signature(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury));
            // The centres lie three and a half modules inside the code's edges.
            QVERIFY2(!code.adjusted(-8, -8, 8, 8).intersects(signature.normalized()),
                     qPrintable(QStringLiteral("code at %1").arg(lines.value(0))));
        }

        const ToolResult text =
            runTool(QStringLiteral("pdftotext"), {"-f", page, "-l", page, r.output, QStringLiteral("-")});
        QVERIFY(text.output.contains(r.qrDescr));
        QVERIFY(text.output.contains(r.urlDescr));
    }
};

QTEST_GUILESS_MAIN(TestRemote)
#include "test_remote.moc"
