// The form utilities: colours written $BBGGRR, the required-field check and the colour-restoring
// change handler, centring, and opening a path with the desktop.
#include "utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest>

namespace
{

// A line edit subclass that adds nothing of its own. The row "a derived edit does not count" lists
// it and still expects a pass with nothing painted, so the required-field check looks at the exact
// field class, not at anything inherited from it.
class DerivedEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
};

// Creates a T under parent and gives it the object name the check looks up. It also paints the
// widget in the normal field colour, so every widget starts at Field and painted() can tell
// exactly which ones the check turned to Required.
template <typename T> T* named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    SetFieldColor(w, BgrColor(FormColors::Field));
    return w;
}

// A form whose fields are nested in panels: blank ones, filled ones, and widgets that are never
// fields (a derived edit, the edits inside a spin box and a combo box, labels, check boxes).
struct Form {
    // Root of the search: ValidateRequiredControls is given this widget. Every other widget hangs
    // below it through its parents and is deleted with it.
    QWidget owner;
    // Holds only blanks and a tab, so it counts as empty.
    QLineEdit* blankEdit;
    QLineEdit* filledEdit;
    // Editable, with text "4" while its items are "0" to "3": its text matches no item, so it
    // fails.
    QComboBox* unmatchedCombo;
    // Its text "  desatendido " matches the item "Desatendido" only after trimming and ignoring
    // case. Each requiredSelection row expects it to stay unpainted, so the match is made that
    // way.
    QComboBox* matchedCombo;
    QPlainTextEdit* blankMemo;
    QTextEdit* blankRich;
    QLineEdit* derived;
    QList<QWidget*> fields;

    // Placed so that the order on the form is not the order of creation: on the owner, the
    // combo box and the rich text share the top row (rich text left), then the blank edit, the
    // blank combo box and the memo.
    Form()
    {
        // Panel1 sits at y 100 on the owner, and Panel2 at y 50 inside it, so Panel2's children
        // are 150 pixels down on the owner. The blank edit lands at (10, 190), the unmatched combo
        // at (200, 150), the rich text at (10, 150), the blank combo at (0, 240) and the memo at
        // (0, 300).
        auto* panel = named<QFrame>(&owner, "Panel1");
        panel->setGeometry(0, 100, 400, 300);
        auto* inner = named<QFrame>(panel, "Panel2");
        inner->setGeometry(0, 50, 400, 200);
        blankEdit = named<QLineEdit>(inner, "TxtBlank");
        blankEdit->move(10, 40);
        blankEdit->setText(QStringLiteral(" \t "));
        filledEdit = named<QLineEdit>(panel, "TxtFilled");
        filledEdit->setText(QStringLiteral("x"));
        unmatchedCombo = named<QComboBox>(inner, "CmbCertificacion");
        unmatchedCombo->setEditable(true);
        unmatchedCombo->addItems(
            {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        unmatchedCombo->setEditText(QStringLiteral("4"));
        unmatchedCombo->move(200, 0);
        matchedCombo = named<QComboBox>(panel, "CmbProposito");
        matchedCombo->setEditable(true);
        matchedCombo->addItems({QStringLiteral("Propósito General"), QStringLiteral("Desatendido")});
        matchedCombo->setEditText(QStringLiteral("  desatendido "));
        blankMemo = named<QPlainTextEdit>(&owner, "MemoNotas");
        blankMemo->move(0, 300);
        blankRich = named<QTextEdit>(inner, "RichTexto");
        blankRich->move(10, 0);
        derived = named<DerivedEdit>(panel, "TxtDerived");
        auto* blankCombo = named<QComboBox>(inner, "CmbVacio");
        blankCombo->move(0, 90);
        blankCombo->setEditable(true);
        // The combo's own line edit gets a name so that listing it can be tried. It stays a part
        // of the combo, not a field.
        blankCombo->lineEdit()->setObjectName(QStringLiteral("TxtInsideCombo"));
        auto* scroll = named<QScrollArea>(&owner, "Scroll1");
        auto* spin = named<QSpinBox>(scroll, "SpnPagina");
        // Empties the spin box's inner edit. If internal edits were checked, this one would fail.
        spin->findChild<QLineEdit*>()->clear();
        named<QLabel>(panel, "LblTitle");
        named<QCheckBox>(panel, "ChkVisible");
        fields = {blankEdit, filledEdit, unmatchedCombo, matchedCombo, blankMemo, blankRich, derived};
    }

    // Names of the widgets now in the Required colour, sorted so the comparison does not depend on
    // the order findChildren returns. Unnamed widgets and Qt's internal "qt_" children are
    // skipped.
    QStringList painted() const
    {
        QStringList names;
        const QList<QWidget*> all = owner.findChildren<QWidget*>();
        for (QWidget* w : all)
            // (Parts of a painted widget share its colour: count the named widgets only.)
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) &&
                !qobject_cast<QComboBox*>(w->parentWidget()) &&
                FieldColor(w) == BgrColor(FormColors::Required))
                names << w->objectName();
        names.sort();
        return names;
    }
};

} // namespace

