/*
 * Test helpers for signing: they run external tools (openssl, softhsm2-util, pkcs11-tool, qpdf,
 * pdfsig) through runTool, build keys and certificates, write small PDFs and crafted images, read
 * a PDF's objects back from qpdf's JSON, and drive a TSigner to its end. makeIdentity's DER files
 * feed SoftHsmToken::create, and its PEM files feed makePfx and later identities as issuer.
 * PdfObjects parses once in its constructor, and checkWidget then queries it by field name and
 * page. runSigner waits in a local event loop, sharing a heap state with the signer's callbacks so
 * that late calls find live memory.
 */
#include "signkit.h"

#include "pdfwriter.h"
#include "signer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace signkit
{

namespace
{

// Fixed paths of the system SoftHSM2 install; unavailableReason checks these before any token is
// created.
const QString kSoftHsmModule = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");
const QString kSoftHsmConf = QStringLiteral("/etc/softhsm/softhsm2.conf");
const QString kTokenDir = QStringLiteral("/var/lib/softhsm/tokens");

// The tools must use the configuration the back end will see.
QProcessEnvironment softHsmEnv()
{
    // The whole environment is kept so PATH still finds the tools; only SOFTHSM2_CONF is set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOFTHSM2_CONF"), kSoftHsmConf);
    return env;
}

// Always two decimals with a dot, whatever the default locale: 595.276 gives "595.28".
QByteArray number(double v)
{
    return QByteArray::number(v, 'f', 2);
}

QByteArray box(const QRectF& r)
{
    return "[" + number(r.x()) + " " + number(r.y()) + " " + number(r.x() + r.width()) + " " +
           number(r.y() + r.height()) + "]";
}

} // namespace

// Both streams are merged into output, and the write channel is closed so a tool reading standard
// input sees its end instead of waiting.
ToolResult runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    ToolResult r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.closeWriteChannel();
    // True only when the tool ended by itself within 60 s; a crash or a timeout gives false.
    r.finished = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// Writes key.pem, cert.pem, key.der and cert.der into dir under fixed names, so each identity
// needs its own folder. Each openssl step runs only if the one before returned 0; the key is
// unencrypted and the DER key is in PKCS#8 form.
bool makeIdentity(const QString& dir, const QString& commonName, Identity& out, const Identity* issuer,
                  const QStringList& extensions)
{
    out.keyPem = dir + QStringLiteral("/key.pem");
    out.certPem = dir + QStringLiteral("/cert.pem");
    out.keyDer = dir + QStringLiteral("/key.der");
    out.certDer = dir + QStringLiteral("/cert.der");
    const QString openssl = QStringLiteral("openssl");
    QStringList req = {"req",       "-x509",
                       "-newkey",   "rsa:2048",
                       "-nodes",    "-keyout",
                       out.keyPem,  "-out",
                       out.certPem, "-days",
                       "30",        "-utf8",
                       "-subj",     QStringLiteral("/CN=%1/O=Plumark").arg(commonName)};
    // With an issuer, the new certificate is signed by the issuer's key instead of by its own.
    if (issuer)
        req << "-CA" << issuer->certPem << "-CAkey" << issuer->keyPem;
    // Each extension is given in openssl's -addext form, one option per entry.
    for (const QString& extension : extensions)
        req << "-addext" << extension;
    return runTool(openssl, req).exitCode == 0 &&
           runTool(openssl,
                   {"pkcs8", "-topk8", "-nocrypt", "-in", out.keyPem, "-outform", "DER", "-out", out.keyDer})
                   .exitCode == 0 &&
           runTool(openssl, {"x509", "-in", out.certPem, "-outform", "DER", "-out", out.certDer}).exitCode ==
               0;
}

bool makePfx(const Identity& id, const QString& path, const QString& password, const QString& friendlyName)
{
    // The password goes through the environment, never on a command line.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // "env:PFX_PASS" makes openssl read the export password from this variable.
    env.insert(QStringLiteral("PFX_PASS"), password);
    return runTool(QStringLiteral("openssl"),
                   {"pkcs12", "-export", "-inkey", id.keyPem, "-in", id.certPem, "-name", friendlyName,
                    "-out", path, "-passout", "env:PFX_PASS"},
                   env)
               .exitCode == 0;
}

// One page entry per PageSpec; /CropBox is written only for a non-null rectangle and /Rotate only
// when it is not 0.
bool writePdf(const QString& path, const QVector<PageSpec>& pages)
{
    QList<QByteArray> entries;
    for (const PageSpec& page : pages) {
        QByteArray entry = "/MediaBox " + box(page.mediaBox);
        if (!page.cropBox.isNull())
            entry += " /CropBox " + box(page.cropBox);
        if (page.rotate != 0)
            entry += " /Rotate " + QByteArray::number(page.rotate);
        entries << entry;
    }
    return WriteFile(path, MakePdfPages(entries));
}

// Left half transparent, right half opaque red; with an odd width, such as 5, columns 2 to 4 are
// red.
bool writeHalfRedPng(const QString& path, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            image.setPixelColor(x, y, QColor(255, 0, 0));
    return image.save(path, "PNG");
}

// Writes a progressive JPEG, then repeats its last scan just before the end-of-image marker until
// the file holds scans start-of-scan markers. It fails when the writer alone produced more scans
// than asked, or no end marker.
bool writeRepeatedScanJpeg(const QString& path, int side, int scans)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(200, 200, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image) || !jpeg.endsWith("\xff\xd9"))
        return false;
    const qsizetype lastScan = jpeg.lastIndexOf("\xff\xda");
    const qsizetype end = jpeg.size() - 2;
    // For example, with 6 scans from the writer and scans = 100, the loop below adds 94 copies.
    if (lastScan < 0 || jpeg.count("\xff\xda") > scans)
        return false;
    // The last scan runs from its marker up to, but not including, the two end-of-image bytes.
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    QByteArray more;
    for (qsizetype n = jpeg.count("\xff\xda"); n < scans; ++n)
        more += scan;
    return WriteFile(path, jpeg.insert(end, more));
}

