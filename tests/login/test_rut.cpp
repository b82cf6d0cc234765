// The RUT routines, and the RUT field's key filter and exit step in the two behaviours the forms
// use (the registration window keeps the dots, the configuration form drops them).
#include "dialogrecorder.h"
#include "utils.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

// Registers RutFieldStyle with the meta-type system so exitStep_data can use it as a column type.
Q_DECLARE_METATYPE(RutFieldStyle)

namespace
{

// A window with a RUT field bound like the forms bind theirs, and a second edit to move to.
struct RutForm {
    QWidget window;
    // Members are initialised in declaration order, so window exists before the two edits are
    // created as its children, and it deletes them when the form goes away.
    QLineEdit* rut = new QLineEdit(&window);
    QLineEdit* next = new QLineEdit(&window);

    explicit RutForm(RutFieldStyle style)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(rut);
        layout->addWidget(next);
        // EditEvents is parented to the RUT edit; its KeyPress passes the typed character by
        // reference so RutKeyFilter can change it, and Exit runs RutFieldExit with the style this
        // form was built with.
        auto* events = new EditEvents(rut);
        QObject::connect(events, &EditEvents::KeyPress, [](QChar& key) { RutKeyFilter(key); });
        QObject::connect(events, &EditEvents::Exit, [this, style] { RutFieldExit(rut, style); });
        // The window is shown and made active and the RUT is focused, so that moving focus to next
        // later is a real focus-out that triggers the exit step.
        window.show();
        QApplication::setActiveWindow(&window);
        rut->setFocus();
    }
};

} // namespace

