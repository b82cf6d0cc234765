// The data-access object: accounts and profiles against a real database file.

#include "conexion.h"
#include "config_db.h"
#include "installfixture.h"
#include "namevalue.h"
#include "storetest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

// One operation of the object; the message it leaves, wherever it leaves it, goes to the text.
using Op = std::function<bool(TConfigDB&, QString&)>;
// Registering Op as a metatype lets it serve as a QTest data column, both in addColumn<Op> and in
// QFETCH(Op, ...).
Q_DECLARE_METATYPE(Op)

namespace
{

// The message every operation reports when no connection can be made, whether the database file is
// missing or the error log cannot be written.
const QString kConnectError = QStringLiteral("Error conectando a la base datos.");
// The prefix of a statement error from the writing operations (CreateUser and the profile writes),
// which puts a line break before the engine's text.
const QString kLong = QStringLiteral("Ha ocurrido un error: \r\n");
// The prefix of a statement error from the lookups (GetPasswordHash, ChangePassword, GetUserId,
// ProfileExists, LoadProfile, KeepOneProfilePerAccount), which has no line break.
const QString kShort = QStringLiteral("Ha ocurrido un error: ");
// Equal to the clave that account("ana") stores, so profile calls that pass this hash match the
// account "ana".
const QString kAnaHash = QStringLiteral("hash-of-ana");

// Builds an account as name=value lines; only usuario and clave depend on the user, and clave is
// "hash-of-" plus the name exactly as given.
QStringList account(const QString& user)
{
    return {QStringLiteral("rut=12345678"), QStringLiteral("dv=K"), QStringLiteral("nombres=Ana Pérez"),
            QStringLiteral("usuario=") + user, QStringLiteral("clave=hash-of-") + user};
}

// Each call uses its own object and returns the new cod_usuario, or -1 when the insert is refused;
// callers test for a value above 0.
int addUser(const QString& user)
{
    TConfigDB db;
    db.SetValues(account(user));
    return db.CreateUser() ? db.FCodUsuario : -1;
}

// For the account "ana".
bool createProfile(const QStringList& values)
{
    // Passes kAnaHash, so the values should name the cod_usuario that addUser gave "ana".
    TConfigDB db;
    db.SetValues(values);
    return db.CreateProfile(kAnaHash);
}

// The count comes back as text because Sql returns text, so callers compare it with strings such
// as "2".
QString count(const QString& table)
{
    return Sql(QStringLiteral("SELECT count(*) FROM %1;").arg(table));
}

} // namespace

// QtTest calls init before each test function, and before each data row, and calls cleanup after
// it, so every case starts on a freshly installed database.
class TestConfigDB : public QObject
{
    Q_OBJECT
private:
    // Owned here: it is created in init and deleted in cleanup.
    InstallFixture* fx = nullptr;

private Q_SLOTS:
    void init()
    {
        fx = new InstallFixture;
        // A failed QVERIFY in init skips the test function, so no case runs without an
        // installation.
        QVERIFY(fx->isValid());
    }
    void cleanup()
    {
        delete fx;
        fx = nullptr;
    }

