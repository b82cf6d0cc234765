#pragma once
// The signing service of our own, for the tests that sign through the remote-service back end:
// a test authority, the service's signing certificate and a TLS certificate for 127.0.0.1 issued
// by it, an NSS database that trusts the authority (for pdfsig), and the service (Java, the JDK's
// HTTP server) started on 127.0.0.1 with the secrets of one account. Ended with the object.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace signkit
{

// What the service expects of a request: the keys, the one-time password of attended signing,
// and the token's entity and RUN.
struct ServiceAccount {
    QString apiTokenKey, secretKey, otp, entity, run;
};

class LoopbackService
{
public:
    // The name on the certificate the service signs with.
    static QString signerName() { return QStringLiteral("Servicio de Firma de Prueba"); }

    LoopbackService() = default;
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    // Makes the certificates and starts the service; false, with a warning, when either fails.
    bool start(const ServiceAccount& account);
    // The plain address of path (a misbehaviour's path picks it); the TLS one listens on tlsPort.
    QString url(const QString& path = QStringLiteral("/firma")) const;
    int tlsPort() const { return m_tlsPort; }
    // A listener that answers any request with a status line quoting it, percent-encoded.
    int statusLineEchoPort() const { return m_rawPort; }
    // The document the service received last.
    QString lastSent() const { return m_dir.path() + QStringLiteral("/sent.pdf"); }
    // The NSS database that trusts the test authority.
    QString nssDir() const { return m_dir.path() + QStringLiteral("/nss"); }

private:
    int readPort(const QByteArray& name);

    QTemporaryDir m_dir; // keys and the NSS database, outside any installation folder
    QProcess m_process;
    int m_port = 0, m_rawPort = 0, m_tlsPort = 0;
};

} // namespace signkit
