/*
 * Checks TCryptClass's scrypt password hashing and its password-based AES-256-CBC encryption of
 * secrets. A stored hash is Base64 salt, a '$', then Base64 hash; an encrypted secret is the
 * Base64 of a 16-byte salt followed by the CBC ciphertext, with key and IV both derived by scrypt
 * from the password and that salt. Constants made by other tools, plus a live python3 and openssl
 * run, check that other implementations agree. Data rows pin output lengths, refusals and error
 * wording, and one test checks that scrypt's work memory is released once the event loop runs.
 */
#include "cryptclass.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace
{

// Made outside this program: the hash with Python's hashlib.scrypt, the secret with
// `openssl enc -aes-256-cbc -K <key> -iv <iv>` under the key and IV hashlib.scrypt derived.
const QString kPassword = QStringLiteral("Contraseña Ñandú 1");
const QString kSaltText = QStringLiteral("Cg7d6SoXZ23hVfJG9gXIkw==");
const QString kHashText = QStringLiteral(
    "CLxYTDfeBu+zCxXlzu7kwpuE+zLh+qa0UV/REpFZveCB+JeqfMg2qdCKJfvlgs9E/FkUDYiz4oOKCX+JxwwkWA==");
// The form VerifyPassword reads: salt text, a single '$', then hash text.
const QString kStoredHash = kSaltText + QLatin1Char('$') + kHashText;
// Leading and trailing blanks and non-ASCII letters are kept, so a decryption that trimmed or
// mis-encoded would not compare equal.
const QString kSecret = QStringLiteral("  Token ñandú €42 ");
const QString kEncryptedSecret =
    QStringLiteral("99n1a/8unz8wbduIcc0bIt6SPZu9bmh63yMprgsPEqohLYiUOQj9RlMxZ6lguB4V");

QString base64(const QByteArray& bytes)
{
    // Standard alphabet with '=' padding, which the strict parsing below requires.
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray hashBytes()
{
    // Rows cut or lengthen the hash by bytes, not by Base64 characters, and encode the result
    // again.
    return QByteArray::fromBase64(kHashText.toLatin1());
}

QByteArray secretBytes()
{
    return QByteArray::fromBase64(kEncryptedSecret.toLatin1());
}

// This process's resident memory, in KiB.
qint64 residentKiB()
{
    // VmRSS is read from Linux's proc status file; any other system, or a missing line, gives -1
    // and fails the memory check.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

class TestCryptClass : public QObject
{
    Q_OBJECT
private:
    // One instance serves every test function in turn, so derivations in different tests reuse the
    // same object.
    TCryptClass crypt;

    // The standard output of a tool that must succeed.
    static QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        p.start(program, args);
        p.write(input);
        // Closing stdin gives the tool end of input, which openssl enc needs before it writes its
        // plaintext.
        p.closeWriteChannel();
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning() << program << args << p.readAllStandardError();
            // A failure yields a visible value that no expected output equals, so QCOMPARE prints
            // it rather than an empty array.
            return QByteArray("<failed>");
        }
        return p.readAllStandardOutput();
    }

private Q_SLOTS:
    void rfc7914Vector()
    {
        const QByteArray salt("SodiumChloride");
        const QByteArray expected =
            QByteArray::fromHex("7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
                                "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887");
        // Both derivation paths: the 64-byte hash, and the 48-byte key and IV (a prefix of it).
        QVERIFY(crypt.VerifyPassword(base64(salt) + QLatin1Char('$') + base64(expected),
                                     QStringLiteral("pleaseletmein")));
        // The same 64 bytes split: key is bytes 0 to 31 and IV bytes 32 to 47.
        QByteArray key, iv;
        crypt.DeriveKeyAndIV("pleaseletmein", salt, key, iv);
        QCOMPARE(key, expected.left(32));
        QCOMPARE(iv, expected.mid(32, 16));
    }

    void hashFormat_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("ascii") << QStringLiteral("clave123");
        QTest::newRow("empty") << QString();
        QTest::newRow("non-ASCII") << QStringLiteral("Ñandú €");
    }
    void hashFormat()
    {
        QFETCH(QString, password);
        const QString first = crypt.HashPassword(password);
        const QString second = crypt.HashPassword(password);
        for (const QString& hash : {first, second}) {
            // A 16-byte salt is 24 Base64 characters ending in "==", and a 64-byte hash is 88
            // ending in "==", so 24 + 1 + 88 = 113.
            QCOMPARE(hash.size(), 113);
            QCOMPARE(hash.at(24), QLatin1Char('$'));
            QVERIFY(hash.left(24).endsWith(QLatin1String("==")));
            QVERIFY(hash.endsWith(QLatin1String("==")));
            QVERIFY(crypt.VerifyPassword(hash, password));
        }
        // Each call draws a fresh random salt, so equal passwords, the empty one included, never
        // give equal text.
        QVERIFY(first != second);
        QCOMPARE(crypt.GenerateSalt().size(), 16);
        QVERIFY(crypt.GenerateSalt() != crypt.GenerateSalt());
    }

    void verify_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("independent hash") << kStoredHash << kPassword << true;
        // Splitting skips empty parts and takes the first two that remain, so extra '$' runs and
        // any third word make no difference.
        QTest::newRow("leading $") << "$" + kStoredHash << kPassword << true;
        QTest::newRow("doubled $") << kSaltText + "$$" + kHashText << kPassword << true;
        QTest::newRow("runs of $ everywhere")
            << "$$" + kSaltText + "$$$" + kHashText + "$" << kPassword << true;
        QTest::newRow("third word ignored") << kStoredHash + "$basura" << kPassword << true;
        // The password's UTF-8 bytes are used exactly: no case folding, trimming or Unicode
        // normalisation happens, and a decomposed ñ is different bytes.
        QTest::newRow("letter case") << kStoredHash << kPassword.toLower() << false;
        QTest::newRow("leading blank") << kStoredHash << " " + kPassword << false;
        QTest::newRow("trailing blank") << kStoredHash << kPassword + " " << false;
        QTest::newRow("decomposed ñ") << kStoredHash << QStringLiteral("Contrasen\u0303a Ñandú 1") << false;
    }
    void verify()
    {
        QFETCH(QString, stored);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QCOMPARE(crypt.VerifyPassword(stored, password), accepted);
    }

    // Every malformed stored text is a plain refusal, even with the right password.
    void verifyMalformed_data()
    {
        QTest::addColumn<QString>("stored");
        const QString hash = kHashText;
        QTest::newRow("empty") << QString();
        QTest::newRow("only separators") << QStringLiteral("$$");
        QTest::newRow("no $") << kSaltText + kHashText;
        QTest::newRow("salt only") << kSaltText;
        QTest::newRow("empty hash text") << kSaltText + "$";
        // Base64 is parsed strictly: padding is required, and line breaks, inner '=', characters
        // outside the alphabet and surrounding blanks all refuse.
        QTest::newRow("hash without padding") << kSaltText + "$" + hash.chopped(2);
        QTest::newRow("hash with line break") << kSaltText + "$" + hash.left(76) + "\n" + hash.mid(76);
        QTest::newRow("salt not Base64") << "Cg7d6SoX!23hVfJG9gXIkw==$" + hash;
        QTest::newRow("padding inside") << kSaltText + "$" + hash.left(40) + "==" + hash.mid(42);
        QTest::newRow("non-ASCII letter") << kSaltText + "$" + hash.left(10) + "ñ" + hash.mid(11);
        QTest::newRow("untrimmed") << " " + kStoredHash;
        // The decoded hash must be exactly 64 bytes; swapped parts put a 16-byte value there and
        // are refused the same way.
        QTest::newRow("63-byte hash") << kSaltText + "$" + base64(hashBytes().chopped(1));
        QTest::newRow("65-byte hash") << kSaltText + "$" + base64(hashBytes() + 'x');
        QTest::newRow("swapped") << kHashText + "$" + kSaltText;
    }
    void verifyMalformed()
    {
        QFETCH(QString, stored);
        QVERIFY(!crypt.VerifyPassword(stored, kPassword));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("length");
        const QString pw = QStringLiteral("clave");
        // Output is the 16-byte salt plus the plaintext padded up to the next whole 16-byte block:
        // 1 byte gives 16 + 16 = 32 bytes, or 44 Base64 characters; 16 bytes gives 16 + 32 = 48,
        // or 64; 32 bytes gives 16 + 48 = 64, or 88.
        QTest::newRow("1 byte") << "a" << pw << 44;
        QTest::newRow("15 bytes") << QString(15, 'x') << pw << 44;
        QTest::newRow("16 bytes") << QString(16, 'x') << pw << 64;
        QTest::newRow("31 bytes") << QString(31, 'x') << pw << 64;
        QTest::newRow("32 bytes") << QString(32, 'x') << pw << 88;
        QTest::newRow("47 bytes") << QString(47, 'x') << pw << 88;
        // Seven ñ at two UTF-8 bytes each plus "ab" is 16 bytes, a full block, so padding adds a
        // second block and the text is 64 characters long.
        QTest::newRow("9 letters, 16 UTF-8 bytes") << QStringLiteral("ñññññññab") << pw << 64;
        // Text with non-blank content is stored as given, with blanks and control characters
        // untouched.
        QTest::newRow("untrimmed") << QStringLiteral(" \tsk_live 42 \r\n") << pw << 44;
        QTest::newRow("byte-order mark and NUL") << QStringLiteral("\uFEFFa") + QChar(0) + "b" << pw << 44;
        QTest::newRow("empty password") << "https://api.example/firma" << QString() << 64;
        QTest::newRow("non-ASCII password") << "secreto" << QStringLiteral("Ñandú €") << 44;
    }
    void roundTrip()
    {
        QFETCH(QString, secret);
        QFETCH(QString, password);
        QFETCH(int, length);
        const QString first = crypt.Encrypt(secret, password);
        const QString second = crypt.Encrypt(secret, password);
        QCOMPARE(first.size(), length);
        QVERIFY(first != second);
        QCOMPARE(crypt.Decrypt(first, password), secret);
        QCOMPARE(crypt.Decrypt(second, password), secret);
    }

    void independentSecret() { QCOMPARE(crypt.Decrypt(kEncryptedSecret, kPassword), kSecret); }

    // Only a lucky wrong password yields such bytes; each bad one reads as U+FFFD, not an error.
    void invalidUtf8()
    {
        const QByteArray stored = crypt.EncryptBytes("\xff\xc3(ok", "clave");
        // 0xff can never start a UTF-8 sequence, and 0xc3 followed by '(' lacks its continuation
        // byte, so each becomes one U+FFFD and "(ok" survives.
        QCOMPARE(crypt.Decrypt(base64(stored), QStringLiteral("clave")), QStringLiteral("\uFFFD\uFFFD(ok"));
    }

    void blank_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks and controls") << QStringLiteral(" \t\r\n\x01\x1f ");
    }
    void blank()
    {
        QFETCH(QString, text);
        // Empty or blank-only text gives an empty result without deriving anything or throwing,
        // whatever the password.
        for (const QString& password : {QString(), kPassword}) {
            QCOMPARE(crypt.Encrypt(text, password), QString());
            QCOMPARE(crypt.Decrypt(text, password), QString());
        }
    }

    void decryptFails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("says"); // a word of the message, which tells the cases apart
        const QByteArray data = secretBytes();
        QTest::newRow("wrong password")
            << kEncryptedSecret << QStringLiteral("Contraseña Ñandú 2") << "contraseña";
        QTest::newRow("empty password") << kEncryptedSecret << QString() << "contraseña";
        // Salt plus one whole block decrypts, but the padding check fails, which reads as a wrong
        // password.
        QTest::newRow("cut after one block") << base64(data.left(32)) << kPassword << "contraseña";
        QTest::newRow("not Base64") << QStringLiteral("¿secreto?") << kPassword << "Base64";
        QTest::newRow("untrimmed") << " " + kEncryptedSecret << kPassword << "Base64";
        QTest::newRow("missing padding") << base64(data.left(17)).chopped(2) << kPassword << "Base64";
        // Fewer than 16 bytes cannot hold the salt; exactly 16 holds no ciphertext; 17 leaves a
        // ciphertext that is not a whole number of blocks.
        QTest::newRow("15 bytes") << base64(data.left(15)) << kPassword << "corto";
        QTest::newRow("16 bytes") << base64(data.left(16)) << kPassword << "no contiene";
        QTest::newRow("17 bytes") << base64(data.left(17)) << kPassword << "múltiplo";
        QTest::newRow("one byte short") << base64(data.chopped(1)) << kPassword << "múltiplo";
    }
    void decryptFails()
    {
        QFETCH(QString, text);
        QFETCH(QString, password);
        QFETCH(QString, says);
        try {
            // Decrypt reports failure only by throwing CryptError, so reaching the next line means
            // it accepted bad input.
            const QString result = crypt.Decrypt(text, password);
            QFAIL(qPrintable("decrypted to " + result));
        } catch (const CryptError& e) {
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        }
    }

    // The 16 MiB work area does not stay with the program once the task that derived returns to
    // the event loop; derivations within one task share it. The first derivation of a process is
    // given back by glibc itself, so two are made.
    void workAreaGivenBack()
    {
#ifdef __SANITIZE_ADDRESS__
        QSKIP("AddressSanitizer's allocator stands in for glibc's, whose behaviour this is");
#endif
        crypt.HashPassword(kPassword);
        QVERIFY(crypt.VerifyPassword(kStoredHash, kPassword));
        // scrypt with N = 16384 and r = 8 needs 128 × 8 × 16384 bytes, which is 16 MiB; a drop of
        // over 12 MiB after the event loop shows that area was freed.
        const qint64 busy = residentKiB();
        QCoreApplication::processEvents();
        const qint64 idle = residentKiB();
        QVERIFY2(busy - idle > 12 * 1024,
                 qPrintable(QStringLiteral("%1 KiB, then %2 KiB").arg(busy).arg(idle)));
    }

    // What this class writes, read back by Python's hashlib and the openssl command.
    void independentCheck()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (python.isEmpty() || openssl.isEmpty())
            QSKIP("python3 or openssl is not installed");
        const QString password = QStringLiteral("Clave Ñandú €");
        // The password goes to Python as hex of its UTF-8 bytes, so the command line carries only
        // ASCII and bytes.fromhex rebuilds the exact bytes hashed here.
        const QString passwordHex = QString::fromLatin1(password.toUtf8().toHex());
        const QString script =
            QStringLiteral("import base64, hashlib, sys\n"
                           "def b64(t): return base64.b64decode(t, validate=True)\n"
                           "def scrypt(salt, n): return hashlib.scrypt(bytes.fromhex(sys.argv[2]), "
                           "salt=salt, n=16384, r=8, p=1,\n"
                           "                                           maxmem=64 * 1024 * 1024, dklen=n)\n"
                           "if sys.argv[1] == 'hash':\n"
                           "    salt, hash = sys.argv[3].split('$')\n"
                           "    print('ok' if scrypt(b64(salt), 64) == b64(hash) else 'mismatch', end='')\n"
                           "else:\n"
                           "    b = scrypt(b64(sys.argv[3])[:16], 48)\n"
                           "    print(b[:32].hex(), b[32:].hex(), end='')\n");

        const QString hash = crypt.HashPassword(password);
        QCOMPARE(run(python, {"-c", script, "hash", passwordHex, hash}), QByteArray("ok"));

        const QString secret = QStringLiteral(" clave-API ñ € ");
        const QString encrypted = crypt.Encrypt(secret, password);
        const QList<QByteArray> keyIv =
            run(python, {"-c", script, "secret", passwordHex, encrypted}).split(' ');
        QCOMPARE(keyIv.size(), 2);
        // The first 16 decoded bytes are the salt the script reads; openssl gets only what
        // follows, with the script's derived key and IV in hex.
        const QByteArray ciphertext = QByteArray::fromBase64(encrypted.toLatin1()).mid(16);
        const QByteArray plain = run(openssl,
                                     {"enc", "-d", "-aes-256-cbc", "-K", QString::fromLatin1(keyIv[0]), "-iv",
                                      QString::fromLatin1(keyIv[1])},
                                     ciphertext);
        // openssl enc removes the block padding itself, so an exact match, blanks included, shows
        // the padding is the standard one.
        QCOMPARE(QString::fromUtf8(plain), secret);
    }
};

// No widgets are made, but a QCoreApplication is still needed for the event loop that
// workAreaGivenBack runs.
QTEST_GUILESS_MAIN(TestCryptClass)
#include "test_cryptclass.moc"