    void createUser()
    {
        TConfigDB db;
        // A new object holds no account id until an insert sets one.
        QCOMPARE(db.FCodUsuario, 0);
        db.SetValues(account(QStringLiteral("ana")));
        QVERIFY(db.CreateUser());
        QCOMPARE(db.FMessage, QStringLiteral("Usuario: ana, creado correctamente."));
        // Sql returns a row's columns joined by '|' and its rows joined by line breaks;
        // FCodUsuario must equal the key of the single row stored.
        QCOMPARE(QString::number(db.FCodUsuario), Sql(QStringLiteral("SELECT cod_usuario FROM usuarios;")));
        QCOMPARE(Sql(QStringLiteral("SELECT rut, dv, nombres, usuario, clave FROM usuarios;")),
                 QStringLiteral("12345678|K|Ana Pérez|ana|hash-of-ana"));
        const int first = db.FCodUsuario;

        // Missing names bind empty text.
        db.SetValues({QStringLiteral("clave=h")});
        // Only clave is given here. Because SQLite's || yields NULL when any operand is NULL, the
        // "[]" result below shows that nombres and usuario are empty text, not NULL.
        QVERIFY(db.CreateUser());
        QCOMPARE(db.FMessage, QStringLiteral("Usuario: , creado correctamente."));
        QVERIFY(db.FCodUsuario != first);
        QCOMPARE(
            Sql(QStringLiteral("SELECT '[' || nombres || usuario || ']' FROM usuarios WHERE cod_usuario=%1;")
                    .arg(db.FCodUsuario)),
            QStringLiteral("[]"));
        const int second = db.FCodUsuario;

        // The name is unique whatever its letter case; a refused insert stores nothing.
        db.SetValues(account(QStringLiteral("ANA")));
        // "ANA" collides with the stored "ana". The refused insert leaves FCodUsuario at the
        // previous id and adds no row, so two rows remain.
        QVERIFY(!db.CreateUser());
        QCOMPARE(db.FMessage, kLong + QStringLiteral("UNIQUE constraint failed: usuarios.usuario"));
        QCOMPARE(db.FCodUsuario, second);
        QCOMPARE(count(QStringLiteral("usuarios")), QStringLiteral("2"));
    }

    // The commit is part of the operation: when it is refused, nothing is reported as stored.
    void refusedCommitFailsTheInsert()
    {
        // The new column defaults to 7, which refers to an empty parent table. The insert itself
        // passes; the deferred check fails only at COMMIT, and the test shows the operation treats
        // that as a failure of the whole insert.
        Sql(QStringLiteral("CREATE TABLE parent(id INTEGER PRIMARY KEY);"
                           "ALTER TABLE usuarios ADD COLUMN p INTEGER DEFAULT 7 "
                           "REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED;"));
        TConfigDB db;
        db.SetValues(account(QStringLiteral("ana")));
        QVERIFY(!db.CreateUser());
        QCOMPARE(db.FMessage, kLong + QStringLiteral("FOREIGN KEY constraint failed"));
        // The id is not set from a row that was never committed.
        QCOMPARE(db.FCodUsuario, 0);
        QCOMPARE(count(QStringLiteral("usuarios")), QStringLiteral("0"));
    }

    void lookups()
    {
        // Holds quotes and a second statement. It is stored and found intact only if names are
        // bound as values; the row count of 2 at the end shows the DELETE never ran.
        const QString tricky = QStringLiteral("o'brien\"; DELETE FROM usuarios; --");
        const int ana = addUser(QStringLiteral("ana"));
        const int trickyId = addUser(tricky);
        QVERIFY(ana > 0 && trickyId > 0);

        TConfigDB db;
        // Preset so the test can show that neither lookup writes FMessage, on a miss or on a hit.
        db.FMessage = QStringLiteral("before");
        QString hash = QStringLiteral("stale"), message = QStringLiteral("stale");
        // On a miss the hash is cleared, and the reason goes to the message parameter, not to
        // FMessage.
        QVERIFY(!db.GetPasswordHash(QStringLiteral("nadie"), hash, message));
        QCOMPARE(hash, QString());
        QCOMPARE(message, QStringLiteral("El usuario indicado no existe en la base de datos."));
        // An unknown name gives id 0.
        QCOMPARE(db.GetUserId(QStringLiteral("nadie")), 0);

        // On success the message parameter is cleared.
        QVERIFY(db.GetPasswordHash(tricky, hash, message));
        QCOMPARE(hash, QStringLiteral("hash-of-") + tricky);
        QCOMPARE(message, QString());
        QCOMPARE(db.GetUserId(tricky), trickyId);
        // The schema compares names without regard to letter case.
        QCOMPARE(db.GetUserId(QStringLiteral("ANA")), ana);
        QCOMPARE(db.FMessage, QStringLiteral("before"));
        QCOMPARE(count(QStringLiteral("usuarios")), QStringLiteral("2"));
    }

