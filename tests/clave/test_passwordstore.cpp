// The store's password change that carries the profile's secrets along, against a real database.
#include "config_db.h"
#include "installfixture.h"
#include "storetest.h"

#include <QtTest>
#include <stdexcept>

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
            "(10, 1, 'a', 'b', 'c', 'r'), (11, 1, NULL, '', 'd', 'r'), (12, 2, 'x', 'y', 'z', 'r');"));
    }
    void cleanup() { m_fx.reset(); }

    void rewritesEverySecretOfTheUserOnly()
    {
        TConfigDB db;
        QString message;
        QVERIFY(db.ChangePasswordAndSecrets(1, QStringLiteral("nuevo"), Star, message));
        QCOMPARE(message, QStringLiteral("Contraseña actualizada correctamente."));
        QCOMPARE(db.FMessage, QStringLiteral("Perfil actualizado correctamente."));
        QCOMPARE(Tables(), QStringLiteral("1|nuevo\n2|h2\n10|a*|b*|c*|r\n11|||d*|r\n12|x|y|z|r"));
    }

    void failureStoresNothing()
    {
        const QString before = Tables();
        TConfigDB db;
        db.FMessage = QStringLiteral("anterior");
        QString message;
        QVERIFY(!db.ChangePasswordAndSecrets(2, QStringLiteral("nuevo"), Refuse, message));
        QCOMPARE(message, QStringLiteral("Ha ocurrido un error: no se pudo"));
        QCOMPARE(db.FMessage, QString());
        QCOMPARE(Tables(), before);
    }

    void withoutProfileOnlyTheHash()
    {
        Sql(QStringLiteral("DELETE FROM perfiles WHERE cod_usuario=2;"));
        TConfigDB db;
        QString message;
        QVERIFY(db.ChangePasswordAndSecrets(2, QStringLiteral("nuevo"), Refuse, message));
        QCOMPARE(message, QStringLiteral("Contraseña actualizada correctamente."));
        QCOMPARE(db.FMessage, QString());
        QCOMPARE(Sql(QStringLiteral("SELECT clave FROM usuarios WHERE cod_usuario=2;")),
                 QStringLiteral("nuevo"));
    }

private:
    std::unique_ptr<InstallFixture> m_fx;
};

QTEST_GUILESS_MAIN(TestPasswordStore)
#include "test_passwordstore.moc"
