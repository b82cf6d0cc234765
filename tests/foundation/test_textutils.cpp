/*
 * Checks the text helpers: trimming, path pieces, splitting, name=value lists and the strict
 * conversions from text to int, float and bool. Each data slot feeds its rows one at a time to the
 * slot of the same name. A conversion that fails must throw ConvertError rather than return a
 * default.
 */
#include "convert.h"
#include "errors.h"
#include "namevalue.h"
#include "strutil.h"

#include <QtTest>

class TestTextUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void trim_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("empty") << QString() << QString();
        // Control characters such as \x01 count as blank and are removed along with spaces, tabs
        // and line ends.
        QTest::newRow("blanks and controls") << QString::fromUtf8(" \t\r\n\x01 ") << QString();
        QTest::newRow("inner blanks stay") << QString::fromUtf8("  a  b \x1f") << QStringLiteral("a  b");
        // A no-break space is not trimmed, so it keeps this text from being blank.
        QTest::newRow("no-break space stays") << QString::fromUtf8("\xc2\xa0x\xc2\xa0")
                                              << QString::fromUtf8("\xc2\xa0x\xc2\xa0");
        QTest::newRow("accents") << QStringLiteral(" ñandú ") << QStringLiteral("ñandú");
    }
    void trim()
    {
        QFETCH(QString, input);
        QFETCH(QString, trimmed);
        QCOMPARE(Trim(input), trimmed);
        // IsBlank must agree with Trim: a text is blank exactly when trimming leaves nothing.
        QCOMPARE(IsBlank(input), trimmed.isEmpty());
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("pageImage");
        QTest::newRow("plain") << "/d/contrato.pdf" << "contrato.pdf" << ".pdf" << "/d/contrato_page.png";
        QTest::newRow("several dots") << "/d/x/informe.final.pdf" << "informe.final.pdf" << ".pdf"
                                      << "/d/x/informe.final_page.png";
        // The extension is looked for only after the last '/', so the dot in v1.2 gives none, and
        // ChangeFileExt just appends the new ending.
        QTest::newRow("dot in folder only") << "/d/v1.2/archivo" << "archivo" << "" << "/d/v1.2/archivo_page.png";
        // Only "/" separates folders here: ":" and "\\" belong to the name.
        QTest::newRow("colon and backslash in the name")
            << "/d/firma:2024\\a.b.pfx" << "firma:2024\\a.b.pfx" << ".pfx" << "/d/firma:2024\\a.b_page.png";
        // Since '\\' belongs to the name, the last dot is the one in v1.2. The extension runs from
        // there to the end, and ChangeFileExt cuts it off, leaving /d/v1 plus the new ending.
        QTest::newRow("dot before a backslash")
            << "/d/v1.2\\archivo" << "v1.2\\archivo" << ".2\\archivo" << "/d/v1_page.png";
        QTest::newRow("bare name") << "firma.pfx" << "firma.pfx" << ".pfx" << "firma_page.png";
    }
    void fileNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QFETCH(QString, pageImage);
        QCOMPARE(ExtractFileName(path), name);
        QCOMPARE(ExtractFileExt(path), ext);
        // ChangeFileExt replaces the extension that ExtractFileExt reports: /d/contrato.pdf loses
        // .pdf and gains _page.png.
        QCOMPARE(ChangeFileExt(path, QStringLiteral("_page.png")), pageImage);
    }

    void splitWords()
    {
        // Runs of separators give no empty words, so leading, doubled and trailing '-' are all
        // dropped.
        QCOMPARE(SplitWords(QStringLiteral("--12.345--5-"), QLatin1Char('-')),
                 (QStringList{QStringLiteral("12.345"), QStringLiteral("5")}));
        QCOMPARE(SplitWords(QString(), QLatin1Char('-')), QStringList());
    }

    void nameValue()
    {
        QStringList list{QStringLiteral("reason=a=b"), QStringLiteral("reasonx=1"), QStringLiteral("empty=")};
        // A key matches only the whole text before the first '=', so reasonx is not found when
        // looking up reason, and the value keeps any later '='.
        QCOMPARE(NvGet(list, QStringLiteral("reason")), QStringLiteral("a=b"));
        // An empty value and an absent key both read as an empty string.
        QCOMPARE(NvGet(list, QStringLiteral("empty")), QString());
        QCOMPARE(NvGet(list, QStringLiteral("missing")), QString());
        // Setting an existing key rewrites its entry in place and keeps the entry even when the
        // value is empty. A new key is appended at the end.
        NvSet(list, QStringLiteral("reasonx"), QString());
        NvSet(list, QStringLiteral("new"), QStringLiteral("v"));
        QCOMPARE(list, (QStringList{QStringLiteral("reason=a=b"), QStringLiteral("reasonx="), QStringLiteral("empty="),
                                    QStringLiteral("new=v")}));
    }

    void toInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << true << 42;
        QTest::newRow("leading zeros") << "007" << true << 7;
        QTest::newRow("negative") << "-5" << true << -5;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // One above the largest int must fail rather than give a value.
        QTest::newRow("overflow") << "2147483648" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        // No blanks are skipped, so a leading space makes the text invalid.
        QTest::newRow("blank around") << " 1" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("letters") << "12a" << false << 0;
    }
    void toInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        if (ok) {
            QCOMPARE(StrToInt(text), value);
        } else {
            try {
                StrToInt(text);
                QFAIL("no error");
            } catch (const ConvertError& e) {
                // The error message quotes the rejected text in double quotes, as in "12a".
                QVERIFY(e.message().contains(QLatin1Char('"') + text + QLatin1Char('"')));
            }
        }
    }

    void toFloatIgnoresLocale()
    {
        // In this locale the decimal separator is a comma, yet StrToFloat still reads the dot and
        // rejects the comma.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Chile));
        QCOMPARE(StrToFloat(QStringLiteral("595.276")), 595.276);
        QCOMPARE(StrToFloat(QStringLiteral("792")), 792.0);
        QVERIFY_THROWS_EXCEPTION(ConvertError, StrToFloat(QStringLiteral("595,276")));
        QVERIFY_THROWS_EXCEPTION(ConvertError, StrToFloat(QString()));
        // Restores the default locale so later slots do not run under the Chilean one.
        QLocale::setDefault(QLocale::c());
    }

    void toBool_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: conversion error
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("true") << "true" << 1;
        // Both -1 and 1 read as true. The word forms ignore letter case, as the FALSE row shows.
        QTest::newRow("-1") << "-1" << 1;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("FALSE") << "FALSE" << 0;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("yes") << "yes" << -1;
    }
    void toBool()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        if (expected < 0)
            QVERIFY_THROWS_EXCEPTION(ConvertError, StrToBool(text));
        else
            QCOMPARE(StrToBool(text), expected == 1);
    }
};

QTEST_APPLESS_MAIN(TestTextUtils)
#include "test_textutils.moc"