// Inserts chunks empty pixel-data chunks ahead of the first real one in a 16 by 16 PNG.
bool writeChunkedPng(const QString& path, int chunks)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImage(16, 16, QImage::Format_RGB32).save(&buffer, "PNG"))
        return false;
    // A chunk's 4-byte length comes before its type; below 8 means "IDAT" was missing (indexOf
    // gives -1, so -5) or sits inside the signature.
    const qsizetype data = png.indexOf("IDAT") - 4; // where its first pixel data chunk starts
    if (data < 8)
        return false;
    // Length 0, "IDAT", and the CRC of "IDAT".
    const QByteArray empty = QByteArray::fromHex("0000000049444154"
                                                 "35af061e");
    return WriteFile(path, png.insert(data, empty.repeated(chunks)));
}

// A one-pixel GIF with comments empty comment blocks between its header and its picture.
bool writeCommentedGif(const QString& path, int comments)
{
    // One pixel of 2 colours; its data: the codes "clear", 0 and "end", three bits each.
    const QByteArray head = QByteArray::fromHex("474946383961"
                                                "01000100800000"
                                                "000000ffffff");
    const QByteArray comment = QByteArray::fromHex("21fe00"); // empty
    const QByteArray picture = QByteArray::fromHex("2c00000000010001000002"
                                                   "02440100"
                                                   "3b");
    return WriteFile(path, head + comment.repeated(comments) + picture);
}

// Returns an empty string when a token can be made, otherwise the first failing check's reason.
QString SoftHsmToken::unavailableReason()
{
    if (!QFile::exists(kSoftHsmModule) || !QFile::exists(kSoftHsmConf))
        return QStringLiteral("SoftHSM2 is not installed");
    // Run through sh because command -v is a shell builtin; a missing tool makes the exit status
    // non-zero.
    if (runTool(QStringLiteral("sh"), {"-c", "command -v softhsm2-util && command -v pkcs11-tool"})
            .exitCode != 0)
        return QStringLiteral("softhsm2-util or pkcs11-tool is missing");
    if (!QFileInfo(kTokenDir).isWritable())
        return QStringLiteral("the system's SoftHSM2 token folder is not writable here");
    return QString();
}

