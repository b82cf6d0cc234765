// The version strings built into the executable, read back from the running program.
#include "versioninfo.h"

#include <QtTest>

class TestVersionInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ReadFileInfo reads the strings from the running test executable, and they are compared with
    // the values the build passes in as macros.
    void readsTheRunningProgram()
    {
        TFileVersionInfo info;
        QVERIFY(info.ReadFileInfo());
        QCOMPARE(info.VersionString(QStringLiteral("FileVersion")), QStringLiteral(PLUMARK_TEST_VERSION));
        QCOMPARE(info.VersionString(QStringLiteral("ProductVersion")),
                 QStringLiteral(PLUMARK_TEST_PRODUCT_VERSION));
        QCOMPARE(info.VersionString(QStringLiteral("ProductName")), QStringLiteral("PDF Plumark"));
        // The standard keys are there, empty.
        QVERIFY(info.VersionStrings().contains(QStringLiteral("CompanyName")));
        QCOMPARE(info.VersionString(QStringLiteral("CompanyName")), QString());
        QCOMPARE(info.VersionString(QStringLiteral("NoSuchKey")), QString());
    }

    void parsesPairs_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QStringList>("pairs"); // key, value, key, value...
        // In "A\0001\0B\0\0" the \000 is an octal NUL followed by 1, so the 7 bytes give key A
        // with value 1 and key B with an empty value.
        QTest::newRow("two pairs") << QByteArray("A\0001\0B\0\0", 7) << QStringList{"A", "1", "B", ""};
        QTest::newRow("padding after the last pair")
            << QByteArray("A\0001\0\0\0\0", 7) << QStringList{"A", "1"};
        // A pair whose key or value has no closing NUL is dropped, and the pairs before it are
        // kept.
        QTest::newRow("value cut off") << QByteArray("A\0001\0B\0xy", 8) << QStringList{"A", "1"};
        QTest::newRow("key cut off") << QByteArray("A\0001\0B", 5) << QStringList{"A", "1"};
        QTest::newRow("empty") << QByteArray() << QStringList();
    }
    void parsesPairs()
    {
        QFETCH(QByteArray, section);
        QFETCH(QStringList, pairs);
        QStringList got;
        const QMap<QString, QString> strings = ParseVersionStrings(section);
        // QMap iterates in key order, so the expected lists are given sorted by key.
        for (auto it = strings.begin(); it != strings.end(); ++it)
            got << it.key() << it.value();
        QCOMPARE(got, pairs);
    }

    // Whatever the file, the reader answers false without reading past its end.
    void damagedFiles_data()
    {
        // The damaged inputs are copies of this test's own executable, read through
        // /proc/self/exe, with the part each row names cut short or overwritten.
        QFile self(QStringLiteral("/proc/self/exe"));
        QVERIFY(self.open(QIODevice::ReadOnly));
        const QByteArray elf = self.readAll();
        QVERIFY(elf.size() > 4096);
        // Overwrites bytes at offset in a copy, leaving elf untouched for the other rows.
        const auto patched = [&](int offset, QByteArray bytes) {
            QByteArray copy = elf;
            copy.replace(offset, bytes.size(), bytes);
            return copy;
        };
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not ELF") << QByteArray("#!/bin/sh\necho hola\n");
        QTest::newRow("header only") << elf.left(64);
        QTest::newRow("cut before the section table") << elf.left(elf.size() / 2);
        QTest::newRow("32-bit class") << patched(4, QByteArray(1, '\1'));
        QTest::newRow("section table far away")
            << patched(0x28, QByteArray("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));
        QTest::newRow("names index out of range") << patched(0x3E, QByteArray("\xfe\xff", 2));
        QTest::newRow("short section entries") << patched(0x3A, QByteArray("\x08\x00", 2));
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, contents);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(contents);
        file.close();
        TFileVersionInfo info;
        // Reading fails and leaves no strings behind, so no partial result survives a damaged
        // file.
        QVERIFY(!info.ReadFromFile(file.fileName()));
        QVERIFY(info.VersionStrings().isEmpty());
    }

    void missingFile()
    {
        TFileVersionInfo info;
        QVERIFY(!info.ReadFromFile(QStringLiteral("/nonexistent/plumark")));
    }
};

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "test_versioninfo.moc"