    // A name is kept in lower case, accented capitals and Ñ included, and found however it is
    // typed; two names that differ in letter case only are one name. Names stored by earlier
    // versions with ASCII capitals are still found.
    void userNamesIgnoreLetterCase_data()
    {
        // An empty "registered" marks a row inserted straight with SQL instead of through
        // CreateUser.
        QTest::addColumn<QString>("registered");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("otherCase");
        QTest::newRow("MUÑOZ") << "MUÑOZ"
                               << "muñoz"
                               << "muñoz";
        QTest::newRow("Ñandú") << "Ñandú"
                               << "ñandú"
                               << "ÑANDÚ";
        QTest::newRow("ÁLVARO") << "ÁLVARO"
                                << "álvaro"
                                << "Álvaro";
        // Written directly with SQL, this row keeps its capitals; CreateUser never sees it.
        QTest::newRow("stored earlier with capitals") << QString() << "JPerez"
                                                      << "jperez";
    }
    void userNamesIgnoreLetterCase()
    {
        QFETCH(QString, registered);
        QFETCH(QString, stored);
        QFETCH(QString, otherCase);
        int id = 0;
        if (registered.isEmpty()) {
            // %1 is used twice, giving usuario JPerez and clave hash-of-JPerez under the fixed id
            // 4.
            Sql(QStringLiteral(
                    "INSERT INTO usuarios(cod_usuario, usuario, clave) VALUES(4, '%1', 'hash-of-%1');")
                    .arg(stored));
            id = 4;
        } else {
            id = addUser(registered);
            QVERIFY(id > 0);
        }
        // For the rows that go through CreateUser, the stored name is the lower-case form,
        // including Ñ and accented capitals.
        QCOMPARE(Sql(QStringLiteral("SELECT usuario FROM usuarios;")), stored);

        TConfigDB db;
        // Each name is looked up three ways: as stored, in the row's other spelling, and in full
        // capitals.
        for (const QString& typed : {stored, otherCase, stored.toUpper()}) {
            QString hash, message;
            QVERIFY2(db.GetPasswordHash(typed, hash, message), qPrintable(typed));
            // account() builds the hash from the name as registered, e.g. "hash-of-MUÑOZ", and not
            // from the lower-cased form that is stored.
            QCOMPARE(hash, QStringLiteral("hash-of-") + (registered.isEmpty() ? stored : registered));
            QCOMPARE(db.GetUserId(typed), id);
        }
        // Registering the other spelling must collide, including "jperez" against the "JPerez"
        // stored with capitals.
        db.SetValues(account(otherCase));
        QVERIFY(!db.CreateUser());
        QCOMPARE(db.FMessage, kLong + QStringLiteral("UNIQUE constraint failed: usuarios.usuario"));
        QCOMPARE(count(QStringLiteral("usuarios")), QStringLiteral("1"));
    }

    void changePassword()
    {
        const int ana = addUser(QStringLiteral("ana"));
        TConfigDB db;
        db.FMessage = QStringLiteral("before");
        QString message;
        // The quote in the new hash must be stored verbatim.
        QVERIFY(db.ChangePassword(ana, QStringLiteral("new'hash"), message));
        QCOMPARE(message, QStringLiteral("Contraseña actualizada correctamente."));
        // An id with no row still reports success; the single clave read back below shows that
        // nothing else was changed.
        QVERIFY(db.ChangePassword(ana + 100, QStringLiteral("other"), message));
        QCOMPARE(message, QStringLiteral("Contraseña actualizada correctamente."));
        QCOMPARE(Sql(QStringLiteral("SELECT clave FROM usuarios;")), QStringLiteral("new'hash"));
        // ChangePassword reports through its parameter and leaves FMessage as it was.
        QCOMPARE(db.FMessage, QStringLiteral("before"));
    }

    // Every operation, with the database unreachable and with a failing statement: the result,
    // and the message where the operation leaves it.
    void failures_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("form"); // the prefix of a statement error