class TestFormUtils : public QObject
{
    Q_OBJECT
public:
    // Invokable so QDesktopServices can call it by name; records each URL it is handed.
    Q_INVOKABLE void openUrl(const QUrl& url) { m_opened << url; }

private:
    QList<QUrl> m_opened;

private Q_SLOTS:
    void bgrColors()
    {
        // BgrColor reads an integer as $BBGGRR. In 0x0000FF the lowest byte is red, so the result
        // is pure red.
        QCOMPARE(BgrColor(FormColors::Required), QColor(255, 66, 66));
        QCOMPARE(BgrColor(FormColors::Field), QColor(0xE9, 0xEF, 0xF5));
        QCOMPARE(BgrColor(0x0000FF), QColor(Qt::red));
    }

    void requiredSelection_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("onlyListed");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("painted");
        // The expected first failing field is the topmost one, and on one row the leftmost. It is
        // not the first one created.
        QTest::addColumn<QString>("first"); // the failing field first on the form
        const QStringList failing{"CmbCertificacion", "CmbVacio", "MemoNotas", "RichTexto", "TxtBlank"};
        // Nothing listed and onlyListed false checks every field. Five fail: TxtFilled has text,
        // the matched combo matches, and the derived edit is no field. RichTexto at (10, 150) is
        // the first, above TxtBlank at y 190.
        QTest::newRow("every field") << QStringList() << false << false << failing << "RichTexto";
        // With onlyListed true and an empty list nothing is checked. The check passes and reports
        // no failing field.
        QTest::newRow("nothing listed") << QStringList() << true << true << QStringList() << "";
        // Names are matched without regard to case. "TXTFILLED" is checked and passes, so only
        // TxtBlank is painted.
        QTest::newRow("listed, in other case")
            << QStringList{"txtblank", "TXTFILLED"} << true << false << QStringList{"TxtBlank"} << "TxtBlank";
        // With onlyListed false the names are the fields left out. Leaving out all five failing
        // ones makes the check pass.
        QTest::newRow("all failing left out") << failing << false << true << QStringList() << "";
        QTest::newRow("two left out") << QStringList{"TxtBlank", "cmbcertificacion"} << false << false
                                      << QStringList{"CmbVacio", "MemoNotas", "RichTexto"} << "RichTexto";
        // CmbCertificacion was created after TxtBlank, but it lies at y 150 against 190, so it is
        // reported first.
        QTest::newRow("made first, lower on the form")
            << QStringList{"TxtBlank", "CmbCertificacion"} << true << false
            << QStringList{"CmbCertificacion", "TxtBlank"} << "CmbCertificacion";
        // Both are at y 150. The rich text at x 10 comes before the combo at x 200.
        QTest::newRow("same row: the left one")
            << QStringList{"CmbCertificacion", "RichTexto"} << true << false
            << QStringList{"CmbCertificacion", "RichTexto"} << "RichTexto";
        // Labels, check boxes, panels and unknown names are ignored rather than reported.
        QTest::newRow("names that are no fields") << QStringList{"ChkVisible", "LblTitle", "Panel1", "Nadie"}
                                                  << true << true << QStringList() << "";
        QTest::newRow("a derived edit does not count")
            << QStringList{"TxtDerived"} << true << true << QStringList() << "";
        // A spin box, its inner edit under Qt's internal name, and a combo's line edit never
        // count, although the spin box's edit is empty.
        QTest::newRow("internal edits do not count")
            << QStringList{"SpnPagina", "qt_spinbox_lineedit", "TxtInsideCombo"} << true << true
            << QStringList() << "";
    }
    void requiredSelection()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, onlyListed);
        QFETCH(bool, result);
        QFETCH(QStringList, painted);
        QFETCH(QString, first);
        Form form;
        // A field that passes keeps the colour it has: the check never restores.
        const QColor marker(1, 2, 3);
        SetFieldColor(form.filledEdit, marker);

        // Seeded with a non-null widget, so the comparison below proves the check writes null when
        // nothing fails.
        QWidget* firstFailed = &form.owner;
        // The check's return value: true when no checked field fails.
        QCOMPARE(ValidateRequiredControls(&form.owner, names, onlyListed, &firstFailed), result);
        QCOMPARE(firstFailed ? firstFailed->objectName() : QString(), first);
        QCOMPARE(form.painted(), painted);
        // A passing field keeps its marker colour. The check never paints a field back to normal.
        QCOMPARE(FieldColor(form.filledEdit), marker);
        QCOMPARE(FieldColor(form.matchedCombo), BgrColor(FormColors::Field));
    }

    // A painted field returns to the normal colour at its first non-blank change; the next check
    // paints a combo again while its text matches none of its items.
    void changeRestoresColour()
    {
        Form form;
        // Wires each text change to RestoreFieldColor. The combo is reached through its line edit,
        // but the combo is the widget that gets recoloured.
        for (QLineEdit* e : {form.blankEdit, form.unmatchedCombo->lineEdit()}) {
            QWidget* field = e == form.blankEdit ? static_cast<QWidget*>(e) : form.unmatchedCombo;
            QObject::connect(e, &QLineEdit::textChanged, field,
                             [field](const QString& t) { RestoreFieldColor(field, t); });
        }
        QVERIFY(!ValidateRequiredControls(&form.owner, {"TxtBlank", "CmbCertificacion"}, true));

        // A change to blanks only leaves the Required colour in place.
        form.blankEdit->setText(QStringLiteral("   "));
        QCOMPARE(FieldColor(form.blankEdit), BgrColor(FormColors::Required));
        form.blankEdit->setText(QStringLiteral(" a"));
        QCOMPARE(FieldColor(form.blankEdit), BgrColor(FormColors::Field));
        // Clearing after the restore does not paint again; only the check paints.
        form.blankEdit->clear();
        QCOMPARE(FieldColor(form.blankEdit), BgrColor(FormColors::Field));

        // "5" matches no item either, but the change handler only looks for non-blank text, so the
        // colour goes back.
        form.unmatchedCombo->setEditText(QStringLiteral("5"));
        QCOMPARE(FieldColor(form.unmatchedCombo), BgrColor(FormColors::Field));
        // The next check paints the combo again, because "5" is not among "0" to "3".
        QVERIFY(!ValidateRequiredControls(&form.owner, {"CmbCertificacion"}, true));
        QCOMPARE(FieldColor(form.unmatchedCombo), BgrColor(FormColors::Required));
        form.unmatchedCombo->setEditText(QStringLiteral("3"));
        QVERIFY(ValidateRequiredControls(&form.owner, {"CmbCertificacion"}, true));
        // Normal again through the change to "3", since the passing check itself restores nothing.
        QCOMPARE(FieldColor(form.unmatchedCombo), BgrColor(FormColors::Field));
    }

    void center_data()
    {
        QTest::addColumn<QRect>("reference");
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QPoint>("topLeft");
        // Each half is truncated on its own: x = 100 + 100/2 - 51/2 = 100 + 50 - 25 = 125, and y =
        // 50 + 40 - 15 = 75. Halving the difference instead, (100 - 51)/2 = 24, would give 124.
        QTest::newRow("halves truncated separately")
            << QRect(100, 50, 100, 80) << QSize(51, 31) << QPoint(125, 75);
        // 101/2 - 50/2 = 50 - 25 = 25, and 81/2 - 30/2 = 40 - 15 = 25.
        QTest::newRow("odd reference") << QRect(0, 0, 101, 81) << QSize(50, 30) << QPoint(25, 25);
        // x = 10 + 10 - 30 = -10 and y = 10 + 10 - 20 = 0. A child widget is not held inside the
        // reference.
        QTest::newRow("larger than the reference")
            << QRect(10, 10, 20, 20) << QSize(61, 41) << QPoint(-10, 0);
    }
    void center()
    {
        QFETCH(QRect, reference);
        QFETCH(QSize, control);
        QFETCH(QPoint, topLeft);
        QWidget parent;
        QWidget ref(&parent);
        QWidget ctl(&parent);
        ref.setGeometry(reference);
        ctl.resize(control);
        CenterControl(&ref, &ctl);
        QCOMPARE(ctl.pos(), topLeft);
        // Only the position changes, never the size.
        QCOMPARE(ctl.size(), control);
    }

    // A window's frame goes where it lies on the screen's free area, moved as little as needed; a
    // frame larger than the area keeps its top left corner, title bar and menu, on the screen.
    void keepFrameOnScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");
        const QRect laptop(0, 0, 1024, 600);
        QTest::newRow("fits") << QRect(100, 100, 400, 300) << laptop << QPoint(100, 100);
        QTest::newRow("just fits") << QRect(0, 0, 1024, 600) << laptop << QPoint(0, 0);
        // Right edge 1200 > 1024 gives x = 1024 - 400 = 624. Bottom 750 > 600 gives y = 600 - 300
        // = 300.
        QTest::newRow("past the right and bottom edges")
            << QRect(800, 450, 400, 300) << laptop << QPoint(624, 300);
        QTest::newRow("past the left and top edges") << QRect(-50, -20, 400, 300) << laptop << QPoint(0, 0);
        QTest::newRow("larger than the screen, centred on it")
            << QRect(-23, -77, 1070, 754) << laptop << QPoint(0, 0);
        // Only the axis that overflows snaps to the area's edge; y keeps 100.
        QTest::newRow("wider only") << QRect(-23, 100, 1070, 300) << laptop << QPoint(0, 100);
        QTest::newRow("higher only") << QRect(100, -77, 400, 754) << laptop << QPoint(100, 0);
        // The area starts at (1024, 30), so x 900 and y -10 are both pulled to its corner.
        QTest::newRow("second screen below a panel")
            << QRect(900, -10, 400, 300) << QRect(1024, 30, 1280, 994) << QPoint(1024, 30);
        QTest::newRow("larger than the second screen")
            << QRect(1100, 40, 1400, 1100) << QRect(1024, 30, 1280, 994) << QPoint(1024, 30);
    }
    void keepFrameOnScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        // A pure function on rectangles, so no window or real screen is involved.
        QCOMPARE(KeepFrameOnScreen(frame, available), topLeft);
    }

    // Windows centred on the screen or over another window stay on the screen's free area.
    void windowsStayOnTheScreen()
    {
        // Uses the primary screen's real free area, which differs between machines; the
        // expectations are built from it.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget large;
        // 300 by 200 larger than the area, so it is pinned to the area's top left corner instead
        // of centred.
        large.resize(available.size() + QSize(300, 200));
        CenterOnScreen(&large);
        QCOMPARE(large.pos(), available.topLeft());

        QWidget reference;
        // Centring 300 by 200 over a 100 by 80 window at the area's corner would put the dialog
        // 100 left of it and 60 above it. The parentless dialog is pushed back to the corner.
        reference.setGeometry(QRect(available.topLeft(), QSize(100, 80)));
        QWidget dialog;
        dialog.resize(300, 200);
        CenterControl(&reference, &dialog);
        QCOMPARE(dialog.pos(), available.topLeft());
    }

    void openWithShellHandsOverAFileUrl()
    {
        // Routes file URLs to this object's openUrl, so nothing is really opened. The path's blank
        // and ñ show that the URL turns back into the same local path.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
        const QString path = QDir::tempPath() + QStringLiteral("/mis firmas/contrato ñ.pdf");
        OpenWithShell(path);
        // Unset before the comparisons, so a failing compare, which returns at once, does not
        // leave the handler installed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0].toLocalFile(), path);
    }
};

// Creates the application the widgets need and runs every private slot as a test.
QTEST_MAIN(TestFormUtils)
#include "test_formutils.moc"
