// The back ends' own Java runtime: a signing takes its classes from the runtime's archives, and an
// archive that no longer matches a jar (touched afterwards, or another back end's) is skipped
// without changing what the back end prints or signs, until the next layout makes it again. A
// back end that crashes leaves no secret behind, and none takes more memory than the runtime's
// bound.
#include "installfixture.h"
#include "signkit.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>
#include <sys/resource.h>

using namespace signkit;

namespace
{

const QString kPassword = QStringLiteral("clave-ñ");

// One run of an installed back end, started as the worker starts it (working directory, bare
// environment, options) plus a class-loading log.
struct DirectRun {
    int exitCode = -1;
    bool crashed = false; // ended by a signal
    QByteArray output;    // standard output and error
    QString classLog;     // one line per class: "<name> source: <where>"

    // Where the class came from, as the log says it ("shared objects file", "file:/...").
    QString source(const QString& className) const
    {
        const QString key = QLatin1Char(' ') + className + QStringLiteral(" source: ");
        const int at = classLog.indexOf(key);
        if (at < 0)
            return QString();
        const int from = at + key.size();
        return classLog.mid(from, classLog.indexOf(QLatin1Char('\n'), from) - from);
    }
};

DirectRun runInstalled(const QString& root, const QString& jar, const QStringList& args,
                       const QStringList& runtimeOptions = {})
{
    QTemporaryDir logDir;
    const QString log = logDir.path() + QStringLiteral("/classes.log");
    QProcess p;
    QProcessEnvironment env;
    env.insert(QStringLiteral("SYSTEMROOT"), QStringLiteral("C:\\Windows\\"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root + QStringLiteral("/bin/plumark/runtime/"));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(root + QStringLiteral("/bin/plumark/runtime/bin/java"),
            QStringList{QStringLiteral("-Xlog:class+load:file=") + log,
                        QStringLiteral("-Dfile.encoding=UTF-8")} +
                runtimeOptions + QStringList{QStringLiteral("-jar"), root + QStringLiteral("/bin/plumark/") + jar} +
                args);
    p.closeWriteChannel();
    DirectRun run;
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitCode();
    run.crashed = p.exitStatus() == QProcess::CrashExit;
    run.output = p.readAll();
    QFile f(log);
    if (f.open(QIODevice::ReadOnly))
        run.classLog = QString::fromUtf8(f.readAll());
    return run;
}

qint64 modified(const QString& path)
{
    return QFileInfo(path).lastModified().toMSecsSinceEpoch();
}

// Files under dir, links not followed, changed since then: those whose content holds text, and
// those named as core dumps are.
struct Leftovers {
    QStringList holding, cores;
};
void collectLeftovers(const QString& dir, const QByteArray& text, const QDateTime& since, Leftovers& found)
{
    static const QRegularExpression coreName(QStringLiteral("^core(\\.[0-9]+)?$"));
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || info.lastModified() < since)
            continue;
        if (coreName.match(info.fileName()).hasMatch())
            found.cores << info.filePath();
        QFile f(info.filePath());
        if (info.size() < (64 << 20) && f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            found.holding << info.filePath();
    }
}

// The back-end lines of an invisible token signing, with the quotes the argument builder puts
// around the method and the configuration when quoted (the worker takes them off).
QStringList tokenLines(const QString& pdf, const QString& output, const QString& config, const QString& pin,
                       bool quoted)
{
    const QString q = quoted ? QStringLiteral("\"") : QString();
    return {QStringLiteral("--input=") + pdf,
            QStringLiteral("--output=") + output,
            QStringLiteral("--method=") + q + QStringLiteral("token") + q,
            QStringLiteral("--pkcs11Conf=") + q + config + q,
            QStringLiteral("--password=") + pin,
            QStringLiteral("--visible=false"),
            QStringLiteral("--signPage=1")};
}

// A SunPKCS11 configuration naming that module.
bool writeTokenConfig(const QString& path, const QString& name, const QString& module)
{
    QFile cfg(path);
    return cfg.open(QIODevice::WriteOnly)
        && cfg.write(QStringLiteral("name = %1\nlibrary = %2\n").arg(name, module).toUtf8()) > 0;
}

} // namespace

