// The installation folder that the build lays out: every file where the program looks for it,
// and a database that is created once and never overwritten.
#include "installfixture.h"

#include <QtTest>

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
