// The SQL layer and the per-operation connection, against real database files.

#include "conexion.h"
#include "installfixture.h"
#include "storetest.h"

#include <QDir>
#include <QtTest>
#include <unistd.h>

namespace
{

// The log name is relative: tests read it both as kLog and as fx.path(kLog), and the two agree
// because each fixture makes its folder the current directory.
const QString kLog = QStringLiteral("ErrConnect.log");

// A connected connection object with one query attached, as an operation uses them.
struct Open {
    // Members are destroyed in reverse order, so the query is freed before the connection whose
    // FConnection it points to; swapping these two declarations would leave the query briefly
    // pointing at a freed connection.
    TDBConexion conexion;
    SqlQuery query;
    explicit Open(const QString& sql)
    {
        // If Connect fails, the query is left without a connection, but the SQL is still added.
        if (conexion.Connect())
            query.setConnection(&conexion.FConnection);
        query.addSql(sql);
    }
};

// The text the dynamic loader gives for a missing file, after the absolute path it tried. Matching
// the full path shows the engine was looked for in the installation's conf folder.
QString expectedLoaderMessage(const QString& path)
{
    return path + QStringLiteral(": cannot open shared object file: No such file or directory");
}

} // namespace

class TestConexion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectsAndEnforcesForeignKeys()
    {
        InstallFixture fx;
        QVERIFY(fx.isValid());
        TDBConexion c;
        // The database path is fixed when the object is built, from the fixture's folder, which is
        // then the current directory.
        QCOMPARE(c.FDatabasePath, fx.path(QStringLiteral("conf/data.db")));
        QVERIFY(!c.FConnected);
        QVERIFY(c.Connect());
        QVERIFY(c.FConnected);
        SqlQuery q;
        q.setConnection(&c.FConnection);
        q.addSql(QStringLiteral("PRAGMA foreign_keys;"));
        q.open();
        // 1 shows the connection turns foreign-key enforcement on, unlike the sqlite3 tool used by
        // Sql.
        QCOMPARE(q.fieldByName(QStringLiteral("foreign_keys")).asInteger(), 1);
        // Opening the query began a transaction; committing ends it before the next statement
        // runs.
        c.FTransaction.commit();

        // The engine refuses a profile whose account does not exist.
        q.clearSql();
        q.addSql(QStringLiteral("INSERT INTO perfiles(cod_usuario) VALUES(42);"));
        // Account 42 does not exist, so the foreign key refuses the row.
        QVERIFY_THROWS_EXCEPTION(SqlError, q.execSql());
        // Statement errors are not connection failures, so nothing is written to the log.
        QVERIFY(!QFile::exists(kLog));
    }

    // The log holds the loader's message, in UTF-8 without a byte-order mark, ended by CR LF.
    void missingLibraryIsLogged()
    {
        // A folder name with a space and accents checks that the path in the log is written as
        // UTF-8.
        InstallFixture fx(QStringLiteral("plumark ñandú"));
        QVERIFY(fx.isValid());
        const QString lib = fx.path(QStringLiteral("conf/libsqlite3.so"));
        QVERIFY(QFile::remove(lib));
        TDBConexion c;
        QVERIFY(!c.Connect());
        QVERIFY(!c.FConnected);
        // Comparing whole bytes rules out a byte-order mark and a bare LF ending.
        QCOMPARE(ReadFile(fx.path(kLog)), expectedLoaderMessage(lib).toUtf8() + "\r\n");
    }

    // Only the last failure is kept; a success leaves the file as it was.
    void logKeepsTheLastFailureOnly()
    {
        InstallFixture fx;
        QVERIFY(fx.isValid());
        const QString lib = fx.path(QStringLiteral("conf/libsqlite3.so"));
        const QString db = fx.path(QStringLiteral("conf/data.db"));
        QVERIFY(QFile::rename(lib, lib + QStringLiteral(".away")));
        // First failure: the library is missing. The second failure, with the library back and the
        // database gone, must replace this one.
        QVERIFY(!TDBConexion().Connect());
        QVERIFY(QFile::rename(lib + QStringLiteral(".away"), lib));
        QVERIFY(QFile::rename(db, db + QStringLiteral(".away")));
        QVERIFY(!TDBConexion().Connect());
        const QByteArray second = ReadFile(kLog);
        QCOMPARE(second, QStringLiteral("unable to open database file: %1\r\n").arg(db).toUtf8());
        QVERIFY(!QFile::exists(db)); // opening never creates an empty database

        QVERIFY(QFile::rename(db + QStringLiteral(".away"), db));
        QVERIFY(TDBConexion().Connect());
        // The successful connect leaves the second failure's bytes untouched.
        QCOMPARE(ReadFile(kLog), second);
    }

    // A library cut short is refused before the loader maps it (it would die of SIGBUS there),
    // and reported like any library that cannot be loaded.
    void truncatedLibraryIsRefused_data()
    {
        // With 0 the file is cut to size()/2, so the end falls inside a segment rather than in the
        // headers.
        QTest::addColumn<qint64>("kept"); // bytes left; 0 for half the file
        QTest::newRow("inside the program headers") << qint64(100);
        QTest::newRow("inside a loaded segment") << qint64(0);
    }
    void truncatedLibraryIsRefused()
    {
        QFETCH(qint64, kept);
        InstallFixture fx;
        QVERIFY(fx.isValid());
        const QString lib = fx.path(QStringLiteral("conf/libsqlite3.so"));
        QFile file(lib);
        // resize truncates the library in place before any connection tries to load it.
        QVERIFY(file.resize(kept ? kept : file.size() / 2));
        QVERIFY(!TDBConexion().Connect());
        QCOMPARE(QString::fromUtf8(ReadFile(kLog)),
                 lib + QStringLiteral(": la biblioteca está incompleta: el archivo termina antes que los "
                                      "segmentos que declara.\r\n"));
    }

    void libraryWithoutTheEngineIsRefused()
    {
        InstallFixture fx;
        QVERIFY(fx.isValid());
        SqlConnection c;
        // libm loads fine but has no sqlite3_open_v2, so the failure comes from the symbol lookup,
        // not from the loader.
        c.setLibraryPath(QStringLiteral("libm.so.6"));
        c.setDatabaseName(fx.path(QStringLiteral("conf/data.db")));
        try {
            c.open();
            QFAIL("opened without the engine");
        } catch (const SqlError& e) {
            QVERIFY2(e.message().contains(QLatin1String("sqlite3_open_v2")), qPrintable(e.message()));
        }
        // A failed open leaves the connection marked as not connected.
        QVERIFY(!c.connected());
    }

    void unwritableLogIsRaised_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        // A directory named ErrConnect.log makes opening the file fail whatever the permissions.
        // The read-only case is skipped for root below, because root can write there anyway.
        QTest::newRow("folder in its place") << false; // fails for root too
        QTest::newRow("read-only folder") << true;
    }
    void unwritableLogIsRaised()
    {
        QFETCH(bool, readOnlyFolder);
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        InstallFixture fx;
        QVERIFY(fx.isValid());
        // Without the library Connect fails and must write the log, which is the step that cannot
        // succeed here.
        QVERIFY(QFile::remove(fx.path(QStringLiteral("conf/libsqlite3.so"))));
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(fx.root(), QFile::ReadOwner | QFile::ExeOwner));
        else
            QVERIFY(QDir().mkdir(kLog));
        TDBConexion c;
        try {
            // When the log cannot be written, Connect throws PlumarkError instead of returning
            // false.
            c.Connect();
            QFAIL("no exception");
        } catch (const PlumarkError& e) {
            QVERIFY2(
                e.message().startsWith(QStringLiteral("No se puede escribir el archivo \"ErrConnect.log\"")),
                qPrintable(e.message()));
        }
    }

    // Both paths are taken from the current directory when the object is created.
    void followsTheCurrentDirectory()
    {
        InstallFixture a(QStringLiteral("a"));
        // Built last, b is the current directory when the first insert runs.
        InstallFixture b(QStringLiteral("b")); // now the current directory
        QVERIFY(a.isValid() && b.isValid());
        const QString aLib = a.path(QStringLiteral("conf/libsqlite3.so"));
        QVERIFY(QFile::rename(aLib, aLib + QStringLiteral(".away")));
        // Each call builds a fresh connection, so it takes its paths from whatever directory is
        // current at that moment.
        const auto insert = [](const QString& name) {
            Open o(QStringLiteral("INSERT INTO usuarios(usuario) VALUES(:U);"));
            o.query.bindText(QStringLiteral("U"), name);
            o.query.execSql();
            o.conexion.FTransaction.commit();
        };
        insert(QStringLiteral("in-b"));

        // b's engine is loaded already; a's folder without one still fails, and logs in a.
        QVERIFY(QDir::setCurrent(a.root()));
        TDBConexion c;
        // The library already loaded from b does not stand in for a's: the path comes from a, and
        // the load is tried again there.
        QCOMPARE(c.FConnection.libraryPath(), aLib);
        QVERIFY(!c.Connect());
        QCOMPARE(ReadFile(a.path(kLog)), expectedLoaderMessage(aLib).toUtf8() + "\r\n");
        // The failure is logged only in the folder that failed.
        QVERIFY(!QFile::exists(b.path(kLog)));

        QVERIFY(QFile::rename(aLib + QStringLiteral(".away"), aLib));
        insert(QStringLiteral("in-a"));
        // Sql reads the current folder's database, so each folder holds only its own row.
        QCOMPARE(Sql(QStringLiteral("SELECT usuario FROM usuarios;")), QStringLiteral("in-a"));
        QVERIFY(QDir::setCurrent(b.root()));
        QCOMPARE(Sql(QStringLiteral("SELECT usuario FROM usuarios;")), QStringLiteral("in-b"));
    }

    // Running a statement begins the transaction; commit keeps, rollback discards.
    void transactions()
    {
        InstallFixture fx;
        QVERIFY(fx.isValid());
        {
            Open o(QStringLiteral("INSERT INTO usuarios(usuario) VALUES('kept');"));
            // With no transaction active, rollback and commit do nothing and raise no error.
            o.conexion.FTransaction.rollback(); // nothing active: nothing happens
            o.conexion.FTransaction.commit();
            QVERIFY(!o.conexion.FTransaction.active());
            o.query.execSql();
            // The transaction starts with the first statement, not with Connect.
            QVERIFY(o.conexion.FTransaction.active());
            o.conexion.FTransaction.commit();
            QVERIFY(!o.conexion.FTransaction.active());
        }
        {
            Open o(QStringLiteral("INSERT INTO usuarios(usuario) VALUES('dropped');"));
            o.query.execSql();
            // The rolled-back row must not appear in the final count.
            o.conexion.FTransaction.rollback();
        }
        {
            // Freed without commit: the engine discards it.
            Open o(QStringLiteral("INSERT INTO usuarios(usuario) VALUES('abandoned');"));
            o.query.execSql();
        }
        // Only the committed row survives; the rolled-back and the abandoned ones are gone.
        QCOMPARE(Sql(QStringLiteral("SELECT usuario FROM usuarios;")), QStringLiteral("kept"));
    }

    // A commit refused by the engine is an error and leaves the transaction to roll back.
    void refusedCommit()
    {
        InstallFixture fx;
        QVERIFY(fx.isValid());
        // The tool runs with foreign keys off. The deferred constraint lets the insert succeed,
        // and the violation is found only at commit.
        Sql(QStringLiteral(
            "CREATE TABLE parent(id INTEGER PRIMARY KEY);"
            "CREATE TABLE child(p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"));
        // No parent has id 7.
        Open o(QStringLiteral("INSERT INTO child(p) VALUES(7);"));
        o.query.execSql();
        try {
            o.conexion.FTransaction.commit();
            QFAIL("commit succeeded");
        } catch (const SqlError& e) {
            // The engine's own text is passed through unchanged.
            QCOMPARE(e.message(), QStringLiteral("FOREIGN KEY constraint failed"));
        }
        // The failed commit leaves the transaction active, so it still has to be rolled back.
        o.conexion.FTransaction.rollback();
        QVERIFY(!o.conexion.FTransaction.active());
        QCOMPARE(Sql(QStringLiteral("SELECT count(*) FROM child;")), QStringLiteral("0"));
    }

    void statementMistakes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("message");
        // The second statement is refused as a whole; the DELETE is never run.
        QTest::newRow("second statement") << "SELECT 1; DELETE FROM usuarios;" << QStringList()
                                          << "La consulta contiene más de una sentencia SQL.";
        QTest::newRow("value missing")
            << "SELECT :A, :B;" << QStringList{"A"} << "Falta el valor del parámetro :B";
        // Parameter names match without regard to case, and an unknown one is reported in
        // lowercase, as "c".
        QTest::newRow("unknown name")
            << "SELECT :A;" << QStringList{"A", "C"} << "Parámetro no encontrado: \"c\"";
        QTest::newRow("engine") << "SELECT nocolumn FROM usuarios;" << QStringList()
                                << "no such column: nocolumn";
    }
    void statementMistakes()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, params);
        QFETCH(QString, message);
        InstallFixture fx;
        QVERIFY(fx.isValid());
        Open o(sql);
        for (const QString& p : params)
            o.query.bindText(p, QStringLiteral("x"));
        try {
            o.query.open();
            QFAIL("no error");
        } catch (const SqlError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Parameters by name in any case; fields by name, as text or integer.
    void valuesAndFields()
    {
        InstallFixture fx;
        QVERIFY(fx.isValid());
        // Bound as a parameter, the quotes, the semicolon and the comment marker come back
        // unchanged, never spliced into the SQL.
        const QString tricky = QStringLiteral("o'brien\"; DROP TABLE usuarios; -- ñ=1");
        Open o(QStringLiteral("SELECT :txt AS Texto, :num AS num, NULL AS nada, '12x' AS bad, 2.5 AS real;"));
        // The names are bound in a different case from the SQL's :txt and :num.
        o.query.bindText(QStringLiteral("TXT"), tricky);
        o.query.bindInteger(QStringLiteral("Num"), -7);
        o.query.open();
        QCOMPARE(o.query.rowCount(), 1);
        // Field names also match without regard to case: "texto" finds the alias Texto.
        QCOMPARE(o.query.fieldByName(QStringLiteral("texto")).asString(), tricky);
        QCOMPARE(o.query.fieldByName(QStringLiteral("NUM")).asInteger(), -7);
        QCOMPARE(o.query.fieldByName(QStringLiteral("num")).asString(), QStringLiteral("-7"));
        // NULL reads as an empty string or 0, not as an error.
        QCOMPARE(o.query.fieldByName(QStringLiteral("nada")).asString(), QString());
        QCOMPARE(o.query.fieldByName(QStringLiteral("nada")).asInteger(), 0);
        QCOMPARE(o.query.fieldByName(QStringLiteral("real")).asString(), QStringLiteral("2.5"));
        // '12x' is refused rather than read as 12.
        QVERIFY_THROWS_EXCEPTION(ConvertError, o.query.fieldByName(QStringLiteral("bad")).asInteger());
        QVERIFY_THROWS_EXCEPTION(SqlError, o.query.fieldByName(QStringLiteral("missing")));
        // Past the single row, eof is true and reading any field throws.
        o.query.next();
        QVERIFY(o.query.eof());
        QVERIFY_THROWS_EXCEPTION(SqlError, o.query.fieldByName(QStringLiteral("num")));
    }
};

// Runs the tests under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestConexion)
#include "test_conexion.moc"