bool SoftHsmToken::create(const Identity& id, const QString& pin, const QString& configPath)
{
    // The label joins the pid and 8 random hex digits so tokens in the shared folder do not clash;
    // it is set first so the destructor deletes the token even when a later step fails.
    m_label = QStringLiteral("plumark-%1-%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QProcessEnvironment env = softHsmEnv();
    const ToolResult init =
        runTool(QStringLiteral("softhsm2-util"),
                {"--init-token", "--free", "--label", m_label, "--so-pin", "so-4321", "--pin", pin}, env);
    // The slot number is taken from softhsm2-util's own output.
    const QRegularExpressionMatch slot = QRegularExpression(QStringLiteral("slot (\\d+)")).match(init.output);
    if (init.exitCode != 0 || !slot.hasMatch()) {
        qWarning("softhsm2-util: %s", qPrintable(init.output));
        return false;
    }
    m_slot = slot.captured(1).toULongLong();
    // Key and certificate get the same id and label so they pair as one signer on the token.
    for (const auto& [file, type] : {std::pair{id.keyDer, "privkey"}, std::pair{id.certDer, "cert"}}) {
        const ToolResult w = runTool(QStringLiteral("pkcs11-tool"),
                                     {"--module", kSoftHsmModule, "--token-label", m_label, "--login",
                                      "--pin", pin, "--write-object", file, "--type", QLatin1String(type),
                                      "--id", "01", "--label", "firmante"},
                                     env);
        if (w.exitCode != 0) {
            qWarning("pkcs11-tool: %s", qPrintable(w.output));
            return false;
        }
    }
    // The slot id, not slotListIndex: other tokens may sit in the same folder.
    QFile cfg(configPath);
    if (!cfg.open(QIODevice::WriteOnly))
        return false;
    cfg.write(
        QStringLiteral("name = SoftHSM\nlibrary = %1\nslot = %2\n").arg(kSoftHsmModule).arg(m_slot).toUtf8());
    return true;
}

// Deletes the token only if create set a label; the tool's result is ignored.
SoftHsmToken::~SoftHsmToken()
{
    if (!m_label.isEmpty())
        runTool(QStringLiteral("softhsm2-util"), {"--delete-token", "--token", m_label}, softHsmEnv());
}

// Empty when the file cannot be opened.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// With --json=2, the "qpdf" array's second element maps "obj:N G R" keys and "trailer" to objects;
// both members stay empty when the output holds no JSON.
PdfObjects::PdfObjects(const QString& path)
{
    const ToolResult r =
        runTool(QStringLiteral("qpdf"), {"--json=2", "--json-key=qpdf", "--json-key=pages", path});
    // Warnings (qpdf's "operation succeeded with warnings") come before and after the JSON.
    const qsizetype from = r.output.indexOf(QLatin1Char('{')), to = r.output.lastIndexOf(QLatin1Char('}'));
    // Parses from the first '{' to the last '}', both included.
    const QJsonObject root = QJsonDocument::fromJson(r.output.mid(from, to - from + 1).toUtf8()).object();
    m_objects = root.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    m_pages = root.value(QStringLiteral("pages")).toArray();
}

// A reference string such as "5 0 R" is looked up as "obj:5 0 R"; a stream gives its dictionary,
// and any other value comes back unchanged.
QJsonValue PdfObjects::resolve(const QJsonValue& v) const
{
    const QString s = v.toString();
    if (!s.endsWith(QLatin1String(" R")))
        return v;
    const QJsonObject o = m_objects.value(QStringLiteral("obj:") + s).toObject();
    return o.contains(QStringLiteral("value")) ? o.value(QStringLiteral("value"))
                                               : o.value(QStringLiteral("stream"))[QStringLiteral("dict")];
}

QJsonObject PdfObjects::catalog() const
{
    return dict(m_objects.value(QStringLiteral("trailer"))[QStringLiteral("value")][QStringLiteral("/Root")]);
}

// Returns the first /Sig field whose /T is the name as a "u:" text string, in the object map's key
// order; ref must not be null and gets the key without "obj:", e.g. "12 0 R". ref is untouched
// when nothing matches.
QJsonObject PdfObjects::signatureField(const QString& name, QString* ref) const
{
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        const QJsonObject o = it.value()[QStringLiteral("value")].toObject();
        if (o.value(QStringLiteral("/FT")) == QLatin1String("/Sig") &&
            o.value(QStringLiteral("/T")) == QString(QStringLiteral("u:") + name)) {
            *ref = it.key().mid(4);
            return o;
        }
    }
    return {};
}

// index is zero-based; the result is the page's reference string.
QString PdfObjects::pageRef(int index) const
{
    return m_pages.at(index)[QStringLiteral("object")].toString();
}