        // Wraps operations that report through FMessage so they fit Op: the message is copied out
        // after the call.
        const auto viaField = [](std::function<bool(TConfigDB&)> f) {
            return Op([f](TConfigDB& db, QString& m) {
                const bool ok = f(db);
                m = db.FMessage;
                return ok;
            });
        };
        QTest::newRow("CreateUser") << viaField([](TConfigDB& db) {
            db.SetValues(account(QStringLiteral("ana")));
            return db.CreateUser();
        }) << kLong;
        QTest::newRow("GetPasswordHash") << Op([](TConfigDB& db, QString& m) {
            QString hash;
            return db.GetPasswordHash(QStringLiteral("ana"), hash, m);
        }) << kShort;
        QTest::newRow("ChangePassword")
            << Op([](TConfigDB& db, QString& m) { return db.ChangePassword(1, QStringLiteral("h"), m); })
            << kShort;
        QTest::newRow("GetUserId") << viaField([](TConfigDB& db) {
            // GetUserId returns an id, and 0 is taken as failure.
            return db.GetUserId(QStringLiteral("ana")) != 0;
        }) << kShort;
        QTest::newRow("CreateProfile") << viaField([](TConfigDB& db) {
            db.SetValues(SampleProfile(1));
            return db.CreateProfile(kAnaHash);
        }) << kLong;
        QTest::newRow("UpdateProfile") << viaField([](TConfigDB& db) {
            db.SetValues(SampleProfile(1));
            return db.UpdateProfile(kAnaHash);
        }) << kLong;
        QTest::newRow("SaveProfile") << viaField([](TConfigDB& db) {
            db.SetValues(SampleProfile(1));
            return db.SaveProfile(kAnaHash);
        }) << kLong;
        QTest::newRow("ProfileExists")
            << viaField([](TConfigDB& db) { return db.ProfileExists(1); }) << kShort;
        QTest::newRow("LoadProfile") << viaField([](TConfigDB& db) {
            QString hash;
            return db.LoadProfile(1, hash);
        }) << kShort;
        QTest::newRow("KeepOneProfilePerAccount")
            << viaField([](TConfigDB& db) { return db.KeepOneProfilePerAccount(); }) << kShort;
    }
    // The three blocks depend on their order. The second deletes the database file, and the third
    // needs the ErrConnect.log that the second's failed connection wrote in the working directory.
    // The file stays missing in the third block, so the connection fails again.
    void failures()
    {
        QFETCH(Op, op);
        QFETCH(QString, form);
        QString message;
        {
            // Missing tables: the engine's message in the operation's form, nothing stored.
            Sql(QStringLiteral("DROP TABLE perfiles; DROP TABLE usuarios;"));
            TConfigDB db;
            QVERIFY(!op(db, message));
            QVERIFY2(message.startsWith(form + QStringLiteral("no such table: ")), qPrintable(message));
        }
        {
            QVERIFY(QFile::remove(fx->path(QStringLiteral("conf/data.db"))));
            TConfigDB db;
            QVERIFY(!op(db, message));
            QCOMPARE(message, kConnectError);
            // A failed connection leaves this log behind, and the next block depends on it.
            QVERIFY(QFile::exists(QStringLiteral("ErrConnect.log")));
        }
        {
            // Folder in the log's place: the write failure is the operation's error.
            QVERIFY(QFile::remove(QStringLiteral("ErrConnect.log")));
            // A folder with the log's name makes writing the log fail, and that failure replaces
            // the connect message.
            QVERIFY(QDir().mkdir(QStringLiteral("ErrConnect.log")));
            TConfigDB db;
            QVERIFY(!op(db, message));
            QVERIFY2(message.startsWith(form +
                                        QStringLiteral("No se puede escribir el archivo \"ErrConnect.log\"")),
                     qPrintable(message));
        }
    }

    void profileWrites()
    {
        const int ana = addUser(QStringLiteral("ana"));
        TConfigDB db;

        // Updating a user without a row succeeds and stores nothing.
        db.SetValues(SampleProfile(ana));
        // The update matches no row, yet it reports success, and nothing is stored.
        QVERIFY(db.UpdateProfile(kAnaHash));
        QCOMPARE(db.FMessage, QStringLiteral("Perfil actualizado correctamente."));
        QVERIFY(!db.ProfileExists(ana));
        QCOMPARE(db.FMessage, QStringLiteral("El perfil de usuario no existe."));
        QCOMPARE(count(QStringLiteral("perfiles")), QStringLiteral("0"));

        QVERIFY(db.CreateProfile(kAnaHash));
        QCOMPARE(db.FMessage, QStringLiteral("Perfil creado correctamente."));
        QVERIFY(db.ProfileExists(ana));
        QCOMPARE(db.FMessage, QStringLiteral("El perfil de usuario existe."));
        // typeof shows the values were bound as integers, not text; visible 1 and reason
        // "Aprobado" come from SampleProfile's defaults.
        QCOMPARE(Sql(QStringLiteral(
                     "SELECT typeof(cod_usuario), typeof(visible), visible, reason FROM perfiles;")),
                 QStringLiteral("integer|integer|1|Aprobado"));

        // Integers that do not convert fail the write before it runs.
        const QList<QPair<QString, QString>> bad = {
            {QStringLiteral("visible"), QString()},
            {QStringLiteral("visible"), QStringLiteral("yes")},
            {QStringLiteral("cod_usuario"), QStringLiteral("abc")},
        };
        // For an empty visible the expected message is "\"\" no es un número entero válido."; both
        // the update and the create are refused.
        for (const auto& [name, value] : bad) {
            QStringList values = SampleProfile(ana, QStringLiteral("changed"));
            NvSet(values, name, value);
            db.SetValues(values);
            QVERIFY(!db.UpdateProfile(kAnaHash));
            QCOMPARE(db.FMessage, kLong + QStringLiteral("\"%1\" no es un número entero válido.").arg(value));
            QVERIFY(!db.CreateProfile(kAnaHash));
        }
        // The single row still reads "Aprobado", so none of the "changed" values was ever written.
        QCOMPARE(Sql(QStringLiteral("SELECT count(*), max(reason) FROM perfiles;")),
                 QStringLiteral("1|Aprobado"));

        // A profile for an account that does not exist is refused.
        db.SetValues(SampleProfile(ana + 100));
        // The account does not exist, so the create is refused with the same text as a failed
        // password lookup.
        QVERIFY(!db.CreateProfile(kAnaHash));
        QCOMPARE(db.FMessage, QStringLiteral("El usuario indicado no existe en la base de datos."));
        QCOMPARE(count(QStringLiteral("perfiles")), QStringLiteral("1"));
    }

    void loadProfile()
    {
        const int ana = addUser(QStringLiteral("ana"));
        QVERIFY(createProfile(SampleProfile(ana)));
        TConfigDB db;
        // These values show what LoadProfile keeps, replaces and appends.
        const QStringList before = {QStringLiteral("cod_usuario=9"), QStringLiteral("other=x"),
                                    QStringLiteral("reason=old")};
        db.SetValues(before);
        QString none = QStringLiteral("before");
        // No profile for this id: the hash is cleared and FValues stays exactly as it was.
        QVERIFY(!db.LoadProfile(ana + 1, none));
        QCOMPARE(none, QString());
        QCOMPARE(
            db.FMessage,
            QStringLiteral("No existe un perfil de configuración para el usuario actual, deberá crear uno."));
        QCOMPARE(db.FValues, before);

        db.FMessage = QStringLiteral("before");
        QString hash = QStringLiteral("before");
        QVERIFY(db.LoadProfile(ana, hash));
        // A successful load clears FMessage.
        QCOMPARE(db.FMessage, QString());
        // Lines it does not write stay; "reason" is replaced in place; the rest is appended. The
        // account's stored hash comes apart: it is no column of the profile.
        QStringList rest = SampleProfile(ana).mid(1);
        rest.removeOne(QStringLiteral("reason=Aprobado"));
        const QStringList expected =
            QStringList{QStringLiteral("cod_usuario=9"), QStringLiteral("other=x"),
                        QStringLiteral("reason=Aprobado"), QStringLiteral("rut=12345678-K")} +
            rest;
        QCOMPARE(db.FValues, expected);
        QCOMPARE(hash, kAnaHash);

        // NULL columns and an empty check digit.
        Sql(QStringLiteral("UPDATE perfiles SET reason=NULL; UPDATE usuarios SET dv='';"));
        // Clearing the values first puts the rut line at index 0.
        db.SetValues({});
        QVERIFY(db.LoadProfile(ana, hash));
        // An empty dv still gets its '-', and a NULL reason is loaded as empty text.
        QCOMPARE(db.FValues.at(0), QStringLiteral("rut=12345678-"));
        QVERIFY(db.FValues.contains(QStringLiteral("reason=")));
    }

    // Another copy of the program is writing, and holds the write lock for a second: each write
    // waits for it and then goes through, rather than fail at once with "database is locked".
    void writesWaitForAnotherWriter_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("stored"); // what the write leaves, read back
        // Takes UpdateProfile or SaveProfile by member pointer; both share the signature
        // bool(const QString&).
        const auto profileWrite = [](bool (TConfigDB::*write)(const QString&)) {
            return Op([write](TConfigDB& db, QString& m) {
                db.SetValues(SampleProfile(1, QStringLiteral("escrito")));
                const bool ok = (db.*write)(kAnaHash);
                m = db.FMessage;
                return ok;
            });
        };
        QTest::newRow("profile update") << profileWrite(&TConfigDB::UpdateProfile) << "escrito";
        QTest::newRow("profile save") << profileWrite(&TConfigDB::SaveProfile) << "escrito";
        // The identity lambda leaves each secret unchanged; the profile's reason must stay
        // "Aprobado".
        QTest::newRow("password change") << Op([](TConfigDB& db, QString& m) {
            return db.ChangePasswordAndSecrets(
                1, kAnaHash, QStringLiteral("nuevo"), [](const QString& s) { return s; }, m);
        }) << "Aprobado";
        QTest::newRow("account insert") << Op([](TConfigDB& db, QString& m) {
            db.SetValues(account(QStringLiteral("luis")));
            const bool ok = db.CreateUser();
            m = db.FMessage;
            return ok;
        }) << "Aprobado";
    }
    void writesWaitForAnotherWriter()
    {
        QFETCH(Op, op);
        QFETCH(QString, stored);
        // A fresh database gives the first account id 1, which the profile and the operations
        // above rely on.
        QCOMPARE(addUser(QStringLiteral("ana")), 1);
        QVERIFY(createProfile(SampleProfile(1)));

        // The other copy: a connection of its own on another thread, which takes the lock,
        // writes, and commits a second later.
        std::promise<QString> locked;
        QString commitFailure;
        std::thread other([&locked, &commitFailure] {
            // Separates failures before the promise is set from failures at COMMIT. Setting a
            // std::promise twice throws, so a commit failure goes to commitFailure instead.
            bool holding = false;
            try {
                TDBConexion conexion;
                if (!conexion.Connect())
                    throw PlumarkError(QStringLiteral("no connection"));
                // BEGIN IMMEDIATE takes SQLite's write lock at once, rather than at the first
                // write.
                conexion.FConnection.execute("BEGIN IMMEDIATE");
                conexion.FConnection.execute("UPDATE usuarios SET nombres='Otra copia'");
                holding = true;
                locked.set_value(QString());
                // The lock is held for a second, so the operation must wait at least about that
                // long; the check below allows 800 ms.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                conexion.FConnection.execute("COMMIT");
            } catch (const PlumarkError& e) {
                if (holding)
                    commitFailure = e.message();
                else
                    locked.set_value(e.message());
            }
        });
        // The timer starts only after the lock is held, so the wait measured is the operation's
        // own.
        const QString lockFailure = locked.get_future().get();
        QElapsedTimer waited;
        waited.start();
        TConfigDB db;
        QString message;
        const bool ok = op(db, message);
        const qint64 ms = waited.elapsed();
        // Joining before commitFailure is read prevents a data race with the other thread.
        other.join();
        QCOMPARE(lockFailure, QString());
        QCOMPARE(commitFailure, QString());
        QVERIFY2(ok, qPrintable(message));
        QVERIFY2(ms >= 800, qPrintable(QString::number(ms)));
        // The operation's write landed after the wait, and the other copy's committed nombres
        // survived it.
        QCOMPARE(Sql(QStringLiteral("SELECT reason FROM perfiles ORDER BY cod_perfil;")), stored);
        QCOMPARE(Sql(QStringLiteral("SELECT nombres FROM usuarios WHERE cod_usuario=1;")),
                 QStringLiteral("Otra copia"));
    }

    // A save stores the account's one row: created the first time, updated after, never a second.
    void saveProfile()
    {
        const int ana = addUser(QStringLiteral("ana"));
        TConfigDB db;
        db.SetValues(SampleProfile(ana, QStringLiteral("uno")));
        // The first save creates the row and reports that it was created.
        QVERIFY(db.SaveProfile(kAnaHash));
        QCOMPARE(db.FMessage, QStringLiteral("Perfil creado correctamente."));
        db.SetValues(SampleProfile(ana, QStringLiteral("dos")));
        QVERIFY(db.SaveProfile(kAnaHash));
        QCOMPARE(db.FMessage, QStringLiteral("Perfil actualizado correctamente."));
        QCOMPARE(Sql(QStringLiteral("SELECT reason FROM perfiles;")), QStringLiteral("dos"));

        // A second row is refused by the store itself.
        QVERIFY(!db.CreateProfile(kAnaHash));
        QVERIFY2(db.FMessage.contains(QStringLiteral("UNIQUE constraint failed")), qPrintable(db.FMessage));
        QCOMPARE(count(QStringLiteral("perfiles")), QStringLiteral("1"));
    }

    // A database made before an account could hold only one profile, with two rows for one
    // account: the newest stays, once; then a second row is refused.
    void keepsTheNewestProfileOnce()
    {
        const int ana = addUser(QStringLiteral("ana"));
        const int luis = addUser(QStringLiteral("luis"));
        // Recreates the older layout: the unique index is replaced by a plain one, "ana" gets two
        // rows, and the nonexistent account 77 gets two rows.
        Sql(QStringLiteral("DROP INDEX perfiles_un_usuario;"
                           "CREATE INDEX perfiles_cod_usuario ON perfiles(cod_usuario);"
                           "INSERT INTO perfiles(cod_usuario, reason) VALUES(%1, 'vieja'), (%2, 'luis'),"
                           "(%1, 'nueva'), (77, 'huérfana'), (77, 'huérfana nueva');")
                .arg(ana)
                .arg(luis));
        TConfigDB db;
        QVERIFY2(db.KeepOneProfilePerAccount(), qPrintable(db.FMessage));
        // For each account, including the missing 77, only the row with the highest cod_perfil
        // stays, and kept rows keep their keys.
        QCOMPARE(Sql(QStringLiteral("SELECT cod_usuario, reason FROM perfiles ORDER BY cod_perfil;")),
                 QStringLiteral("%1|luis\n%2|nueva\n77|huérfana nueva").arg(luis).arg(ana));
        // Only the unique index remains, so the plain one was dropped and the unique one restored.
        QCOMPARE(
            Sql(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='perfiles';")),
            QStringLiteral("perfiles_un_usuario"));
        QString hash;
        QVERIFY(db.LoadProfile(ana, hash));
        QCOMPARE(NvGet(db.FValues, QStringLiteral("reason")), QStringLiteral("nueva"));

        // Done once: a later start finds it done and writes nothing.
        const QByteArray before = ReadFile(QStringLiteral("conf/data.db"));
        QVERIFY(db.KeepOneProfilePerAccount());
        QCOMPARE(ReadFile(QStringLiteral("conf/data.db")), before);
        // Sql returns text when the insert is refused, so a non-empty result means a third row for
        // "ana" was not added.
        QVERIFY(Sql(QStringLiteral("INSERT INTO perfiles(cod_usuario) VALUES(%1);").arg(ana)) != QString());
        QCOMPARE(count(QStringLiteral("perfiles")), QStringLiteral("3"));

        // A row whose account is gone: it exists, but does not load.
        QVERIFY(db.ProfileExists(77));
        db.SetValues({});
        // Loading fails for 77 because there is no account row for it, and FValues gets nothing.
        QVERIFY(!db.LoadProfile(77, hash));
        QCOMPARE(db.FValues, QStringList());
    }
};

// QTEST_GUILESS_MAIN runs the tests under QCoreApplication; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestConfigDB)
#include "test_configdb.moc"
