// Signing for real: the argument lines built from a hand-filled request, the signing worker,
// and quillex.jar run from an installation folder with the system's Java. What it writes is
// checked with tools other than the signer: pdfsig for the signature, qpdf for the field, the
// widget and the certification, pdftoppm for where the picture lands on the page as shown.
#include "backendargs.h"
#include "globalvars.h"
#include "installfixture.h"
#include "pdfwriter.h"
#include "signkit.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace signkit;

namespace
{

// The common name given to the signer's identity; the back end must report it back unchanged,
// accented letter included, in the {firmante=...} block that signs() expects.
const QString kSigner = QStringLiteral("Juan Pérez");
// A password with non-ASCII letters; the "wrong password" row differs from it only in ñ written as
// n, so a back end that mangles non-ASCII text would get both wrong.
const QString kPassword = QStringLiteral("contraseña€");
// Used only for the "clave cifrada ascii" store, so the 2^31 - 1 refusal is seen with a plain
// ASCII password as well as with kPassword.
const QString kAsciiPassword = QStringLiteral("clave-2468");
// The token PIN; the "token, wrong PIN" row differs from it only in the accented í.
const QString kPin = QStringLiteral("pín-2468");
// The last message of every successful run, compared whole in signs().
const QString kDone = QStringLiteral("Proceso de firma completado exitosamente.");
// %1 takes "W x H". The bound falls between two squares: 5792 x 5792 is 33,547,264 pixels, under
// 33,554,432, while 5793 x 5793 is 33,558,849, over it, which is why the enorme, pasada and justa
// pictures are sized as they are.
const QString kTooLarge =
    QStringLiteral("La imagen de la firma es demasiado grande (%1 píxeles); se admiten hasta "
                   "33.554.432 píxeles, por ejemplo 5792 x 5792.");

// %1 names the format and the limit it crossed, for example "un JPEG de más de 128 pasadas".
const QString kTooMuchWork = QStringLiteral(
    "La imagen de la firma pide demasiado trabajo para leerla: es %1. Guárdela de nuevo como PNG.");

// One signing request, as the main window would leave it in the shared state.
struct Request : SignatureRequest {
    // stPFX by default; tokenRequest switches it to stToken and points pkcs11 at the token's
    // configuration.
    TSignType method = stPFX;
    // Copied by argumentLines into GPfxPath, GPkcs11Conf and GKeyPassword; password is the PIN
    // when method is stToken.
    QString pfx, pkcs11, password;
};
using Tweak = std::function<void(Request&)>;

// Overwrites the shared globals on every call and builds the lines from them, so each run must
// build its lines just before starting; extraLines come after the built lines, which puts an
// unknown option last.
QStringList argumentLines(const Request& r)
{
    // Sets the fields every back end shares; the key-store and token globals below are specific to
    // this back end and must be set before BuildTokenPfxArgs reads them.
    setSignatureState(r);
    GSignMethod = r.method;
    GPfxPath = r.pfx;
    GPkcs11Conf = r.pkcs11;
    GKeyPassword = r.password;
    QStringList lines;
    BuildTokenPfxArgs(lines);
    return lines + r.extraLines;
}

// The DER element at `at` in der (an element, or a run of them) replaced by `to`, and the length
// of every element around it set to fit, inside octet strings too.
QByteArray replaceDer(const QByteArray& der, qsizetype at, const QByteArray& to)
{
    // Walks the elements at this level one after another, copying or rebuilding each, and advances
    // by each element's full encoded size.
    QByteArray out;
    for (qsizetype pos = 0; pos < der.size();) {
        const auto byteAt = [&](qsizetype i) { return quint8(der.at(i)); };
        // One tag byte and one length byte by default. In the long form the low seven bits count
        // the length bytes that follow: 0x82 0x01 0x2C gives n = 2, length = 300, head = 4.
        qsizetype head = 2, length = byteAt(pos + 1);
        if (length & 0x80) {
            const int n = length & 0x7f;
            length = 0;
            for (int i = 0; i < n; ++i)
                length = length << 8 | byteAt(pos + 2 + i);
            head += n;
        }
        const qsizetype end = pos + head + length;
        // `at` starts exactly this element, so the whole element is swapped for `to`, whose length
        // may differ from the original's.
        if (pos == at) {
            out += to;
        } else if (at > pos && at < end) {
            // `at` lies inside this element: recurse into its content with the offset taken
            // relative to the content's start, then write a header sized for the new content.
            const QByteArray content = replaceDer(der.mid(pos + head, length), at - pos - head, to);
            QByteArray size;
            // Big-endian bytes of the new length; for 300 the loop yields 0x01 0x2C. It yields
            // nothing for 0, which then takes the short form below.
            for (qsizetype n = content.size(); n > 0; n >>= 8)
                size.prepend(char(n & 0xff));
            out += der.at(pos);
            // Short form below 0x80 bytes, otherwise 0x80 | count followed by the bytes: 300
            // becomes 0x82 0x01 0x2C. Only one tag byte is copied from the original.
            if (content.size() < 0x80)
                out += char(content.size());
            else
                out += char(0x80 | size.size()) + size;
            out += content;
        } else {
            // Elements that do not hold `at` are copied byte for byte.
            out += der.mid(pos, end - pos);
        }
        pos = end;
    }
    return out;
}

} // namespace

// Lets the QTest data columns hold a std::function, which QFETCH reads back through QVariant.
Q_DECLARE_METATYPE(Tweak)

class TestQuillex : public QObject
{
    Q_OBJECT

    std::unique_ptr<InstallFixture> m_install;
    // Folder of the test documents, inside the install folder, so its non-ASCII name is in every
    // document path.
    QString m_docs;
    QString m_multiPage; // four pages: plain, turned 90 and cropped, turned 180, turned 270 and cropped
    // The 60 x 30 half-red picture that checkPicture looks for.
    QString m_image;
    // Key store of kSigner's identity under kPassword; the starting point of every request.
    QString m_pfx;
    // SunPKCS11 configuration written by SoftHsmToken::create; left empty when no token is made.
    QString m_tokenConfig;
    // Empty when SoftHSM2 can be used; otherwise token rows skip with this text as their reason.
    QString m_noTokenReason;
    // Null when no token is available, and rows check it before using the token; reset in
    // cleanupTestCase before the install folder goes.
    std::unique_ptr<SoftHsmToken> m_token;

