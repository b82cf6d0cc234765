/*
 * Builds and runs a local signing service for the remote back-end tests. start makes a test
 * authority in the temporary folder, issues the signing and TLS certificates from it, packs both
 * as PKCS#12, fills two NSS databases, then launches the Java service and reads the three ports it
 * prints on standard output. url builds plain HTTP addresses on the first port. The destructor
 * stops the service.
 */
#include "loopbackservice.h"

#include "signkit.h"

#include <QDir>
#include <QFile>

namespace signkit
{

namespace
{

// Returns false so that a failing step in start can end it with "return warn(...)".
bool warn(const char* what)
{
    qWarning("loopback signing service: %s", what);
    return false;
}

} // namespace

LoopbackService::~LoopbackService()
{
    // Nothing to stop if start never launched the process or it has already exited.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The service ends when its standard input closes.
    m_process.closeWriteChannel();
    // Waits up to 10 s for a clean exit, then kills; the last wait reaps the killed process.
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished();
}

// Steps run in order, because each depends on the last: the authority signs the other two
// certificates, and the .p12 files must exist before the service reads them. The first failure
// returns false and skips the rest.
bool LoopbackService::start(const ServiceAccount& account)
{
    if (!m_dir.isValid())
        return warn("no temporary folder");
    const QString dir = m_dir.path();
    for (const char* sub : {"ca", "firma", "tls", "nss", "nsskey"})
        if (!QDir(dir).mkpath(QLatin1String(sub)))
            return warn("cannot make its folders");
    Identity ca, signer, tls;
    if (!makeIdentity(dir + QStringLiteral("/ca"), QStringLiteral("Autoridad de Prueba"), ca, nullptr,
                      {"basicConstraints=critical,CA:TRUE", "keyUsage=critical,keyCertSign,cRLSign"}) ||
        !makeIdentity(dir + QStringLiteral("/firma"), signerName(), signer, &ca,
                      {"basicConstraints=CA:FALSE", "keyUsage=critical,digitalSignature,nonRepudiation"}) ||
        !makeIdentity(dir + QStringLiteral("/tls"), QStringLiteral("127.0.0.1"), tls, &ca,
                      {"basicConstraints=CA:FALSE", "subjectAltName=IP:127.0.0.1",
                       "keyUsage=critical,digitalSignature,keyEncipherment",
                       "extendedKeyUsage=serverAuth"}) ||
        !makePfx(signer, dir + QStringLiteral("/firma.p12"), QStringLiteral("clave")) ||
        !makePfx(tls, dir + QStringLiteral("/tls.p12"), QStringLiteral("clave")))
        return warn("cannot make its certificates");
    // The "nss" database holds only the authority, trusted as CT,C,C, so pdfsig can check
    // signatures against it.
    if (runTool(QStringLiteral("certutil"), {"-N", "-d", "sql:" + nssDir(), "--empty-password"}).exitCode !=
            0 ||
        runTool(QStringLiteral("certutil"), {"-A", "-d", "sql:" + nssDir(), "-n", "Autoridad de Prueba", "-t",
                                             "CT,C,C", "-i", ca.certPem})
                .exitCode != 0)
        return warn("cannot make the NSS database");
    // The signer's key as poppler's pdfsig signs with it, under the name "firmante"; the key
    // store's password from a file, never on a command line.
    const QString keyDb = dir + QStringLiteral("/nsskey");
    QFile password(dir + QStringLiteral("/pfx-password"));
    // All 5 bytes must be written and flushed before pk12util reads the file by its name.
    if (!password.open(QIODevice::WriteOnly) || password.write("clave") != 5 || !password.flush() ||
        runTool(QStringLiteral("certutil"), {"-N", "-d", "sql:" + keyDb, "--empty-password"}).exitCode != 0 ||
        runTool(QStringLiteral("pk12util"),
                {"-i", dir + QStringLiteral("/firma.p12"), "-d", "sql:" + keyDb, "-w", password.fileName()})
                .exitCode != 0)
        return warn("cannot put the signer's key in an NSS database");

    // Only stderr is forwarded, which keeps stdout free for the port lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(SYSTEM_JAVA),
                    {"-jar", SIGNING_SERVICE_JAR, "--pfx=" + dir + "/firma.p12",
                     "--tlsPfx=" + dir + "/tls.p12", "--pfxPassword=clave",
                     "--apiTokenKey=" + account.apiTokenKey, "--secretKey=" + account.secretKey,
                     "--otp=" + account.otp, "--entity=" + account.entity, "--run=" + account.run,
                     "--nssKeyDir=" + dir + "/nsskey", "--keepSent=" + lastSent()});
    if (!m_process.waitForStarted())
        return warn("java did not start");
    // readPort consumes lines as it reads, so the service must print PORT, then RAWPORT, then
    // TLSPORT.
    m_port = readPort("PORT");
    m_rawPort = readPort("RAWPORT");
    m_tlsPort = readPort("TLSPORT");
    // Any port left at 0, whether unannounced or not a number, fails start.
    return m_port > 0 && m_rawPort > 0 && m_tlsPort > 0 ? true : warn("no ports announced");
}

QString LoopbackService::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

// Reads the service's "NAME port" line.
int LoopbackService::readPort(const QByteArray& name)
{
    // Waits up to 30 s for each new chunk of output and returns 0 when output stops. Lines for
    // other names are dropped.
    while (m_process.canReadLine() || m_process.waitForReadyRead(30000)) {
        const QByteArray line = m_process.readLine().trimmed();
        // The trailing space keeps "PORT" from matching "RAWPORT 40125". For "RAWPORT 40125" it
        // returns 40125.
        if (line.startsWith(name + ' '))
            return line.mid(name.size() + 1).toInt();
    }
    return 0;
}

} // namespace signkit
