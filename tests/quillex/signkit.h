#pragma once
// What the signing tests and the signing benchmark share: signer keys and certificates made with
// openssl, a SoftHSM2 token, small PDFs and pictures written on the spot, one synchronous run of
// the signing worker, and checks of a signed PDF with tools other than the signer's.

#include "globalvars.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

namespace signkit
{

struct ToolResult {
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error, merged
};

// Runs a program to its end (60 s at most).
ToolResult runTool(const QString& program, const QStringList& args,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// An RSA key and certificate, in PEM and DER, in dir: self-signed, or issued by issuer. Each
// extension is an openssl "-addext" value ("keyUsage=critical,digitalSignature").
struct Identity {
    QString keyPem, certPem, keyDer, certDer;
};
bool makeIdentity(const QString& dir, const QString& commonName, Identity& out,
                  const Identity* issuer = nullptr, const QStringList& extensions = {});
// A PKCS#12 key store holding the identity under a friendly name.
bool makePfx(const Identity& id, const QString& path, const QString& password,
             const QString& friendlyName = QStringLiteral("firmante"));

// One page: its media box, an optional crop box, its /Rotate.
struct PageSpec {
    QRectF mediaBox; // x, y of the lower left corner; width, height
    QRectF cropBox;  // null: none
    int rotate = 0;
};
bool writePdf(const QString& path, const QVector<PageSpec>& pages);

// A PNG of w x h: its left half transparent, its right half opaque red.
bool writeHalfRedPng(const QString& path, int w, int h);

// Pictures small on disk that cost a decoder far more than their pixels: a progressive JPEG of
// side x side, one grey, whose last scan comes scans times in all (a decoder that renders every
// scan does the whole picture again each time); a PNG whose pixel data follows chunks empty
// chunks; a GIF of one pixel after that many empty comments.
bool writeRepeatedScanJpeg(const QString& path, int side, int scans);
bool writeChunkedPng(const QString& path, int chunks);
bool writeCommentedGif(const QString& path, int comments);

// A SoftHSM2 token under a label of its own, holding one identity; deleted with the object. The
// back end sees only the system's SoftHSM2 configuration, so the token is made there.
class SoftHsmToken
{
public:
    SoftHsmToken() = default;
    ~SoftHsmToken();
    SoftHsmToken(const SoftHsmToken&) = delete;
    SoftHsmToken& operator=(const SoftHsmToken&) = delete;

    // Empty when a token can be made here; otherwise why not.
    static QString unavailableReason();
    // Makes the token and writes a SunPKCS11 configuration naming its slot at configPath.
    bool create(const Identity& id, const QString& pin, const QString& configPath);
    QString label() const { return m_label; }
    qulonglong slot() const { return m_slot; }

private:
    QString m_label;
    qulonglong m_slot = 0;
};

// The objects of a PDF as qpdf reads them, the last revision of each.
class PdfObjects
{
public:
    explicit PdfObjects(const QString& path);
    bool isValid() const { return !m_objects.isEmpty(); }

    // A reference ("12 0 R") becomes what it points at; anything else stays.
    QJsonValue resolve(const QJsonValue& v) const;
    QJsonObject dict(const QJsonValue& v) const { return resolve(v).toObject(); }
    QJsonObject catalog() const;
    // The signature field of that name, and its reference.
    QJsonObject signatureField(const QString& name, QString* ref) const;
    QString pageRef(int index) const;

private:
    QJsonObject m_objects;
    QJsonArray m_pages;
};

// pdfsig's verdict: exactly these signature fields, each valid. With an NSS database, each
// signer's certificate must also be trusted by it.
void checkSignatures(const QString& pdf, const QStringList& fields, const QString& nssDir = QString());

// The signature field's widget: its /Rect (to 0.01) in the page's own space, and on page (from 1)
// both ways, the widget naming the page and the page listing the widget.
void checkWidget(const QString& pdf, const QString& field, int page, const QList<double>& rect);

// SHA-256 of a file's content; empty when it cannot be read.
QByteArray fileHash(const QString& path);

// What a signing request sets in the shared state whichever the back end: the files, the
// signature's place and picture, its reason, location, field and level.
struct SignatureRequest {
    QString source, output, image;
    bool visible = true;
    int llx = 100, lly = 150, urx = 280, ury = 240;
    int page = 1;
    QString reason, location, field;
    int certLevel = 0;
    QStringList extraLines; // added after the built lines
};
void setSignatureState(const SignatureRequest& r);

// A back end's output as lines: the worker breaks the line between the pieces it reads, the back
// end within them, so where "\r\n" and "\n" fall depends on how the reads fell.
QStringList outputLines(const QString& output);

// One run of the signing worker with these argument lines, waited for on an event loop.
struct SignOutcome {
    bool finished = false; // a final event came
    bool success = false;
    bool passwordRefused = false; // the worker said so before the failure
    QString message, output;
    QStringList chunks;
    qint64 elapsedMs = 0;
};
SignOutcome runSigner(const QStringList& args, int timeoutMs = 120000, TSignType type = stToken);

} // namespace signkit