    // The request every row starts from: key store, password and picture, page 1, visible. The
    // output name is the source name without its last four characters plus "_signed.pdf", so
    // "contrato ñ.pdf" gives "contrato ñ_signed.pdf".
    Request request(const QString& source) const
    {
        Request r;
        r.source = source;
        r.output = source.chopped(4) + QStringLiteral("_signed.pdf");
        r.pfx = m_pfx;
        r.password = kPassword;
        r.image = m_image;
        return r;
    }

    // Built from request() so output and picture match the key-store rows; only method,
    // configuration and secret change.
    Request tokenRequest(const QString& source) const
    {
        Request r = request(source);
        r.method = stToken;
        r.pkcs11 = m_tokenConfig;
        r.password = kPin;
        return r;
    }

    // Page trees poppler reads otherwise than a reader going by /Count or /Parent would, or not
    // at all, under m_docs as "árbol <name>.pdf". Object 3 is the tree's one real page.
    void writeBrokenTrees()
    {
        // Object 1 in every file; its /Pages points at object 2, each tree's root, as the entries
        // below take objects in order from 1.
        const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
        const auto tree = [](const QByteArray& entries) { return "<< /Type /Pages " + entries + " >>"; };
        const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
        // A fourth entry, where given, becomes object 4: a null that a kid points at, an empty
        // branch claiming one page, or an /Annots array that holds a reference to itself.
        const QList<std::pair<const char*, QList<QByteArray>>> trees = {
            {"cuenta", {catalog, tree("/Kids [3 0 R] /Count 2147483647"), page}},
            {"kids nombre", {catalog, tree("/Kids /Ninguno /Count 1"), page}},
            {"kids nulo", {catalog, tree("/Kids [null 3 0 R] /Count 1"), page}},
            {"kids sin objeto", {catalog, tree("/Kids [3 0 R 4 0 R] /Count 2"), page, "null"}},
            {"bucle", {catalog, tree("/Kids [3 0 R 2 0 R] /Count 2"), page}},
            {"dos veces", {catalog, tree("/Kids [3 0 R 3 0 R] /Count 2"), page}},
            {"rama vacía", {catalog, tree("/Kids [4 0 R 3 0 R] /Count 2"), page,
                            "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 1 >>"}},
            {"anotaciones", {catalog, tree("/Kids [3 0 R] /Count 1"),
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 4 0 R >>", "[4 0 R]"}},
        };
        for (const auto& [name, objects] : trees)
            QVERIFY(WriteFile(m_docs + QStringLiteral("/árbol %1.pdf").arg(QString::fromUtf8(name)),
                              MakePdfObjects(objects)));
        // 100,000 levels, each node the only kid of the one above.
        QList<QByteArray> deep{catalog};
        // Node i is object i + 2 and points at object i + 3; the page is object levels + 2 and
        // names object levels + 1 as its parent. This lies far past the 256-level limit that the
        // "100,000 levels" row expects.
        const int levels = 100000;
        for (int i = 0; i < levels; ++i)
            deep << "<< /Type /Pages /Kids [" + QByteArray::number(i + 3) + " 0 R] /Count 1 >>";
        deep << "<< /Type /Page /Parent " + QByteArray::number(levels + 1) + " 0 R /MediaBox [0 0 612 792] >>";
        QVERIFY(WriteFile(m_docs + QStringLiteral("/árbol hondo.pdf"), MakePdfObjects(deep)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // An install folder whose name has a space and non-ASCII letters, so quillex.jar and every
        // path given to it carry them.
        m_install = std::make_unique<InstallFixture>(QStringLiteral("instalación ñandú"));
        QVERIFY(m_install->isValid());
        QVERIFY2(QFile::exists(m_install->path(QStringLiteral("bin/plumark/quillex.jar"))),
                 "quillex.jar not laid out");
        m_docs = m_install->path(QStringLiteral("documentos"));
        QVERIFY(QDir().mkpath(m_docs));

        Identity id;
        // Self-signed, since no issuer is passed; its common name is what signs() expects in
        // {firmante=...}.
        QVERIFY(makeIdentity(m_install->path(QStringLiteral("keystore")), kSigner, id));
        m_pfx = m_install->path(QStringLiteral("keystore/almacén de Juan.p12"));
        QVERIFY(makePfx(id, m_pfx, kPassword));
        m_image = m_install->path(QStringLiteral("firmas/Firma-1.png"));
        // 60 x 30 is small against every rectangle in signs_data, so checkPicture samples it at
        // fractions of the rectangle rather than at pixels.
        QVERIFY(writeHalfRedPng(m_image, 60, 30));
        // Pictures that cost a decoder far more than their pixels, named as the picker names
        // pictures (read by their content all the same); the GIF's header comes after four
        // million blocks: minutes for a reader to find.
        QVERIFY(writeRepeatedScanJpeg(m_install->path(QStringLiteral("firmas/pasadas.png")), 1000, 129));
        // Four million comments against the 262,144 blocks named in the GIF row.
        QVERIFY(writeCommentedGif(m_install->path(QStringLiteral("firmas/comentarios.png")), 4000000));

        // Key stores asking 2^31 - 1 iterations of a key derivation (twenty minutes each) in each
        // place that takes a count: the encrypted certificates, the encrypted key, the integrity
        // check. Made with a count of 32768, whose encoding no salt or key holds by chance, then
        // that count rewritten.
        const QString made = m_install->path(QStringLiteral("keystore/iteraciones.p12"));
        // The password goes through the environment, read by openssl from "env:PFX_PASS", rather
        // than on the command line.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PFX_PASS"), kPassword);
        QCOMPARE(runTool(QStringLiteral("openssl"),
                         {"pkcs12", "-export", "-inkey", id.keyPem, "-in", id.certPem, "-iter", "32768",
                          "-out", made, "-passout", "env:PFX_PASS"},
                         env)
                     .exitCode,
                 0);
        QFile madeFile(made);
        QVERIFY(madeFile.open(QIODevice::ReadOnly));
        const QByteArray der = madeFile.readAll();
        // The DER INTEGER of the count 32768 that -iter asked for; the replacement below is the
        // one for 2^31 - 1 and is one byte longer, so replaceDer must grow every length around it.
        const QByteArray count = QByteArray::fromHex("0203008000");
        qsizetype at = -1;
        // Each search starts after the previous hit, so the three names go to the three counts in
        // file order; every output starts from the unchanged der and so has exactly one count
        // rewritten.
        for (const char* place : {"certificados", "clave", "integridad"}) {
            at = der.indexOf(count, at + 1);
            QVERIFY(at > 0);
            QVERIFY(WriteFile(m_install->path(QStringLiteral("keystore/%1.p12").arg(QLatin1String(place))),
                              replaceDer(der, at, QByteArray::fromHex("02047fffffff"))));
        }
        // Exactly three hits: a fourth would be a count, or a chance match, left unrewritten.
        QCOMPARE(der.indexOf(count, at + 1), -1);

        // Key stores OpenSSL does not make (KeyStoreMaker.java): the key inside the encrypted part
        // asking 2^31 - 1 iterations, with an ASCII password and with ours; the key there asking
        // few enough that each count passes and all together do not (2,048 for the integrity
        // check and for the part, 4,999,000 for the key); four encrypted parts of 1,500,000;
        // certificates expired and not yet valid.
        QProcessEnvironment utf8 = QProcessEnvironment::systemEnvironment();
        // So the Java runtime reads the non-ASCII password and paths passed as arguments as UTF-8.
        utf8.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // The first element of args is the maker's mode ("store" or "parts"); the store's path
        // follows it, then the rest of args in order.
        const auto makeStore = [&](const char* name, const QStringList& args) {
            const QString path = m_install->path(QStringLiteral("keystore/%1.p12").arg(QLatin1String(name)));
            return runTool(QStringLiteral(SYSTEM_JAVA),
                           QStringList{"-jar", KEYSTORE_MAKER_JAR, args.first(), path} + args.mid(1), utf8)
                       .exitCode == 0;
        };
        // A validity window that covers the runs, for stores that must fail only on their
        // iteration counts.
        const QStringList valid{"2024-01-01", "2099-01-01"};
        QVERIFY(makeStore("clave cifrada ascii", QStringList{"store", kAsciiPassword} + valid << "2147483647"));
        QVERIFY(makeStore("clave cifrada", QStringList{"store", kPassword} + valid << "2147483647"));
        // 4,999,000 for the key plus 2,048 each for the integrity check and the encrypted part:
        // 5,003,096 in total, the figure the "suma" row expects, though each count alone is under
        // 5,000,000.
        QVERIFY(makeStore("suma", QStringList{"store", kPassword} + valid << "4999000"));
        // Four parts of 1,500,000 each: 6,000,000 in total.
        QVERIFY(makeStore("partes", {"parts", "4", "1500000"}));
        // Windows wholly before and wholly after the runs, for the expired and not-yet-valid rows.
        QVERIFY(makeStore("vencido", {"store", kPassword, "2024-03-01", "2025-03-01", "2048"}));
        QVERIFY(makeStore("futuro", {"store", kPassword, "2030-01-01", "2031-01-01", "2048"}));

        writeBrokenTrees();

        // Only a header, so the size is refused before decoding; pasada is one pixel a side over
        // the bound, justa exactly at it, and the latter is then found to hold no pixels.
        QVERIFY(WriteFile(m_install->path(QStringLiteral("firmas/enorme.png")), PngHeader(40000, 40000)));
        QVERIFY(WriteFile(m_install->path(QStringLiteral("firmas/pasada.png")), PngHeader(5793, 5793)));
        QVERIFY(WriteFile(m_install->path(QStringLiteral("firmas/justa.png")), PngHeader(5792, 5792)));
        // A small picture stretched by a hole: no disk taken.
        const QString heavy = m_install->path(QStringLiteral("firmas/pesada.png"));
        QVERIFY(writeHalfRedPng(heavy, 60, 30));
        // 170 << 20 is 178,257,920 bytes, the "170 MB" of the size row against its 160 MB limit;
        // the growth is a hole, so it takes no disk.
        QVERIFY(QFile(heavy).resize(170 << 20));

        m_multiPage = m_docs + QStringLiteral("/contrato ñ.pdf");
        // The page list that signs_data and fails_data count on: four pages (hence "tiene 4
        // páginas"), page 4 with a media box whose corner lies below and left of the origin.
        QVERIFY(writePdf(m_multiPage, {{QRectF(0, 0, 612, 792), {}, 0},
                                       {QRectF(0, 0, 600, 400), QRectF(50, 40, 500, 340), 90},
                                       {QRectF(0, 0, 500, 300), {}, 180},
                                       {QRectF(-20, -30, 600, 400), QRectF(10, 20, 540, 340), 270}}));

        // 200,000 nested arrays for the "nested 200,000 deep" row.
        QVERIFY(WriteFile(m_docs + QStringLiteral("/anidado.pdf"), MakeNestedArrayPdf(200000)));

        m_noTokenReason = SoftHsmToken::unavailableReason();
        // The token is made only where SoftHSM2 is usable; token rows skip otherwise instead of
        // failing.
        if (m_noTokenReason.isEmpty()) {
            m_token = std::make_unique<SoftHsmToken>();
            m_tokenConfig = m_install->path(QStringLiteral("conf/softhsm.cfg"));
            QVERIFY(m_token->create(id, kPin, m_tokenConfig));
        }
    }

    void cleanupTestCase()
    {
        // The token goes before the install folder, whose conf folder holds its configuration.
        m_token.reset();
        m_install.reset();
    }

    void signs_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<Tweak>("tweak");
        // The name the back end reports: rows with no field asked for expect "Firma1".
        QTest::addColumn<QString>("field");          // as the document ends up with it
        QTest::addColumn<QList<double>>("userRect"); // the widget's /Rect in the page's own space

        // Certification level 2, with a reason and location carrying non-ASCII text and a ';'.
        QTest::newRow("plain page, certified") << false << Tweak([](Request& r) {
            r.reason = QStringLiteral("Firma electrónica; aprobación");
            r.location = QStringLiteral("Santiago");
            r.field = QStringLiteral("Firma");
            r.certLevel = 2;
        }) << "Firma" << QList<double>{100, 150, 280, 240};
        // Shown 340 x 500: the crop box (50 40 550 380) turned a quarter to the right.
        QTest::newRow("turned 90, cropped") << false << Tweak([](Request& r) {
            // Worked from the shown page: x = 550 - v and y = 40 + u, so lly 300 gives x 250, ury
            // 380 gives x 170, llx 40 gives y 80 and urx 200 gives y 240: the expected {170, 80,
            // 250, 240}.
            r.page = 2;
            r.llx = 40, r.lly = 300, r.urx = 200, r.ury = 380;
            r.field = QStringLiteral("Revisión");
            r.reason = QStringLiteral("Visto bueno");
        }) << "Revisión" << QList<double>{170, 80, 250, 240};
        QTest::newRow("turned 180, certified no changes") << false << Tweak([](Request& r) {
            // Page 3 is 500 x 300 and uncropped: x = 500 - u and y = 300 - v, so 60..220 gives
            // 440..280 and 50..130 gives 250..170.
            r.page = 3;
            r.llx = 60, r.lly = 50, r.urx = 220, r.ury = 130;
            r.certLevel = 1;
        }) << "Firma1" << QList<double>{280, 170, 440, 250};
        // Shown 340 x 540 from the crop box (10 20 550 360); the rectangle drawn right to left.
        QTest::newRow("turned 270, cropped") << false << Tweak([](Request& r) {
            // Both corners given in reverse; normalized, u runs 100..260 and v 200..280, and x =
            // 10 + v gives 210..290 while y = 360 - u gives 260..100.
            r.page = 4;
            r.llx = 260, r.lly = 280, r.urx = 100, r.ury = 200;
            r.location = QStringLiteral("Viña del Mar");
            r.certLevel = 3;
        }) << "Firma1" << QList<double>{210, 100, 290, 260};
        QTest::newRow("invisible, bound to its page") << false << Tweak([](Request& r) {
            // An invisible widget keeps a zero /Rect but must still be bound to page 2 both ways,
            // as checkWidget checks.
            r.page = 2;
            r.visible = false;
        }) << "Firma1" << QList<double>{0, 0, 0, 0};
        QTest::newRow("token") << true << Tweak([](Request& r) {
            // Page 1 is unturned and uncropped, so the widget's /Rect equals the request's
            // rectangle.
            r.llx = 300, r.lly = 500, r.urx = 460, r.ury = 580;
            r.field = QStringLiteral("Token");
            r.reason = QStringLiteral("Firma con token");
        }) << "Token" << QList<double>{300, 500, 460, 580};
    }

    void signs()
    {
        QFETCH(bool, token);
        QFETCH(Tweak, tweak);
        QFETCH(QString, field);
        QFETCH(QList<double>, userRect);
        // Token rows cannot run without SoftHSM2 and are skipped with the reason found in
        // initTestCase.
        if (token && !m_token)
            QSKIP(qPrintable(m_noTokenReason));
        Request r = token ? tokenRequest(m_multiPage) : request(m_multiPage);
        tweak(r);
        // A file left by an earlier run could otherwise pass every check below.
        QFile::remove(r.output);
        // Taken before the run, to show that the source is left byte for byte as it was.
        const QByteArray sourceHash = fileHash(r.source);

        const SignOutcome run = runSigner(argumentLines(r));
        QVERIFY2(run.finished && run.success,
                 qPrintable(run.message + QLatin1Char('\n') + run.chunks.join('\n')));
        QCOMPARE(run.message, kDone);
        // The blocks come in this order and end in "\r\n". The string form of arg fills %1 to %3
        // in one pass; the page number is an int, so a second call fills the lowest marker left,
        // %4.
        QString blocks =
            QStringLiteral("{estado=OK}\r\n{salida=%1}\r\n{firmante=%2}\r\n{campo=%3}\r\n{pagina=%4}\r\n")
                .arg(r.output, kSigner, field)
                .arg(r.page);
        // The certification block appears only for levels 1 to 3.
        if (r.certLevel > 0)
            blocks += QStringLiteral("{certificacion=%1}\r\n").arg(r.certLevel);
        // Compared whole, so an extra, missing or reordered block fails the row.
        QCOMPARE(run.output, blocks);
        // The source must be unchanged after signing.
        QCOMPARE(fileHash(r.source), sourceHash);

        checkSignatures(r.output, {field});
        checkWidget(r.output, field, r.page, userRect);

        const PdfObjects pdf(r.output);
        QString fieldRef;
        const QJsonObject widget = pdf.signatureField(field, &fieldRef);
        const QJsonObject sig = pdf.dict(widget.value(QStringLiteral("/V")));
        // qpdf's JSON writes a text string as "u:" followed by its text; an absent key gives an
        // empty QString, which is what an unset reason must give.
        QCOMPARE(sig.value(QStringLiteral("/Reason")).toString(),
                 r.reason.isEmpty() ? QString() : "u:" + r.reason);
        QCOMPARE(sig.value(QStringLiteral("/Location")).toString(),
                 r.location.isEmpty() ? QString() : "u:" + r.location);

        // Empty for a plain signature; for a certification, /Perms /DocMDP must hold the same
        // reference as the field's /V.
        const QJsonObject perms = pdf.dict(pdf.catalog().value(QStringLiteral("/Perms")));
        if (r.certLevel == 0) {
            QVERIFY(perms.isEmpty());
            QVERIFY(!sig.contains(QStringLiteral("/Reference")));
        } else {
            QCOMPARE(perms.value(QStringLiteral("/DocMDP")), widget.value(QStringLiteral("/V")));
            // The first entry of /Reference must name the DocMDP transform with /P equal to the
            // level asked for.
            const QJsonObject ref =
                pdf.dict(pdf.resolve(sig.value(QStringLiteral("/Reference"))).toArray().at(0));
            QCOMPARE(ref.value(QStringLiteral("/TransformMethod")).toString(), QStringLiteral("/DocMDP"));
            QCOMPARE(
                pdf.dict(ref.value(QStringLiteral("/TransformParams"))).value(QStringLiteral("/P")).toInt(),
                r.certLevel);
        }
        // An invisible signature draws nothing, so there is no picture to look for.
        if (r.visible)
            checkPicture(r);
    }

    void fails_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<Tweak>("tweak");
        // Placeholders such as %pfx% are filled in by fails() with the paths left after the tweak.
        QTest::addColumn<QString>("reason"); // the back end's last line

        QTest::newRow("wrong password")
            << false << Tweak([](Request& r) { r.password = QStringLiteral("contrasena€"); })
            << "Contraseña incorrecta del almacén de claves.";
        QTest::newRow("missing key store") << false << Tweak([](Request& r) {
            // In place on r.pfx: "almacén de Juan.p12" becomes "almacén de Juan2.p12", which
            // initTestCase never makes.
            r.pfx = r.pfx.replace(QStringLiteral(".p12"), QStringLiteral("2.p12"));
        }) << "No se encontró el almacén de claves: %pfx%";
        QTest::newRow("page beyond the document")
            << false << Tweak([](Request& r) { r.page = 5; })
            << "La página 5 está fuera del documento, que tiene 4 páginas.";
        QTest::newRow("damaged PDF") << false << Tweak([](Request& r) {
            // dañado.pdf is written afresh by fails() before every row.
            r.source = r.source.replace(QStringLiteral("contrato ñ"), QStringLiteral("dañado"));
        }) << "El archivo PDF está dañado o no es un PDF: %source%";
        QTest::newRow("PDF nested 200,000 deep") << false << Tweak([](Request& r) {
            r.source = r.source.replace(QStringLiteral("contrato ñ"), QStringLiteral("anidado"));
        }) << "El archivo PDF está anidado demasiado hondo para leerlo: %source%";
        QTest::newRow("unreadable image") << false << Tweak([](Request& r) {
            // Replaces in a copy of the source path, so the row still signs the real document and
            // fails only on the picture.
            r.image = QString(r.source).replace(QStringLiteral("contrato ñ.pdf"),
                                                QStringLiteral("no es imagen.png"));
        }) << "No se pudo leer la imagen de la firma: %image%";
        // Pictures told by their header: beyond the most pixels the picker shows, refused before
        // any decoding; at that bound, decoded (and found to hold no pixels).
        const auto picture = [](const char* name) {
            // The path keeps its ".png" whatever the content, so the back end must tell the format
            // by the bytes.
            return Tweak(
                [name](Request& r) { r.image.replace(QStringLiteral("Firma-1"), QLatin1String(name)); });
        };
        QTest::newRow("picture of 40000 x 40000")
            << false << picture("enorme") << kTooLarge.arg("40000 x 40000");
        QTest::newRow("picture one pixel a side over")
            << false << picture("pasada") << kTooLarge.arg("5793 x 5793");
        QTest::newRow("picture at the bound")
            << false << picture("justa") << "No se pudo leer la imagen de la firma: %image%";
        QTest::newRow("picture file of 170 MB")
            << false << picture("pesada")
            << "El archivo de la imagen de la firma es demasiado grande (170 MB); se admiten hasta 160 MB.";
        QTest::newRow("picture: JPEG of too many scans")
            << false << picture("pasadas") << kTooMuchWork.arg("un JPEG de más de 128 pasadas");
        QTest::newRow("picture: GIF of too many blocks")
            << false << picture("comentarios") << kTooMuchWork.arg("un GIF de más de 262.144 bloques");
        // One row for each store rewritten by replaceDer in initTestCase.
        for (const char* place : {"certificados", "clave", "integridad"})
            QTest::newRow(
                qPrintable(QStringLiteral("key store: 2^31 - 1 iterations, %1").arg(QLatin1String(place))))
                << false << Tweak([this, place](Request& r) {
                       r.pfx = m_install->path(QStringLiteral("keystore/%1.p12").arg(QLatin1String(place)));
                   })
                << "El almacén de claves pide 2.147.483.647 iteraciones para derivar su clave; se admiten "
                   "hasta "
                   "5.000.000. Expórtelo de nuevo con los valores habituales.";
        // Points the request at a store made by the Java maker and sets the password that store
        // was made with.
        const auto store = [this](const char* name, const QString& password) {
            return Tweak([this, name, password](Request& r) {
                r.pfx = m_install->path(QStringLiteral("keystore/%1.p12").arg(QLatin1String(name)));
                r.password = password;
            });
        };
        const QString keyIterations =
            QStringLiteral("El almacén de claves pide 2.147.483.647 iteraciones para derivar su clave; se admiten "
                           "hasta 5.000.000. Expórtelo de nuevo con los valores habituales.");
        QTest::newRow("key store: 2^31 - 1 iterations, key in the encrypted part, ASCII password")
            << false << store("clave cifrada ascii", kAsciiPassword) << keyIterations;
        QTest::newRow("key store: 2^31 - 1 iterations, key in the encrypted part")
            << false << store("clave cifrada", kPassword) << keyIterations;
        // 4,999,000 + 2,048 + 2,048 = 5,003,096, the total named in the message.
        QTest::newRow("key store: counts beyond the bound together, key in the encrypted part")
            << false << store("suma", kPassword)
            << "El almacén de claves pide 5.003.096 iteraciones en total para derivar sus claves; se admiten "
               "hasta 5.000.000. Expórtelo de nuevo con los valores habituales.";
        QTest::newRow("key store: four encrypted parts of 1,500,000 iterations")
            << false << store("partes", kPassword)
            << "El almacén de claves pide 6.000.000 iteraciones en total para derivar sus claves; se admiten "
               "hasta 5.000.000. Expórtelo de nuevo con los valores habituales.";
        QTest::newRow("certificate expired")
            << false << store("vencido", kPassword)
            << "El certificado de firma venció el 01-03-2025 (valió del 01-03-2024 al 01-03-2025); no se puede "
               "firmar con él.";
        QTest::newRow("certificate not yet valid")
            << false << store("futuro", kPassword)
            << "El certificado de firma no es válido hasta el 01-01-2030 (vale del 01-01-2030 al 01-01-2031); no "
               "se puede firmar con él todavía.";
        // Signs "árbol <name>.pdf" from writeBrokenTrees at the given page.
        const auto tree = [](const char* name, int page) {
            return Tweak([name, page](Request& r) {
                r.source.replace(QStringLiteral("contrato ñ"), QStringLiteral("árbol ") + QLatin1String(name));
                r.page = page;
            });
        };
        const QString damaged = QStringLiteral("El árbol de páginas del documento está dañado: ");
        // The claimed count is ignored: one page is actually there, so page 5 is out of range.
        QTest::newRow("page tree: /Count 2147483647 over one page, page 5")
            << false << tree("cuenta", 5) << "La página 5 está fuera del documento, que tiene 1 página.";
        QTest::newRow("page tree: /Kids not an array")
            << false << tree("kids nombre", 1) << damaged + "un nodo tiene una entrada /Kids que no es una lista.";
        QTest::newRow("page tree: a null kid before the page")
            << false << tree("kids nulo", 1)
            << damaged + "una lista /Kids tiene un elemento que no es una referencia a un objeto.";
        // The loop back to the root adds no page, so page 2 does not exist.
        QTest::newRow("page tree: a loop, page 2")
            << false << tree("bucle", 2) << "La página 2 está fuera del documento, que tiene 1 página.";
        QTest::newRow("page tree: one page twice, page 2")
            << false << tree("dos veces", 2) << damaged + "un mismo nodo o página aparece más de una vez.";
        QTest::newRow("page tree: 100,000 levels")
            << false << tree("hondo", 1)
            << "El árbol de páginas del documento tiene más de 256 niveles; no se puede firmar.";
        QTest::newRow("page tree: /Annots holding itself")
            << false << tree("anotaciones", 1)
            << "La lista de anotaciones (/Annots) de la página 1 está dañada; no se le puede agregar la firma.";
        QTest::newRow("output is the source")
            << false << Tweak([](Request& r) { r.output = r.source; })
            << "El archivo de salida no puede ser el mismo archivo PDF de entrada.";
        QTest::newRow("unknown option")
            << false << Tweak([](Request& r) { r.extraLines << QStringLiteral("--tsaUrl=x"); })
            << "Opción no reconocida: --tsaUrl";
        QTest::newRow("token, wrong PIN")
            << true << Tweak([](Request& r) { r.password = QStringLiteral("pin-2468"); })
            << "PIN del token incorrecto.";
        // otro.cfg, written by fails() for token rows, names a slot other than the token's.
        QTest::newRow("token not found") << true << Tweak([](Request& r) {
            r.pkcs11 = r.pkcs11.replace(QStringLiteral("softhsm.cfg"), QStringLiteral("otro.cfg"));
        }) << "No se encontró el token indicado en %pkcs11%";
    }

    void fails()
    {
        QFETCH(bool, token);
        QFETCH(Tweak, tweak);
        QFETCH(QString, reason);
        if (token && !m_token)
            QSKIP(qPrintable(m_noTokenReason));
        // Written before every row, whatever the row, so a row's file never depends on which row
        // ran first.
        QFile damaged(m_docs + QStringLiteral("/dañado.pdf"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("%PDF-1.7\nnothing but this line\n");
        damaged.close();
        QFile notImage(m_docs + QStringLiteral("/no es imagen.png"));
        QVERIFY(notImage.open(QIODevice::WriteOnly));
        // Starts like a PNG signature but holds nothing a decoder can read.
        notImage.write("\x89PNG but broken");
        notImage.close();
        if (token) {
            // Another slot than the token's.
            QFile other(m_install->path(QStringLiteral("conf/otro.cfg")));
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write(
                QStringLiteral("name = SoftHSM\nlibrary = /usr/lib/softhsm/libsofthsm2.so\nslot = %1\n")
                    .arg(m_token->slot() ^ 0x5a5a5a)
                    .toUtf8());
        }

        Request r = token ? tokenRequest(m_multiPage) : request(m_multiPage);
        tweak(r);
        // Filled after the tweak so the expected text names the paths this row actually uses.
        reason.replace(QStringLiteral("%pfx%"), r.pfx)
            .replace(QStringLiteral("%source%"), r.source)
            .replace(QStringLiteral("%image%"), r.image)
            .replace(QStringLiteral("%pkcs11%"), r.pkcs11);
        // When the output is the source it must not be deleted, and it is expected to exist
        // afterwards.
        const bool outputIsSource = r.output == r.source;
        if (!outputIsSource)
            QFile::remove(r.output);
        const QByteArray sourceHash = fileHash(r.source);

        const SignOutcome run = runSigner(argumentLines(r));
        QVERIFY(run.finished);
        QVERIFY2(!run.success, qPrintable(run.output));
        // Refused before any long work, with room for the start of the runtime on a busy machine.
        QVERIFY2(run.elapsedMs < 15000, qPrintable(QString::number(run.elapsedMs)));
        // Only the message's last line is compared: the back end's own reason, without anything
        // placed before it.
        QCOMPARE(run.message.split(QLatin1Char('\n')).last().trimmed(), reason);
        // Only a wrong password or PIN is told apart, so that the program asks for it again.
        const QByteArray row(QTest::currentDataTag());
        // Rows are matched by their data tag, so renaming either row changes this expectation.
        QCOMPARE(run.passwordRefused, row == "wrong password" || row == "token, wrong PIN");
        // Inside the {mensaje=...} block every ';' of the reason appears as '_', as kTooLarge
        // shows.
        QCOMPARE(run.output,
                 QStringLiteral("{estado=ERROR}\r\n{mensaje=%1}\r\n").arg(QString(reason).replace(';', '_')));
        QCOMPARE(fileHash(r.source), sourceHash);
        if (!outputIsSource)
            QVERIFY(!QFile::exists(r.output));
        // Part files start with a dot, hence QDir::Hidden; no failed run may leave one behind.
        QCOMPARE(QDir(m_docs).entryList({QStringLiteral("*.part")}, QDir::Hidden | QDir::Files),
                 QStringList());
    }

    // Page 1 of a tree that has it, as the preview shows it: signed on that page, the tree left
    // as it was, however the tree lies about its count or breaks after the page.
    void signsPageOneOfBrokenTree_data()
    {
        QTest::addColumn<QString>("name");
        // Each name is a file from writeBrokenTrees whose page 1, object 3, can still be reached.
        QTest::newRow("/Count 2147483647 over one page") << "cuenta";
        QTest::newRow("a kid that is no object") << "kids sin objeto";
        QTest::newRow("a loop") << "bucle";
        QTest::newRow("one page twice") << "dos veces";
        // A reader going by /Count looks for the page in the branch before it.
        QTest::newRow("an empty branch counting one page") << "rama vacía";
    }

    // Signs page 1 and then checks that the page took the widget while the catalog's tree was left
    // in place.
    void signsPageOneOfBrokenTree()
    {
        QFETCH(QString, name);
        Request r = request(m_docs + QStringLiteral("/árbol ") + name + QStringLiteral(".pdf"));
        r.field = QStringLiteral("Firma");
        QFile::remove(r.output);
        const SignOutcome run = runSigner(argumentLines(r));
        QVERIFY2(run.finished && run.success, qPrintable(run.message + QLatin1Char('\n') + run.output));
        checkSignatures(r.output, {r.field});
        // The last revision: the page (object 3) lists the widget, the catalog keeps its tree.
        const auto object = [&](const char* number) {
            // Asks qpdf for one object of the signed file, which comes from its last revision.
            return runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=") + number, r.output}).output;
        };
        // Object 3 is the tree's one real page; after signing it must carry an /Annots array.
        QVERIFY2(object("3").contains(QStringLiteral("/Annots [ ")), qPrintable(object("3")));
        // The catalog must still point at the same root, not at a page tree rebuilt by the signer.
        QVERIFY2(object("1").contains(QStringLiteral("/Pages 2 0 R")), qPrintable(object("1")));
    }

    // An output that is a named pipe or a device, or a link to one, is refused before anything is
    // signed, and stays what it was.
    void refusesSpecialOutput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("link to a named pipe") << "link to pipe";
        QTest::newRow("link to a device") << "link to device";
    }

    // A named pipe, or a link to a pipe or to /dev/null; the output must be left as it was.
    void refusesSpecialOutput()
    {
        QFETCH(QString, kind);
        const QString pipe = m_docs + QStringLiteral("/tubería.pdf");
        const QString out = kind == "pipe" ? pipe : m_docs + QStringLiteral("/enlace.pdf");
        const QString target = kind == "link to device" ? QStringLiteral("/dev/null") : pipe;
        // Runs however the row ends; removing a link removes the link, never what it points at.
        auto cleanup = qScopeGuard([&] {
            QFile::remove(pipe);
            QFile::remove(out);
        });
        // The pipe is needed both when it is the output and when a link points at it.
        if (kind != "link to device")
            QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        if (kind != "pipe")
            QVERIFY(QFile::link(target, out));
        Request r = request(m_multiPage);
        r.output = out;

        const SignOutcome run = runSigner(argumentLines(r));
        QVERIFY(run.finished);
        QVERIFY2(!run.success, qPrintable(run.output));
        QCOMPARE(run.message.split(QLatin1Char('\n')).last().trimmed(),
                 QStringLiteral("La salida no es un archivo común (es una tubería o un dispositivo): ") +
                     out);
        const QFileInfo after(out);
        // A link is still a link, still to the same target, so the signer neither replaced it nor
        // followed it.
        QCOMPARE(after.isSymLink(), kind != "pipe");
        if (kind != "pipe")
            QCOMPARE(after.symLinkTarget(), target);
        // Neither the pipe nor the device became a regular file.
        QVERIFY(!QFileInfo(target).isFile());
        QCOMPARE(QDir(m_docs).entryList({QStringLiteral("*.part")}, QDir::Hidden | QDir::Files),
                 QStringList());
    }

    // A second signature on a signed document: a field name already taken gets a number; a
    // certification that allows no changes refuses it.
    void signsASignedDocument()
    {
        // Invisible, with the field "Firma", on page 1 of the four-page document.
        Request first = request(m_multiPage);
        first.visible = false;
        first.field = QStringLiteral("Firma");
        first.output = m_docs + QStringLiteral("/una.pdf");
        QVERIFY(runSigner(argumentLines(first)).success);

        // A copy of first, so it asks for "Firma" again, which is taken; the back end answers with
        // "Firma_2".
        Request second = first;
        second.source = first.output;
        second.output = m_docs + QStringLiteral("/dos.pdf");
        second.page = 3;
        const SignOutcome run = runSigner(argumentLines(second));
        QVERIFY2(run.success, qPrintable(run.message));
        QVERIFY(run.output.contains(QStringLiteral("{campo=Firma_2}\r\n")));
        checkSignatures(second.output, {QStringLiteral("Firma"), QStringLiteral("Firma_2")});

        // Certified with no changes allowed, from the unsigned document; the second signature on
        // top of it must be refused.
        Request certified = first;
        certified.certLevel = 1;
        certified.output = m_docs + QStringLiteral("/certificado.pdf");
        QVERIFY(runSigner(argumentLines(certified)).success);
        Request after = second;
        after.source = certified.output;
        after.output = m_docs + QStringLiteral("/tres.pdf");
        const SignOutcome refused = runSigner(argumentLines(after));
        QVERIFY(!refused.success);
        QCOMPARE(refused.message.split(QLatin1Char('\n')).last(),
                 QStringLiteral("El documento está certificado sin permitir cambios; no admite más firmas."));
        // A refused run leaves no output file.
        QVERIFY(!QFile::exists(after.output));
    }

    // The same refusal from the remote-service back end, before anything is sent (nothing
    // listens at the service's address).
    void remoteRefusesLargePicture()
    {
        // The 40000 x 40000 header, which the size check must refuse before any request is sent.
        Request r = request(m_multiPage);
        r.image = m_install->path(QStringLiteral("firmas/enorme.png"));
        setSignatureState(r);
        GEntity = QStringLiteral("Entidad");
        GRun = QStringLiteral("11111111");
        GPurpose = QStringLiteral("Desatendido");
        GSecretKey = QStringLiteral("secreto");
        GApiTokenKey = QStringLiteral("llave");
        // Nothing listens at this address, so a request that was sent would fail with a different
        // message.
        GApiUrl = QStringLiteral("http://127.0.0.1:9/firma");
        QStringList lines;
        BuildFirmaGobArgs(lines);
        QFile::remove(r.output);
        // Passes the remote back end's type, so runSigner starts that back end and not the token
        // or key-store one.
        const SignOutcome run = runSigner(lines, 120000, stFirmaGOB);
        QVERIFY(run.finished);
        QVERIFY(!run.success);
        QCOMPARE(run.message.split(QLatin1Char('\n')).last().trimmed(), kTooLarge.arg("40000 x 40000"));
        QVERIFY(!QFile::exists(r.output));
    }

    // A run killed while it wrote leaves its part file beside the output: the next run for that
    // output removes those of processes that have ended, and no other.
    void removesPartsOfEndedRuns()
    {
        const QString dir = m_docs + QStringLiteral("/partes");
        QVERIFY(QDir().mkpath(dir));
        Request r = request(m_multiPage);
        r.visible = false;
        r.output = dir + QStringLiteral("/firmado ñ.pdf");
        QProcess ended;
        // The shell prints its own process id and then ends, which gives the id of a process no
        // longer running.
        ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        QVERIFY(ended.waitForFinished());
        const QString endedPid = QString::fromLatin1(ended.readAll().trimmed());
        const QString runningPid = QString::number(QCoreApplication::applicationPid());
        // The part file named ".<output name>.<process id>.<hex>.part" for the ended process: the
        // only one the run may remove.
        const QString endedPart = QStringLiteral(".firmado ñ.pdf.%1.17c3a9e0f1.part").arg(endedPid);
        // Kept: a part file of this still-running test process, one of another output, and one
        // without the hex field.
        const QStringList kept = {QStringLiteral(".firmado ñ.pdf.%1.17c3a9e0f1.part").arg(runningPid),
                                  QStringLiteral(".otro.pdf.%1.17c3a9e0f1.part").arg(endedPid),
                                  QStringLiteral(".firmado ñ.pdf.%1.part").arg(endedPid)};
        for (const QString& name : kept + QStringList{endedPart}) {
            QFile part(dir + QLatin1Char('/') + name);
            QVERIFY(part.open(QIODevice::WriteOnly));
            part.write("%PDF-1.7\n");
        }

        const SignOutcome run = runSigner(argumentLines(r));
        QVERIFY2(run.success, qPrintable(run.message));
        // The part files all start with a dot, so the listing must include hidden files.
        QStringList left = QDir(dir).entryList({QStringLiteral(".*.part")}, QDir::Hidden | QDir::Files);
        QStringList expected = kept;
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
        // The run also signed; the back end named the field, as no field was given.
        checkSignatures(r.output, {QStringLiteral("Firma1")});
    }

private:
    // The page rendered as shown (crop box, turned), one pixel a point: the right half of the
    // rectangle is the picture's red, its left half the page's white (the picture is
    // transparent there), and nothing red outside.
    void checkPicture(const Request& r)
    {
        const QString root = m_docs + QStringLiteral("/render");
        // At 72 dpi one pixel is one point, the page turned and cropped as shown, so image
        // coordinates match the rectangle the request gave in shown space.
        const ToolResult render =
            runTool(QStringLiteral("pdftoppm"),
                    {"-png", "-r", "72", "-cropbox", "-singlefile", "-f", QString::number(r.page), "-l",
                     QString::number(r.page), r.output, root});
        QVERIFY2(render.exitCode == 0, qPrintable(render.output));
        const QImage page(root + QStringLiteral(".png"));
        QVERIFY(!page.isNull());
        // Normalizes rectangles drawn in reverse, as in the "turned 270" row.
        const double x0 = qMin(r.llx, r.urx), x1 = qMax(r.llx, r.urx);
        const double y0 = qMin(r.lly, r.ury), y1 = qMax(r.lly, r.ury);
        auto isRed = [&](double fx, double fy) {
            // Image rows run from the top, hence the flip. For the plain page, (0.75, 0.5) samples
            // x 235 and y 195, which is row 792 - 1 - 195 = 596.
            const QColor c =
                page.pixelColor(int(x0 + fx * (x1 - x0)), page.height() - 1 - int(y0 + fy * (y1 - y0)));
            // Red with a margin for smoothing, so only the picture's opaque half counts.
            return c.red() > 200 && c.green() < 60 && c.blue() < 60;
        };
        for (double fy : {0.15, 0.5, 0.85}) {
            QVERIFY2(isRed(0.75, fy), qPrintable(QStringLiteral("no red at 0.75, %1").arg(fy)));
            QVERIFY2(!isRed(0.25, fy), qPrintable(QStringLiteral("red at 0.25, %1").arg(fy)));
            // Just right of the rectangle, and below and above it: the picture must not spill
            // outside.
            QVERIFY(!isRed(1.1, fy));
        }
        QVERIFY(!isRed(0.75, -0.2));
        QVERIFY(!isRed(0.75, 1.2));
    }
};

// Runs under a core application, with no window system needed; QImage still reads the rendered
// PNG.
QTEST_GUILESS_MAIN(TestQuillex)
#include "test_quillex.moc"
