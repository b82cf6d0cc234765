// The installation folder that the build lays out: every file where the program looks for it,
// and a database that is created once and never overwritten.
#include "installfixture.h"

#include <QtTest>
#include <sys/stat.h>

namespace
{

QString sqlite(const QString& db, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// The permission bits of a file or folder, as "0600"; "missing" when there is none.
QString mode(const QString& path)
{
    struct stat st = {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("0") + QString::number(st.st_mode & 0777, 8);
}

// Sets the process's umask, which the layout inherits, for the guard's lifetime.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_old(umask(mask)) {}
    ~Umask() { umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void laysOutEverything()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/mi instalación");
        QVERIFY(RunLayout(dir));

        for (const char* sub : {"conf", "keystore", "firmas", "bin/plumark/jwt_tokens"})
            QVERIFY2(QFileInfo(dir + QLatin1Char('/') + QLatin1String(sub)).isDir(), sub);
        for (const char* file : {"conf/data.db", "conf/libsqlite3.so", "conf/logback.xml"})
            QVERIFY2(QFileInfo(dir + QLatin1Char('/') + QLatin1String(file)).isFile(), file);
        for (const char* tool : {"bin/plumark/runtime/bin/java", "bin/poppler/Library/bin/pdfinfo",
                                 "bin/poppler/Library/bin/pdftoppm"})
            QVERIFY2(QFileInfo(dir + QLatin1Char('/') + QLatin1String(tool)).isExecutable(), tool);

        const QString db = dir + QStringLiteral("/conf/data.db");
        QCOMPARE(
            sqlite(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;")),
            QStringLiteral("perfiles\nusuarios"));

        // The back ends' runtime is a copy of our own, with its class-data archive.
        const QFileInfo java(dir + QStringLiteral("/bin/plumark/runtime/bin/java"));
        QVERIFY(!java.isSymLink());
        const QFileInfo archive(dir + QStringLiteral("/bin/plumark/runtime/lib/server/classes.jsa"));
        QVERIFY(archive.isFile());

        // A second layout keeps the users' data, and the archive while nothing it comes from changed.
        QCOMPARE(sqlite(db, QStringLiteral("INSERT INTO usuarios(usuario) VALUES('ana');")), QString());
        QVERIFY(RunLayout(dir));
        QCOMPARE(sqlite(db, QStringLiteral("SELECT usuario FROM usuarios;")), QStringLiteral("ana"));
        QCOMPARE(QFileInfo(archive.filePath()).lastModified(), archive.lastModified());
    }

    // The accounts, and the key stores and configurations copied in, are private to the user who
    // owns the installation, whatever the umask; a layout brings an existing folder to these
    // modes, and leaves the rest readable.
    void privateModes()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/plumark");
        const auto modes = [&dir](std::initializer_list<const char*> paths) {
            QStringList found;
            for (const char* p : paths)
                found << QLatin1String(p) + QLatin1Char(' ') +
                             mode(dir + QLatin1Char('/') + QLatin1String(p));
            return found.join(QLatin1String(", "));
        };
        const QString expected = QStringLiteral("conf 0700, conf/data.db 0600, keystore 0700");
        {
            Umask open(0);
            QVERIFY(RunLayout(dir));
        }
        QCOMPARE(modes({"conf", "conf/data.db", "keystore"}), expected);
        QCOMPARE(modes({"firmas", "bin"}), QStringLiteral("firmas 0777, bin 0777"));

        // An installation laid out before, with files the user copied in.
        for (const char* file : {"keystore/firma.pfx", "conf/token.cfg", "conf/token.conf"}) {
            QFile f(dir + QLatin1Char('/') + QLatin1String(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        for (const char* path : {"conf", "keystore"})
            QVERIFY(QFile::setPermissions(dir + QLatin1Char('/') + QLatin1String(path),
                                          QFileDevice::Permissions(0x7755)));
        for (const char* path : {"conf/data.db", "keystore/firma.pfx", "conf/token.cfg", "conf/token.conf"})
            QVERIFY(QFile::setPermissions(dir + QLatin1Char('/') + QLatin1String(path),
                                          QFileDevice::Permissions(0x6644)));
        QVERIFY(RunLayout(dir));
        QCOMPARE(modes({"conf", "conf/data.db", "keystore"}), expected);
        QCOMPARE(modes({"keystore/firma.pfx", "conf/token.cfg", "conf/token.conf"}),
                 QStringLiteral("keystore/firma.pfx 0600, conf/token.cfg 0600, conf/token.conf 0600"));
        QCOMPARE(modes({"conf/logback.xml"}), QStringLiteral("conf/logback.xml 0644"));
    }

    void schemaRules()
    {
        QTemporaryDir tmp;
        const QString db = tmp.path() + QStringLiteral("/data.db");
        QFile schema(QStringLiteral(PLUMARK_SOURCE_DIR "/resources/schema.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QCOMPARE(sqlite(db, QString::fromUtf8(schema.readAll())), QString());

        // Keys are assigned on insert; user names are unique and compare without letter case.
        QCOMPARE(
            sqlite(db, QStringLiteral("INSERT INTO usuarios(usuario) VALUES('Ana') RETURNING cod_usuario;")),
            QStringLiteral("1"));
        QVERIFY(
            sqlite(db, QStringLiteral("INSERT INTO usuarios(usuario) VALUES('ANA');")).contains("UNIQUE"));
        QCOMPARE(sqlite(db, QStringLiteral("SELECT usuario FROM usuarios WHERE usuario='ana';")),
                 QStringLiteral("Ana"));

        // A profile must belong to an account once foreign keys are on.
        QVERIFY(sqlite(db, QStringLiteral(
                               "PRAGMA foreign_keys=on; INSERT INTO perfiles(cod_usuario) VALUES(99);"))
                    .contains("FOREIGN KEY"));
        QCOMPARE(
            sqlite(db, QStringLiteral("PRAGMA foreign_keys=on; INSERT INTO perfiles(cod_usuario, visible) "
                                      "VALUES(1, 1) RETURNING cod_perfil;")),
            QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestLayout)
#include "test_layout.moc"
