// The store's password change that carries the profile's secrets along, and the writes that store
// secrets under the caller's password, against a real database.
#include "config_db.h"
#include "installfixture.h"
#include "storetest.h"

#include <QtTest>
#include <functional>
#include <stdexcept>

// A write of the store; the message it leaves, wherever it leaves it, goes to the text.
using Write = std::function<bool(TConfigDB&, const QString& known, int account, QString& message)>;
Q_DECLARE_METATYPE(Write)

namespace
{

QString Star(const QString& s)
{
    return s.isEmpty() ? s : s + QLatin1Char('*');
}

QString Refuse(const QString&)
{
    throw std::runtime_error("no se pudo");
}

QString Tables()
{
    return Sql(QStringLiteral("SELECT cod_usuario, clave FROM usuarios ORDER BY cod_usuario;"
                              "SELECT cod_perfil, apitokenkey, secretkey, apiurl, reason FROM perfiles "
                              "ORDER BY cod_perfil;"));
}

} // namespace

class TestPasswordStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<InstallFixture>();
        QVERIFY(m_fx->isValid());
        Sql(QStringLiteral(
            "INSERT INTO usuarios(cod_usuario, usuario, clave) VALUES(1, 'ana', 'h1'), (2, 'luis', 'h2');"
            "INSERT INTO perfiles(cod_perfil, cod_usuario, apitokenkey, secretkey, apiurl, reason) VALUES"
            "(10, 1, 'a', NULL, '', 'r'), (12, 2, 'x', 'y', 'z', 'r');"));
    }
    void cleanup() { m_fx.reset(); }

    void rewritesEverySecretOfTheUserOnly()
    {
        TConfigDB db;
        QString message;
        QVERIFY(db.ChangePasswordAndSecrets(1, QStringLiteral("h1"), QStringLiteral("nuevo"), Star, message));
        QCOMPARE(message, QStringLiteral("Contraseña actualizada correctamente."));
        QCOMPARE(db.FMessage, QStringLiteral("Perfil actualizado correctamente."));
        QCOMPARE(Tables(), QStringLiteral("1|nuevo\n2|h2\n10|a*|||r\n12|x|y|z|r"));
    }

    void failureStoresNothing()
    {
        const QString before = Tables();
        TConfigDB db;
        db.FMessage = QStringLiteral("anterior");
        QString message;
        QVERIFY(
            !db.ChangePasswordAndSecrets(2, QStringLiteral("h2"), QStringLiteral("nuevo"), Refuse, message));
        QCOMPARE(message, QStringLiteral("Ha ocurrido un error: no se pudo"));
        QCOMPARE(db.FMessage, QString());
        QCOMPARE(Tables(), before);
    }

    void withoutProfileOnlyTheHash()
    {
        Sql(QStringLiteral("DELETE FROM perfiles WHERE cod_usuario=2;"));
        TConfigDB db;
        QString message;
        QVERIFY(
            db.ChangePasswordAndSecrets(2, QStringLiteral("h2"), QStringLiteral("nuevo"), Refuse, message));
        QCOMPARE(message, QStringLiteral("Contraseña actualizada correctamente."));
        QCOMPARE(db.FMessage, QString());
        QCOMPARE(Sql(QStringLiteral("SELECT clave FROM usuarios WHERE cod_usuario=2;")),
                 QStringLiteral("nuevo"));
    }

    // The account's stored hash is no longer the one the caller knows (another copy of the
    // program changed the password), or the account is gone: nothing is written.
    void writesNeedTheHashTheCallerKnows_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("known"); // the caller's hash of account 1, which stores "h1"
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("message");
        const auto profileWrite = [](bool (TConfigDB::*op)(const QString&)) {
            return Write([op](TConfigDB& db, const QString& known, int account, QString& m) {
                db.SetValues({QStringLiteral("cod_usuario=%1").arg(account), QStringLiteral("visible=1"),
                              QStringLiteral("reason=nuevo"), QStringLiteral("apitokenkey=n")});
                const bool ok = (db.*op)(known);
                m = db.FMessage;
                return ok;
            });
        };
        const std::pair<const char*, Write> writes[] = {
            {"password change",
             [](TConfigDB& db, const QString& known, int account, QString& m) {
                 return db.ChangePasswordAndSecrets(account, known, QStringLiteral("nuevo"), Star, m);
             }},
            {"profile update", profileWrite(&TConfigDB::UpdateProfile)},
            // The account has its one row: the save updates it (a second row is refused anyway).
            {"profile save", profileWrite(&TConfigDB::SaveProfile)},
        };
        const QString gone = QStringLiteral("El usuario indicado no existe en la base de datos.");
        for (const auto& [name, write] : writes) {
            QTest::addRow("%s, changed elsewhere", name) << write << "h0" << 1 << kChangedElsewhere;
            QTest::addRow("%s, no hash known", name) << write << "" << 1 << kChangedElsewhere;
            QTest::addRow("%s, account gone", name) << write << "h1" << 3 << gone;
        }
    }
    void writesNeedTheHashTheCallerKnows()
    {
        QFETCH(Write, write);
        QFETCH(QString, known);
        QFETCH(int, account);
        QFETCH(QString, message);
        const QString before = Tables();
        TConfigDB db;
        QString said;
        QVERIFY(!write(db, known, account, said));
        QCOMPARE(said, message);
        QCOMPARE(Tables(), before);

        // Knowing the stored hash, the same write goes through.
        if (account == 1) {
            QVERIFY2(write(db, QStringLiteral("h1"), account, said), qPrintable(said));
            QVERIFY(Tables() != before);
        }
    }

private:
    std::unique_ptr<InstallFixture> m_fx;
};

QTEST_GUILESS_MAIN(TestPasswordStore)
#include "test_passwordstore.moc"