class TestRuntime : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_pdf, m_pfx;

    // The back-end arguments of an invisible signing of the test PDF into output.
    QStringList signArgs(const QString& output) const
    {
        return {QStringLiteral("--input=") + m_pdf,
                QStringLiteral("--output=") + output,
                QStringLiteral("--method=pfx"),
                QStringLiteral("--pfxPath=") + m_pfx,
                QStringLiteral("--password=") + kPassword,
                QStringLiteral("--visible=false"),
                QStringLiteral("--signPage=1")};
    }

    static QByteArray blocks(const QString& output)
    {
        return QStringLiteral("{estado=OK}\n{salida=%1}\n{firmante=Runtime}\n{campo=Firma1}\n{pagina=1}\n")
            .arg(output)
            .toUtf8();
    }

    void checkSigned(const DirectRun& run, const QString& output)
    {
        QVERIFY2(run.exitCode == 0, run.output.constData());
        QCOMPARE(run.output, blocks(output));
        const ToolResult check = runTool(QStringLiteral("pdfsig"), {"-nocert", output});
        QVERIFY2(check.output.contains(QStringLiteral("Signature Validation: Signature is Valid.")),
                 qPrintable(check.output));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        Identity id;
        QVERIFY(makeIdentity(m_tmp.path(), QStringLiteral("Runtime"), id));
        m_pfx = m_tmp.path() + QStringLiteral("/firmante.p12");
        QVERIFY(makePfx(id, m_pfx, kPassword));
        m_pdf = m_tmp.path() + QStringLiteral("/documento.pdf");
        QVERIFY(writePdf(m_pdf, {{QRectF(0, 0, 612, 792), {}, 0}}));
    }

    // The build's installation, as the tests' folders link it: the back end's, PDFBox's and
    // the JDK's classes all come from the archives.
    void archiveInUse()
    {
        InstallFixture install(QStringLiteral("instalación"));
        QVERIFY(install.isValid());
        const QString output = m_tmp.path() + QStringLiteral("/archivado.pdf");
        const DirectRun run = runInstalled(install.root(), QStringLiteral("quillex.jar"), signArgs(output));
        checkSigned(run, output);
        for (const char* cls : {"quillex.Main", "org.apache.pdfbox.pdmodel.PDDocument",
                                "org.bouncycastle.cms.CMSSignedDataGenerator"})
            QVERIFY2(run.source(QLatin1String(cls)) == QLatin1String("shared objects file (top)"),
                     qPrintable(QLatin1String(cls) + QStringLiteral(": ") + run.source(QLatin1String(cls))));
        QCOMPARE(run.source(QStringLiteral("java.lang.Object")), QStringLiteral("shared objects file"));
        QCOMPARE(run.source(QStringLiteral("java.security.KeyStore")), QStringLiteral("shared objects file"));
    }

    // A folder of its own (its name needs escaping in a URL), with a second back end added (a
    // stand-in that reports what it got) and a library of its own: a touched jar leaves the
    // application archive unused and the signing as it was; the other back end runs on the JDK's
    // archive, printing only its own output; the next layout archives the touched jar again.
    void staleArchiveAndSecondBackEnd()
    {
#ifndef ARGS_ECHO_JAR
        QSKIP("no Java compiler at build time");
#else
        const QString dir = m_tmp.path() + QStringLiteral("/carpeta ñ");
        const QString plumark = dir + QStringLiteral("/bin/plumark/");
        const QString second = m_tmp.path() + QStringLiteral("/otro.jar");
        const QString extraLib = QStringLiteral("/usr/share/java/commons-logging-api.jar");
        QVERIFY(QFile::copy(QStringLiteral(ARGS_ECHO_JAR), second));
        const QString backends = m_tmp.path() + QStringLiteral("/backends.cmake");
        QFile file(backends);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("include(\"%1\")\nlist(APPEND JARS \"%2\")\nlist(APPEND LIBS \"%3\")\n")
                       .arg(QStringLiteral(PLUMARK_BACKENDS_FILE), second, extraLib)
                       .toUtf8());
        file.close();
        QVERIFY(RunLayout(dir, {QStringLiteral("-DBACKENDS=") + backends}));
        QCOMPARE(QFileInfo(plumark + QStringLiteral("lib/commons-logging-api.jar")).symLinkTarget(),
                 extraLib);
        const QString appArchive = plumark + QStringLiteral("runtime/lib/server/app.jsa");
        QVERIFY(QFile::exists(appArchive));
        const qint64 archived = modified(appArchive);

        const QString jar = plumark + QStringLiteral("quillex.jar");
        QFile touched(jar);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(
            touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        touched.close();
        const QString output = m_tmp.path() + QStringLiteral("/vencido.pdf");
        const DirectRun stale = runInstalled(dir, QStringLiteral("quillex.jar"), signArgs(output));
        checkSigned(stale, output);
        QVERIFY2(stale.source(QStringLiteral("quillex.Main")).startsWith(QLatin1String("file:")),
                 qPrintable(stale.source(QStringLiteral("quillex.Main"))));
        QCOMPARE(stale.source(QStringLiteral("java.lang.Object")), QStringLiteral("shared objects file"));

        const DirectRun other = runInstalled(dir, QStringLiteral("otro.jar"), {QStringLiteral("--x=1")});
        QCOMPARE(other.exitCode, 0);
        QCOMPARE(QString::fromUtf8(other.output), QStringLiteral("{\"resultado\":\"sí, ñandú\"}"));
        QVERIFY(other.source(QStringLiteral("ArgsEcho")).startsWith(QLatin1String("file:")));
        QCOMPARE(other.source(QStringLiteral("java.lang.Object")), QStringLiteral("shared objects file"));

        QVERIFY(RunLayout(dir, {QStringLiteral("-DBACKENDS=") + backends}));
        QVERIFY(modified(appArchive) > archived);
        // The archives name the jars from the runtime's folder: they hold wherever the folder goes.
        const QString moved = m_tmp.path() + QStringLiteral("/otra carpeta");
        QVERIFY(QDir().rename(dir, moved));
        const QString again = m_tmp.path() + QStringLiteral("/de nuevo.pdf");
        const DirectRun fresh = runInstalled(moved, QStringLiteral("quillex.jar"), signArgs(again));
        checkSigned(fresh, again);
        QCOMPARE(fresh.source(QStringLiteral("quillex.Main")), QStringLiteral("shared objects file (top)"));
#endif
    }

    // A token's library that ends the process with status 0 while the token is opened: the run
    // fails, saying the back end ended without signing, with nothing at the output.
    void libraryThatExitsIsNoSuccess()
    {
        InstallFixture install(QStringLiteral("instalación"));
        QVERIFY(install.isValid());
        const QString config = install.path(QStringLiteral("conf/sale.cfg"));
        QVERIFY(writeTokenConfig(config, QStringLiteral("Sale"), QStringLiteral(EXIT_MODULE)));
        const QString output = install.path(QStringLiteral("firmado.pdf"));
        const SignOutcome run = runSigner(tokenLines(m_pdf, output, config, QStringLiteral("1234"), true));
        QVERIFY(run.finished);
        QVERIFY(!run.success);
        QCOMPARE(run.message, QStringLiteral("El programa de firma terminó sin firmar el documento."));
        QVERIFY(!QFile::exists(output));
    }

    void crashLeavesNoSecret_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("throughWorker");
        // The runtime catches the fault: its own options must keep the report and the core away.
        QTest::newRow("fault, through the worker") << QStringLiteral(CRASH_MODULE_SEGV) << true;
        QTest::newRow("fault, the runtime alone") << QStringLiteral(CRASH_MODULE_SEGV) << false;
        // Nothing in the runtime sees an abort: the worker must keep the core away.
        QTest::newRow("abort, through the worker") << QStringLiteral(CRASH_MODULE_ABRT) << true;
    }

    // A token whose PKCS#11 module crashes while the token is opened: the run fails as any other
    // that ends abnormally, and no file anywhere the back end could write holds the PIN, nor is
    // there a core dump (the soft limit raised as far as allowed, so that only the runtime's
    // options and the worker keep one away).
    void crashLeavesNoSecret()
    {
        QFETCH(QString, module);
        QFETCH(bool, throughWorker);
        InstallFixture install(QStringLiteral("instalación"));
        QVERIFY(install.isValid());
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QByteArray previousTemp = qgetenv("TEMP");
        qputenv("TEMP", temp.path().toUtf8());
        rlimit core{};
        QVERIFY(getrlimit(RLIMIT_CORE, &core) == 0);
        const rlimit previousCore = core;
        core.rlim_cur = core.rlim_max;
        QVERIFY(setrlimit(RLIMIT_CORE, &core) == 0);
        auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_CORE, &previousCore);
            qputenv("TEMP", previousTemp);
        });

        const QString pin =
            QStringLiteral("pín-") + QString::number(QRandomGenerator::global()->generate64(), 36);
        const QString config = install.path(QStringLiteral("conf/averiado.cfg"));
        QFile cfg(config);
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(QStringLiteral("name = Averiado\nlibrary = %1\n").arg(module).toUtf8());
        cfg.close();
        const QString output = install.path(QStringLiteral("firmado.pdf"));
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

        if (throughWorker) {
            const SignOutcome run = runSigner(tokenLines(m_pdf, output, config, pin, true));
            QVERIFY(run.finished);
            QVERIFY(!run.success);
            QVERIFY(!run.chunks.join(QString()).contains(pin));
        } else {
            const DirectRun run = runInstalled(install.root(), QStringLiteral("quillex.jar"),
                                               tokenLines(m_pdf, output, config, pin, false));
            QVERIFY2(!run.crashed && run.exitCode == 1, run.output.constData());
            QVERIFY(!run.output.contains(pin.toUtf8()));
        }
        QVERIFY(!QFile::exists(output));
        Leftovers found;
        for (const QString& dir : {install.root(), temp.path(), QDir::tempPath(), QDir::homePath()})
            collectLeftovers(dir, pin.toUtf8(), started, found);
        QVERIFY2(found.holding.isEmpty(), qPrintable(found.holding.join(QLatin1Char('\n'))));
        QVERIFY2(found.cores.isEmpty(), qPrintable(found.cores.join(QLatin1Char('\n'))));
    }

    // A token that never answers: the run ends at its time limit with the reason, not when the
    // program gives up waiting (the limit shortened here from its two minutes).
    void hangingTokenEndsAtTheDeadline()
    {
        InstallFixture install(QStringLiteral("instalación"));
        QVERIFY(install.isValid());
        const QString config = install.path(QStringLiteral("conf/colgado.cfg"));
        QVERIFY(writeTokenConfig(config, QStringLiteral("Colgado"), QStringLiteral(HANG_MODULE)));
        const QString output = install.path(QStringLiteral("firmado.pdf"));
        QElapsedTimer clock;
        clock.start();
        const DirectRun run =
            runInstalled(install.root(), QStringLiteral("quillex.jar"),
                         tokenLines(m_pdf, output, config, QStringLiteral("1234"), false),
                         {QStringLiteral("-Dquillex.timeout=3")});
        QVERIFY2(!run.crashed && run.exitCode == 1, run.output.constData());
        QCOMPARE(run.output.trimmed().split('\n').last().trimmed(),
                 QByteArray("La firma no terminó dentro del tiempo límite de 3 s."));
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!QFile::exists(output));
    }

    // However much a back end asks for, the runtime stops it at its heap bound: well under the
    // gigabytes the machine could give it.
    void heapIsBounded()
    {
#ifndef HEAP_GRAB_JAR
        QSKIP("no Java compiler at build time");
#else
        InstallFixture install;
        QVERIFY(install.isValid());
        const QString grab = install.path(QStringLiteral("bin/plumark/heapgrab.jar"));
        QVERIFY(QFile::copy(QStringLiteral(HEAP_GRAB_JAR), grab));
        const DirectRun run = runInstalled(install.root(), QStringLiteral("heapgrab.jar"), {});
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> figures = run.output.trimmed().split(' ');
        QCOMPARE(figures.size(), 2);
        const qint64 heldMiB = figures.at(0).toLongLong(), peakKiB = figures.at(1).toLongLong();
        QVERIFY2(heldMiB >= 512 && heldMiB <= 1024, run.output.constData());
        QVERIFY2(peakKiB > 0 && peakKiB < 1280 * 1024, run.output.constData());
#endif
    }
};

QTEST_GUILESS_MAIN(TestRuntime)
#include "test_runtime.moc"