class TestRut : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows trace the modulo 11 check: for 12345678 the digits from the right times the weights
    // 2,3,4,5,6,7,2,3 give 16+21+24+25+24+21+4+3 = 138, remainder 6, and 11 - 6 = 5.
    void checkDigit_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("digit");
        QTest::newRow("12345678") << "12345678"
                                  << "5";
        // 10000013 gives 3×2 + 1×3 + 1×3 = 12, remainder 1, and 11 - 1 = 10 is shown as K;
        // 10000004 gives 4×2 + 1×3 = 11, remainder 0, which gives 0, as does an empty body with
        // sum 0.
        QTest::newRow("remainder 1 gives K") << "10000013"
                                             << "K";
        QTest::newRow("remainder 0 gives 0") << "10000004"
                                             << "0";
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("blanks around") << " 12345678\t"
                                       << "5";
        // For 1234567890 the weights run 2 to 7 and then restart at 2 for the last four digits:
        // sum 195, remainder 8, digit 3.
        QTest::newRow("weights start again after 7") << "1234567890"
                                                     << "3";
        // Any character other than an ASCII digit, dots included, makes the result E.
        QTest::newRow("a letter") << "12a45678"
                                  << "E";
        QTest::newRow("a dot") << "12.345.678"
                               << "E";
        QTest::newRow("a non-ASCII digit") << QStringLiteral("12٣45678") << "E";
    }
    void checkDigit()
    {
        QFETCH(QString, body);
        QFETCH(QString, digit);
        QCOMPARE(RutCheckDigit(body), digit);
    }

    // Rows expect leading zeros, dots and dashes removed, the last character taken as the check
    // digit, a dot every three digits from the right and a dash before the digit.
    void format_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("typed") << "123456785"
                               << "12.345.678-5";
        QTest::newRow("already formatted") << "12.345.678-5"
                                           << "12.345.678-5";
        QTest::newRow("leading zeros go") << "0123456785"
                                          << "12.345.678-5";
        QTest::newRow("one group of thousands") << "10005"
                                                << "1.000-5";
        QTest::newRow("no thousands") << "9995"
                                      << "999-5";
        QTest::newRow("lower-case k kept") << "10000013k"
                                           << "10.000.013-k";
        // The number 2147483647, the largest 32-bit signed int, is formatted; 2147483648 is not,
        // and its text comes back unchanged.
        QTest::newRow("largest number") << "21474836471"
                                        << "2.147.483.647-1";
        QTest::newRow("number too large") << "21474836481"
                                          << "21474836481";
        QTest::newRow("K inside the number") << "12K456785"
                                             << "12K456785";
        // When formatting fails, dashes and dots are still removed, so 1-2.K-4 becomes 12K4.
        QTest::newRow("dashes and dots stripped on failure") << "1-2.K-4"
                                                             << "12K4";
        QTest::newRow("one character") << "5"
                                       << "5";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only dashes") << "--"
                                     << "";
    }
    void format()
    {
        QFETCH(QString, text);
        QFETCH(QString, formatted);
        QCOMPARE(FormatRut(text), formatted);
    }

    // A valid RUT needs a dash before a single check digit that matches the number; blanks around
    // it and extra dashes are ignored, and k is accepted in either case.
    void valid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("formatted") << "12.345.678-5" << true;
        QTest::newRow("without dots") << "12345678-5" << true;
        QTest::newRow("k in lower case") << "10.000.013-k" << true;
        QTest::newRow("K") << "10000013-K" << true;
        QTest::newRow("blanks and extra dashes") << " --12345678--5- " << true;
        QTest::newRow("wrong digit") << "12.345.678-4" << false;
        QTest::newRow("no dash") << "123456785" << false;
        QTest::newRow("two-character digit") << "12345678-55" << false;
        QTest::newRow("letter in the number") << "12a45678-E" << false;
        QTest::newRow("one character") << "5" << false;
        QTest::newRow("empty") << "" << false;
    }
    void valid()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsValidRut(text), valid);
    }

    // Only digits and k or K pass the key filter; every other character, Return included, is
    // dropped before it reaches the edit.
    void keyFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits and K pass") << "12345678k9K0"
                                           << "12345678k9K0";
        QTest::newRow("punctuation, blanks and letters dropped") << "12.345-678 a5x"
                                                                 << "123456785";
        QTest::newRow("enter dropped") << "12\r3"
                                       << "123";
    }
    void keyFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        RutForm form(RutFieldStyle::Formatted);
        QTest::keyClicks(form.rut, typed);
        QCOMPARE(form.rut->text(), shown);
        // Editing keys still work.
        QTest::keyClick(form.rut, Qt::Key_Backspace);
        QCOMPARE(form.rut->text(), shown.chopped(1));
        QTest::keyClick(form.rut, Qt::Key_Home);
        QTest::keyClick(form.rut, Qt::Key_Delete);
        QCOMPARE(form.rut->text(), shown.chopped(1).mid(1));
    }

    void exitStep_data()
    {
        QTest::addColumn<RutFieldStyle>("style");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("locked");
        // Adds two rows per case, one for each style, each with the text expected in that style
        // and the same lock outcome.
        const auto both = [](const char* name, const QString& typed, const QString& formatted,
                             const QString& withoutDots, bool locked) {
            QTest::addRow("%s, registration", name)
                << RutFieldStyle::Formatted << typed << formatted << locked;
            QTest::addRow("%s, configuration", name)
                << RutFieldStyle::WithoutDots << typed << withoutDots << locked;
        };
        both("valid", "123456785", "12.345.678-5", "12345678-5", true);
        both("valid with k", "10000013k", "10.000.013-k", "10000013-k", true);
        both("blanks around", "  123456785 ", "12.345.678-5", "12345678-5", true);
        // A wrong check digit, a number without its digit, a single digit and a number too large
        // to format are all cleared, left unlocked and reported.
        both("wrong check digit", "123456784", "", "", false);
        both("number without its digit", "12345678", "", "", false);
        both("single digit", "5", "", "", false);
        both("number too large", "99999999999", "", "", false);
    }
    void exitStep()
    {
        QFETCH(RutFieldStyle, style);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, locked);
        // The recorder is created before the form so that any box the exit step raises is
        // captured.
        DialogRecorder dialogs;
        RutForm form(style);
        // Without an active window the focus change would deliver no focus-out and the exit step
        // would not run.
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.rut->setText(typed); // text set otherwise than typed is checked the same way
        // Moving focus to the second edit is what runs the exit step.
        form.next->setFocus();

        QCOMPARE(form.rut->text(), shown);
        QCOMPARE(form.rut->isEnabled(), !locked);
        if (locked) {
            QVERIFY(dialogs.messages.isEmpty());
            QCOMPARE(form.window.focusWidget(), form.next);
        } else {
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(dialogs.messages[0].text, QStringLiteral("El RUN ingresado es inválido."));
            QCOMPARE(dialogs.messages[0].caption, QStringLiteral("DIZOVERE"));
            QCOMPARE(dialogs.messages[0].icon, BoxIcon::Error);
            // On an invalid RUT the exit step pulls focus back to the RUT edit.
            QCOMPARE(form.window.focusWidget(), form.rut);
            QVERIFY(form.rut->hasFocus());
        }
    }

    void leavingABlankFieldDoesNothing()
    {
        DialogRecorder dialogs;
        RutForm form(RutFieldStyle::WithoutDots);
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        // A field of blanks only is left as it is, stays enabled, raises no box and lets focus go
        // to next.
        form.rut->setText(QStringLiteral("   "));
        form.next->setFocus();
        QCOMPARE(form.rut->text(), QStringLiteral("   "));
        QVERIFY(form.rut->isEnabled());
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(form.window.focusWidget(), form.next);
    }

    // Switching to another window is not leaving the field.
    void windowDeactivationIsNoExit()
    {
        DialogRecorder dialogs;
        RutForm form(RutFieldStyle::Formatted);
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        // The text 1 alone is invalid, so an exit step run here would raise a box; none appears
        // and the text is kept.
        form.rut->setText(QStringLiteral("1"));
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(form.rut->text(), QStringLiteral("1"));
    }
};

QTEST_MAIN(TestRut)
#include "test_rut.moc"