// -nocert skips certificate checks; with an NSS folder, every signature's certificate must also be
// trusted. Each name must be followed by a line break, so "Firma" is not matched by "Firma2". As a
// QVERIFY failure only returns from this helper, callers must check QTest::currentTestFailed().
void checkSignatures(const QString& pdf, const QStringList& fields, const QString& nssDir)
{
    const ToolResult r =
        runTool(QStringLiteral("pdfsig"), nssDir.isEmpty() ? QStringList{"-nocert", pdf}
                                                           : QStringList{"-nssdir", "sql:" + nssDir, pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    QCOMPARE(r.output.count(QStringLiteral("Signature Validation: Signature is Valid.")), int(fields.size()));
    if (!nssDir.isEmpty())
        QVERIFY2(r.output.count(QStringLiteral("Certificate Validation: Certificate is Trusted.")) ==
                     int(fields.size()),
                 qPrintable(r.output));
    for (const QString& field : fields)
        QVERIFY2(r.output.contains(QStringLiteral("Signature Field Name: ") + field + QLatin1Char('\n')),
                 qPrintable(r.output));
}

// page is 1-based and rect is llx, lly, urx, ury within 0.01; the widget must point to its page by
// /P, and the page's /Annots, resolved if indirect, must list the field.
void checkWidget(const QString& pdf, const QString& field, int page, const QList<double>& rect)
{
    const PdfObjects objects(pdf);
    QVERIFY(objects.isValid());
    QString fieldRef;
    const QJsonObject widget = objects.signatureField(field, &fieldRef);
    QVERIFY2(!widget.isEmpty(), qPrintable(field));
    const QJsonArray r = widget.value(QStringLiteral("/Rect")).toArray();
    QCOMPARE(r.size(), 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(qAbs(r.at(i).toDouble() - rect.at(i)) < 0.01,
                 qPrintable(QJsonDocument(r).toJson(QJsonDocument::Compact)));
    const QString pageRef = objects.pageRef(page - 1);
    QCOMPARE(widget.value(QStringLiteral("/P")).toString(), pageRef);
    QVERIFY(
        objects.resolve(objects.dict(pageRef).value(QStringLiteral("/Annots"))).toArray().contains(fieldRef));
}

// Copies each field of the request into the matching global.
void setSignatureState(const SignatureRequest& r)
{
    GSourceFile = r.source;
    GOutputFile = r.output;
    GVisibleSignature = r.visible;
    GLlx = r.llx;
    GLly = r.lly;
    GUrx = r.urx;
    GUry = r.ury;
    GSignatureImage = r.image;
    GSignPage = r.page;
    GReason = r.reason;
    GLocation = r.location;
    GFieldName = r.field;
    GCertLevel = r.certLevel;
}

// CR is removed so CR LF and LF output give the same lines; empty lines are dropped.
QStringList outputLines(const QString& output)
{
    QStringList lines = QString(output).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// Starts a TSigner and waits until it reports success or error or timeoutMs passes; finished stays
// false on timeout. The signer is created with new and not deleted here.
SignOutcome runSigner(const QStringList& args, int timeoutMs, TSignType type)
{
    // The worker outlives this call if it times out: its events only touch shared state.
    struct State {
        SignOutcome outcome;
        QEventLoop* loop = nullptr;
    };
    // The callbacks hold this shared state, so a call after return still writes to live memory.
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    auto finish = [state](bool success, const QString& message, const QString& output) {
        state->outcome.finished = true;
        state->outcome.success = success;
        state->outcome.message = message;
        state->outcome.output = output;
        if (state->loop)
            state->loop->quit();
    };
    auto* signer = new TSigner(true, args, type);
    signer->FOnLogger = [state](const QString& chunk) { state->outcome.chunks << chunk; };
    signer->FOnError = [finish](const QString& m, const QString& o) { finish(false, m, o); };
    signer->FOnSuccess = [finish](const QString& m, const QString& o) { finish(true, m, o); };
    signer->FOnPasswordRefused = [state] { state->outcome.passwordRefused = true; };
    QElapsedTimer timer;
    timer.start();
    // The timer is tied to loop, so it cannot fire after loop is gone.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    signer->start();
    // A callback may already have finished the run inside start(); exec would then wait for the
    // whole timeout.
    if (!state->outcome.finished)
        loop.exec();
    // Cleared so a late finish does not quit a destroyed loop.
    state->loop = nullptr;
    state->outcome.elapsedMs = timer.elapsed();
    return state->outcome;
}

} // namespace signkit
