// The configuration form against a real store in a temporary installation folder: saving each
// method, the required fields, the recovery of a stored profile, the conversions into the shared
// state, and the imports of configurations and key stores.
#include "configtest.h"

#include "cryptclass.h"
#include "errors.h"
#include "fifowatch.h"
#include "namevalue.h"
#include "profile.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <sys/stat.h>

using namespace ConfigTest;

namespace
{

// The third entry of the certification list, the text for level 2. Choosing index 2 stores this
// exact text in certlevel, and the same choice sets GCertLevel to 2.
const QString kLevel2 = QStringLiteral("2 - CERTIFICADO, SE PERMITE LLENADO DE FORMULARIOS");

// Sql returns the single profile row with its columns joined by '|', so splitting gives one entry
// per column in the order named here. Index 8 is keystorepath, which importedP12SavesAgain reads.
// The three encrypted columns are left out and checked one at a time through StoredSecret.
QStringList StoredRow()
{
    return Sql(QStringLiteral(
                   "SELECT cod_usuario, metodo_firma, visible, reason, location, certlevel, sigfield, "
                   "pkcs11path, keystorepath, signimage, purpose, entity, open_signed, open_folder, "
                   "add_qr, qr_url, url_descr FROM perfiles;"))
        .split(QLatin1Char('|'));
}

// The column holds ciphertext under kPassword. Decrypting it back to the typed text proves the
// round trip, and the plain-text check in save proves the raw column is not the text itself.
QString StoredSecret(const char* column)
{
    TCryptClass crypt;
    return crypt.Decrypt(Sql(QStringLiteral("SELECT %1 FROM perfiles;").arg(QLatin1String(column))),
                         kPassword);
}

// Zero means nothing was stored. Every test of a refused save expects this.
int ProfileRows()
{
    return Sql(QStringLiteral("SELECT count(*) FROM perfiles;")).toInt();
}

// Whether the whole of a part of the form lies in the form's visible area.
bool InView(QWidget* part)
{
    QWidget* viewport = Child<QScrollArea>("ScrollBox1")->viewport();
    // The part's top-left corner is mapped into the viewport's coordinates, and its whole
    // rectangle must fit inside the viewport, so a field only partly scrolled into view still
    // counts as out of view.
    return viewport->rect().contains(QRect(part->mapTo(viewport, QPoint()), part->size()));
}

} // namespace

// Each slot runs against its own Fixture, built in init and dropped in cleanup, so no store, file
// or dialog answer carries over from one test into the next.
class TestConfig : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // A fresh fixture for every test function, and for every data row of a data-driven one. A
        // test must not start if the temporary installation folder could not be made.
        m_fx = std::make_unique<Fixture>();
        QVERIFY(m_fx->install.isValid());
    }
    // Dropping the fixture here, after each test, lets the next test start from an empty
    // installation.
    void cleanup() { m_fx.reset(); }

    // Qt Test calls each slot that has a matching _data slot once for every row added there, under
    // that row's name.
    void save_data();
    void save();
    void methodWarning();
    void requiredFields_data();
    void requiredFields();
    void methodSwitch();
    void methodsInTabChain();
    void methodByKeyboard_data();
    void methodByKeyboard();
    void wheelScrollsForm();
    void recovery_data();
    void recovery();
    void noProfile();
    void conversions_data();
    void conversions();
    void certification_data();
    void certification();
    void imports_data();
    void imports();
    void importAgain();
    void importOverOther_data();
    void importOverOther();
    void importUnusable_data();
    void importUnusable();
    void importedP12SavesAgain();
    void outputFile();

private:
    // Fills every field a user can reach without choosing a signing method, so each test then
    // decides which method picture, if any, gets clicked.
    void fillEverything();
    std::unique_ptr<Fixture> m_fx;
};

// Every field a user can fill, with the two files imported from the user's own folder.
void TestConfig::fillEverything()
{
    // The two answers are taken in the order the dialogs open: the configuration button asks
    // first, the key store button second. Swapping the two clicks below would hand each button the
    // other's file, and the import would refuse it.
    QVERIFY(WriteFile(m_fx->doc(QStringLiteral("token.cfg")), "name = SoftHSM\n"));
    QVERIFY(WriteFile(m_fx->doc(QStringLiteral("ana.pfx")), "PFX"));
    m_fx->dialogs.fileAnswers << m_fx->doc(QStringLiteral("token.cfg"))
                              << m_fx->doc(QStringLiteral("ana.pfx"));
    Click("CmdSeleccionar1");
    Click("CmdSeleccionar2");
    // Index 2 stores kLevel2 and gives GCertLevel 2.
    Combo("CmbCertificacion")->setCurrentIndex(2);
    // Leading and trailing blanks here and in the secret show that the save trims these texts: "
    // Aprobado " is stored as "Aprobado" and " sécret " as "sécret".
    Edit("TxtReason")->setText(QStringLiteral(" Aprobado "));
    Edit("TxtLocation")->setText(QStringLiteral("Santiago"));
    Edit("TxtFieldName")->setText(QStringLiteral("Firma1"));
    Edit("TxtEntidad")->setText(QStringLiteral("Subsecretaría"));
    Combo("CmbProposito")->setCurrentIndex(1);
    // Nine digits typed; the form shows them as "12345678-5", and the part before the dash,
    // "12345678", becomes GRun.
    TypeRut(QStringLiteral("123456785"));
    Edit("TxtHsmUrl")->setText(QStringLiteral("https://hsm.example/api"));
    Edit("TxtClaveSecreta")->setText(QStringLiteral(" sécret "));
    // A quote and an '=' inside the value must come through the store and the name=value list
    // whole, as "apitokenkey=tok'en=1".
    Edit("TxtTokenKey")->setText(QStringLiteral("tok'en=1"));
    // The trailing blank is kept, since the QR URL is stored exactly as typed.
    Edit("TxtUrlQR")->setText(QStringLiteral("https://qr.example/ "));
    Edit("TxtDescrUrl")->setText(QStringLiteral("valida en qr.example"));
    Check("ChkOpenSigned")->setChecked(true);
    // No step so far raised a dialog; a refused import would have shown a warning here.
    QCOMPARE(m_fx->dialogs.messages.size(), 0);
}

void TestConfig::save_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("uncheckQr");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("addQr");
    // Only the remote-service rows can store add_qr as True. Choosing the token or the key store
    // disables ChkQr and unchecks it (see methodSwitch), so those rows expect False without
    // unchecking it themselves.
    QTest::newRow("remote service with QR") << "ImageFirmaGob" << false << "stFirmaGOB"
                                            << "True";
    QTest::newRow("remote service without QR") << "ImageFirmaGob" << true << "stFirmaGOB"
                                               << "False";
    QTest::newRow("token") << "ImageUsb" << false << "stToken"
                           << "False";
    QTest::newRow("key store") << "ImagePFX" << false << "stPFX"
                               << "False";
}

// The stored row, the profile list and the shared state after "Guardar".
void TestConfig::save()
{
    QFETCH(QString, image);
    QFETCH(bool, uncheckQr);
    QFETCH(QString, method);
    QFETCH(QString, addQr);
    TFConfig* form = Fixture::Open();
    fillEverything();
    QCOMPARE(Edit("TxtRut")->text(), QStringLiteral("12345678-5"));
    // The row's picture name picks the method; Picture looks the child up by its Latin-1 object
    // name.
    MouseClick(Picture(image.toLatin1().constData()));
    if (uncheckQr)
        Check("ChkQr")->setChecked(false);
    // The guard turns null once the form is deleted after a successful save. QTRY_VERIFY keeps
    // polling because that deletion may happen later in the event loop rather than inside the
    // click.
    QPointer<TFConfig> guard(form);
    Click("CmdSave");

    // A successful save shows exactly one message: the confirmation that a profile was created.
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text, QStringLiteral("Perfil creado correctamente."));
    QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Information);
    QTRY_VERIFY(!guard);
    // File names bare, the QR URLs as typed, every other text trimmed.
    QCOMPARE(StoredRow(),
             QStringList({"7", method, "0", "Aprobado", "Santiago", kLevel2, "Firma1", "token.cfg", "ana.pfx",
                          "", "Propósito General", "Subsecretaría", "True", "False", addQr,
                          "https://qr.example/ ", "valida en qr.example"}));
    QCOMPARE(StoredSecret("apitokenkey"), QStringLiteral("tok'en=1"));
    QCOMPARE(StoredSecret("secretkey"), QStringLiteral("sécret"));
    QCOMPARE(StoredSecret("apiurl"), QStringLiteral("https://hsm.example/api"));
    // The plain secret must not appear anywhere in the raw column.
    QVERIFY(!Sql(QStringLiteral("SELECT secretkey FROM perfiles;")).contains(QStringLiteral("sécret")));

    // The fixture captures the name=value list the save hands over. Unlike the stored row, it
    // carries the three secrets in clear, placed after signimage, and the other values match the
    // trimmed stored ones.
    QCOMPARE(m_fx->localConfig, QStringList({"cod_usuario=7",
                                             "metodo_firma=" + method,
                                             "visible=0",
                                             "reason=Aprobado",
                                             "location=Santiago",
                                             "certlevel=" + kLevel2,
                                             "sigfield=Firma1",
                                             "pkcs11path=token.cfg",
                                             "keystorepath=ana.pfx",
                                             "signimage=",
                                             "apitokenkey=tok'en=1",
                                             "secretkey=sécret",
                                             "apiurl=https://hsm.example/api",
                                             "purpose=Propósito General",
                                             "entity=Subsecretaría",
                                             "open_signed=True",
                                             "open_folder=False",
                                             "add_qr=" + addQr,
                                             "qr_url=https://qr.example/ ",
                                             "url_descr=valida en qr.example"}));
    QCOMPARE(SignTypeNames[GSignMethod], method);
    QCOMPARE(GCertLevel, 2);
    QCOMPARE(GRun, QStringLiteral("12345678"));
    QCOMPARE(GReason, QStringLiteral("Aprobado"));
    QCOMPARE(GSecretKey, QStringLiteral("sécret"));
    // A bare file name in the profile becomes a full path in the installation: the configuration
    // under conf/, the key store under keystore/.
    QCOMPARE(GPkcs11Conf, m_fx->install.path(QStringLiteral("conf/token.cfg")));
    QCOMPARE(GPfxPath, m_fx->install.path(QStringLiteral("keystore/ana.pfx")));
    // 10, 20, 110 and 70 are the coordinate edits' initial values, the same ones noProfile reads
    // from a fresh form, since fillEverything leaves those edits alone.
    QCOMPARE(QList<int>({GLlx, GLly, GUrx, GUry}), QList<int>({10, 20, 110, 70}));
    QVERIFY(!GVisibleSignature);
}

void TestConfig::methodWarning()
{
    // Everything is filled except the method, so the only reason left to refuse the save is the
    // missing method.
    Fixture::Open();
    fillEverything();
    // Scrolling to the bottom first is what lets the later check prove that the refused save
    // scrolled the form back to its top.
    auto* scroll = Child<QScrollArea>("ScrollBox1")->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    QVERIFY(scroll->value() > 0);
    Click("CmdSave");

    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text,
             QStringLiteral("Debe seleccionar un método de firma para continuar."));
    QCOMPARE(m_fx->dialogs.messages[0].caption, QStringLiteral("DIZOVERE"));
    QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Warning);
    // The refusal paints Panel8 red, and choosing a method gives it back the caption colour.
    QCOMPARE(PanelColor(Child("Panel8")), QColor(Qt::red));
    QCOMPARE(scroll->value(), 0);
    // The form stays open and nothing is stored.
    QVERIFY(FConfig && FConfig->isVisible());
    QCOMPARE(ProfileRows(), 0);

    MouseClick(Picture("ImagePFX"));
    QCOMPARE(PanelColor(Child("Panel8")), BgrColor(FormColors::ActiveCaption));
}

void TestConfig::requiredFields_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("qr");
    // The field name and the text are split at the first '='; whatever follows that '=' is the
    // text.
    QTest::addColumn<QString>("typed"); // field=text typed into a combo box, or empty
    QTest::addColumn<QStringList>("red");
    QTest::addColumn<QString>("scrolledTo"); // the red field first on the form
    // The fields that the remote-service method requires, in form order. Checking the QR box adds
    // the two QR fields to them.
    const QStringList remote = {"CmbCertificacion", "TxtEntidad",      "CmbProposito", "TxtRut",
                                "TxtHsmUrl",        "TxtClaveSecreta", "TxtTokenKey"};
    QTest::newRow("remote service, QR")
        << "ImageFirmaGob" << true << "" << remote + QStringList{"TxtUrlQR", "TxtDescrUrl"}
        << "CmbCertificacion";
    QTest::newRow("remote service, no QR") << "ImageFirmaGob" << false << "" << remote << "CmbCertificacion";
    // "Otro" is not one of CmbProposito's items, so typing it still leaves the purpose red.
    QTest::newRow("purpose not offered")
        << "ImageFirmaGob" << false << "CmbProposito=Otro" << remote << "CmbCertificacion";
    // remote.mid(1) drops CmbCertificacion, which leaves TxtEntidad as the first red field and the
    // one that must be scrolled into view.
    QTest::newRow("remote service, level chosen")
        << "ImageFirmaGob" << false << "CmbCertificacion=" + kLevel2 << remote.mid(1) << "TxtEntidad";
    QTest::newRow("token") << "ImageUsb" << false << "" << QStringList{"CmbCertificacion", "TxtPkcs11"}
                           << "CmbCertificacion";
    QTest::newRow("key store") << "ImagePFX" << false << "" << QStringList{"CmbCertificacion", "TxtPfx"}
                               << "CmbCertificacion";
    // A key store that is not among the offered ones is no key store.
    QTest::newRow("key store typed") << "ImagePFX" << false << "TxtPfx=otro.pfx"
                                     << QStringList{"CmbCertificacion", "TxtPfx"} << "CmbCertificacion";
}

// The blank required fields of the chosen method are painted, the first of them scrolled into
// view, nothing is stored, the form stays.
void TestConfig::requiredFields()
{
    QFETCH(QString, image);
    QFETCH(bool, qr);
    QFETCH(QString, typed);
    QFETCH(QStringList, red);
    QFETCH(QString, scrolledTo);
    Fixture::Open();
    MouseClick(Picture(image.toLatin1().constData()));
    // For the token and key store rows ChkQr is already disabled by the method click, and qr is
    // false for them anyway.
    Check("ChkQr")->setChecked(qr);
    if (!typed.isEmpty())
        Combo(typed.section(QLatin1Char('='), 0, 0).toLatin1().constData())
            ->setEditText(typed.section(QLatin1Char('='), 1));
    QWidget* firstField = Child(scrolledTo.toLatin1().constData());
    // With the form at its top, the field that should be scrolled to must start out of view.
    // Otherwise the check after the save would prove nothing.
    Child<QScrollArea>("ScrollBox1")->verticalScrollBar()->setValue(0);
    QVERIFY(!InView(firstField));
    Click("CmdSave");
    QVERIFY(InView(firstField));

    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text, QStringLiteral("Complete los campos obligatorios."));
    QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Warning);
    // RedFields may list the fields in any order, so both lists are sorted before the two are
    // compared as sets.
    QStringList painted = RedFields();
    painted.sort();
    red.sort();
    QCOMPARE(painted, red);
    QCOMPARE(ProfileRows(), 0);
    QVERIFY(FConfig && FConfig->isVisible());

    // Typing into a painted field gives it its colour back.
    QWidget* first = Child(red.first().toLatin1().constData());
    // When the first red field is a combo box, choosing its second item is the change that must
    // clear the red.
    if (auto* combo = qobject_cast<QComboBox*>(first))
        combo->setCurrentIndex(1);
    QVERIFY(!RedFields().contains(red.first()));
}

void TestConfig::methodSwitch()
{
    Fixture::Open();
    // The colour of an unchosen method's frame, taken once so each check below compares against
    // it.
    const QColor caption = BgrColor(FormColors::ActiveCaption);
    MouseClick(Picture("ImageFirmaGob"));
    // Choosing the remote service enables the QR box, checks it, enables both QR edits and moves
    // the focus into the QR URL.
    QVERIFY(Check("ChkQr")->isEnabled() && Check("ChkQr")->isChecked());
    QVERIFY(Edit("TxtUrlQR")->isEnabled() && Edit("TxtDescrUrl")->isEnabled());
    QCOMPARE(FConfig->focusWidget(), Edit("TxtUrlQR"));
    // Panel6 is enabled only for the remote service and Panel1 only for the other methods; every
    // switch between methods flips both.
    QVERIFY(Child("Panel6")->isEnabled());
    QVERIFY(!Child("Panel1")->isEnabled());
    QCOMPARE(FrameColour("ImageFirmaGob"), QColor(Qt::red));
    QCOMPARE(FrameColour("ImageUsb"), caption);

    MouseClick(Picture("ImageUsb"));
    // Moving to the token unchecks the QR box as well as disabling it, which is why only the
    // remote service can save add_qr as True.
    QVERIFY(!Check("ChkQr")->isEnabled() && !Check("ChkQr")->isChecked());
    QVERIFY(!Edit("TxtUrlQR")->isEnabled() && !Edit("TxtDescrUrl")->isEnabled());
    QVERIFY(!Child("Panel6")->isEnabled());
    QVERIFY(Child("Panel1")->isEnabled());
    QCOMPARE(FrameColour("ImageFirmaGob"), caption);
    QCOMPARE(FrameColour("ImageUsb"), QColor(Qt::red));
    QCOMPARE(FrameColour("ImagePFX"), caption);
    // Choosing is not saving.
    QCOMPARE(GSignMethod, stNone);

    // The focus is moved away first so that the remote click must bring it back to the QR URL. The
    // same click checks ChkQr again after the token click unchecked it.
    Edit("TxtReason")->setFocus();
    MouseClick(Picture("ImageFirmaGob"));
    QVERIFY(Check("ChkQr")->isChecked());
    QCOMPARE(FConfig->focusWidget(), Edit("TxtUrlQR"));
}

// The method pictures are reached by Tab in reading order: after the form's top, before the files.
void TestConfig::methodsInTabChain()
{
    Fixture::Open();
    QStringList chain;
    // Six Tab presses from wherever the form puts the focus, recording the name of each widget
    // reached. Six is enough for the four names expected to come one after another.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        chain << QApplication::focusWidget()->objectName();
    }
    const QStringList inOrder{"ImageFirmaGob", "ImageUsb", "ImagePFX", "TxtEntrada"};
    // The four names must appear next to each other and in this order. On failure the whole chain
    // is printed.
    QVERIFY2(chain.join(' ').contains(inOrder.join(' ')), qPrintable(chain.join(' ')));
    // The very first Tab must land on the remote-service picture.
    QCOMPARE(chain.indexOf("ImageFirmaGob"), 0);
}

// A picture with the focus shows a frame, and Space or Enter chooses its method as a click does.
void TestConfig::methodByKeyboard_data()
{
    // The key is stored as an int and cast back to Qt::Key when it is sent.
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("remote");
    QTest::newRow("Space, token") << int(Qt::Key_Space) << QByteArray("ImageUsb") << false;
    QTest::newRow("Enter, key store") << int(Qt::Key_Return) << QByteArray("ImagePFX") << false;
    QTest::newRow("keypad Enter, remote service")
        << int(Qt::Key_Enter) << QByteArray("ImageFirmaGob") << true;
}
void TestConfig::methodByKeyboard()
{
    QFETCH(int, key);
    QFETCH(QByteArray, image);
    QFETCH(bool, remote);
    Fixture::Open();
    TPictureBox* picture = Picture(image.constData());
    // The focus draws a frame over the picture: it differs from the unfocused one all around.
    const QImage unfocused = picture->grab().toImage();
    picture->setFocus(Qt::TabFocusReason);
    const QImage focused = picture->grab().toImage();
    int changed = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            changed += focused.pixel(x, y) != unfocused.pixel(x, y);
    // More pixels must change than width plus height. For a 100×50 picture the threshold is 150,
    // while a one-pixel frame all around covers 2·100 + 2·48 = 296 pixels, so a frame along only
    // some of its sides falls short.
    QVERIFY2(changed > picture->width() + picture->height(), qPrintable(QString::number(changed)));

    QTest::keyClick(picture, Qt::Key(key));
    QCOMPARE(FrameColour(image.constData()), QColor(Qt::red));
    QCOMPARE(Child("Panel6")->isEnabled(), remote);
    QCOMPARE(Child("Panel1")->isEnabled(), !remote);
    QCOMPARE(Check("ChkQr")->isChecked(), remote);
    // The key chose; it did not press the form's default button as well.
    QVERIFY(m_fx->dialogs.messages.isEmpty());
    QVERIFY(FConfig->isVisible());
}

// The wheel over a combo box the user is not in scrolls the form and leaves the choice alone.
void TestConfig::wheelScrollsForm()
{
    Fixture::Open();
    QComboBox* level = Combo("CmbCertificacion");
    // Start at index 1 with the focus elsewhere, so the combo box does not have it during the
    // first turn.
    level->setCurrentIndex(1);
    Edit("TxtReason")->setFocus();
    auto* bar = Child<QScrollArea>("ScrollBox1")->verticalScrollBar();
    const auto turn = [level] {
        const QPointF at = level->rect().center();
        // One notch of the wheel downward (an angle delta of −120), aimed at the combo box's
        // centre and sent straight to it.
        QWheelEvent wheel(at, level->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(level, &wheel);
    };
    // Without the focus the box keeps its choice and the form's vertical scroll bar moves.
    turn();
    QCOMPARE(level->currentIndex(), 1);
    QVERIFY(bar->value() > 0);

    // Once the box has the focus the same notch picks the next item (index 1 becomes 2), and the
    // form does not move.
    level->setFocus();
    const int scrolled = bar->value();
    turn();
    QCOMPARE(level->currentIndex(), 2);
    QCOMPARE(bar->value(), scrolled);
}

void TestConfig::recovery_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("addQr");
    QTest::addColumn<QString>("framed");
    QTest::newRow("remote service") << "stFirmaGOB"
                                    << "1"
                                    << "Firma-1.png"
                                    << "True"
                                    << "ImageFirmaGob";
    QTest::newRow("token, image not visible") << "stToken"
                                              << "0"
                                              << "Firma-1.png"
                                              << "False"
                                              << "ImageUsb";
    // Firma-9.png is never written, so this row's profile names an image that is missing.
    QTest::newRow("key store, image gone") << "stPFX"
                                           << "1"
                                           << "Firma-9.png"
                                           << "False"
                                           << "ImagePFX";
}

// A stored profile comes back into the controls, and from them into the shared state.
void TestConfig::recovery()
{
    QFETCH(QString, method);
    QFETCH(QString, visible);
    QFETCH(QString, image);
    QFETCH(QString, addQr);
    QFETCH(QString, framed);
    // Files in both folders, one in a subfolder of conf, and a .conf and a .p12. The item lists
    // expected further down show which of them the form offers.
    for (const char* name :
         {"conf/a.cfg", "conf/token.cfg", "conf/b.conf", "keystore/ana.pfx", "keystore/z.p12"})
        QVERIFY(WriteFile(m_fx->install.path(QLatin1String(name)), "x"));
    QVERIFY(QDir().mkpath(m_fx->install.path(QStringLiteral("conf/sub"))));
    QVERIFY(WriteFile(m_fx->install.path(QStringLiteral("conf/sub/c.cfg")), "x"));
    // The only signature image that exists, 60×30 pixels, under firmas/.
    QVERIFY(WritePng(m_fx->install.path(QStringLiteral("firmas/Firma-1.png")), QSize(60, 30), Qt::darkBlue));
    // The sample profile, with four entries overridden per row, is stored as the fixture user's
    // profile before the form is opened.
    QStringList profile = SampleProfile(kUser);
    NvSet(profile, QStringLiteral("metodo_firma"), method);
    NvSet(profile, QStringLiteral("visible"), visible);
    NvSet(profile, QStringLiteral("signimage"), image);
    NvSet(profile, QStringLiteral("add_qr"), addQr);
    SaveUserProfile(profile);
    // Messages from the setup are cleared, and GRun is emptied so that GRun after opening can only
    // have come from the profile.
    m_fx->dialogs.clear();
    GRun.clear();

    Fixture::Open();
    QCOMPARE(m_fx->dialogs.messages.size(), 0);
    const bool remote = method == QLatin1String("stFirmaGOB");
    // Only the stored method's picture gets the red frame.
    for (const char* each : {"ImageFirmaGob", "ImageUsb", "ImagePFX"})
        QCOMPARE(FrameColour(each),
                 framed == QLatin1String(each) ? QColor(Qt::red) : BgrColor(FormColors::ActiveCaption));
    QCOMPARE(Child("Panel6")->isEnabled(), remote);
    // Panel1 stays enabled whichever method was stored.
    QVERIFY(Child("Panel1")->isEnabled());
    // After a load the QR box is enabled only for the remote service. Its checked state follows
    // add_qr, and the QR URL edit's enabled state follows the box.
    QCOMPARE(Check("ChkQr")->isEnabled(), remote);
    QCOMPARE(Check("ChkQr")->isChecked(), addQr == QLatin1String("True"));
    QCOMPARE(Edit("TxtUrlQR")->isEnabled(), addQr == QLatin1String("True"));
    QCOMPARE(Check("ChkVisibleSignature")->isChecked(), visible == QLatin1String("1"));
    // The preview shows the image only when the profile asks for a visible signature and the named
    // file exists. Otherwise the picture is the box's own size and the preview is blank.
    const bool shown = visible == QLatin1String("1") && image == QLatin1String("Firma-1.png");
    QCOMPARE(Picture("Image1")->picture().size(), shown ? QSize(60, 30) : Picture("Image1")->size());
    QCOMPARE(PreviewBlank(), !shown);

    QCOMPARE(Edit("TxtReason")->text(), QStringLiteral("Aprobado"));
    QCOMPARE(Edit("TxtLocation")->text(), QStringLiteral("Santiago"));
    QCOMPARE(Combo("CmbCertificacion")->currentText(), kLevel2);
    QCOMPARE(Edit("TxtFieldName")->text(), QStringLiteral("Firma1"));
    // Quotes, an ampersand, a semicolon and SQL words in the stored texts come back into the edits
    // unchanged.
    QCOMPARE(Edit("TxtUrlQR")->text(), QStringLiteral("https://qr.example/?id=1;DROP TABLE perfiles"));
    QCOMPARE(Edit("TxtDescrUrl")->text(), QStringLiteral("valida en qr.example"));
    QCOMPARE(Edit("TxtEntidad")->text(), QStringLiteral("Subsecretaría \"General\""));
    QCOMPARE(Edit("TxtRut")->text(), QStringLiteral("12345678-5"));
    QCOMPARE(Combo("CmbProposito")->currentText(), QStringLiteral("Propósito General"));
    QCOMPARE(Edit("TxtTokenKey")->text(), QStringLiteral("tok'en=1"));
    QCOMPARE(Edit("TxtClaveSecreta")->text(), QStringLiteral("sécret"));
    QCOMPARE(Edit("TxtHsmUrl")->text(), QStringLiteral("https://api.example/firma?a=1&b='x'"));
    // The stored bare names are selected in the lists.
    QCOMPARE(Combo("TxtPkcs11")->currentText(), QStringLiteral("token.cfg"));
    QCOMPARE(Combo("TxtPfx")->currentText(), QStringLiteral("ana.pfx"));
    // Only .cfg files directly in conf/ are listed, so b.conf and sub/c.cfg are left out. Of the
    // key stores only the .pfx is listed, so z.p12, which the profile does not name, is left out.
    QCOMPARE(Items("TxtPkcs11"), QStringList({"a.cfg", "token.cfg"}));
    QCOMPARE(Items("TxtPfx"), QStringList({"ana.pfx"}));
    QVERIFY(Check("ChkOpenSigned")->isChecked());
    QVERIFY(!Check("ChkOpenFolder")->isChecked());

    // Shown, the form is copied into the shared state; a named image keeps its path even when gone.
    QCOMPARE(GRun, QStringLiteral("12345678"));
    QCOMPARE(GCertLevel, 2);
    // With a visible signature the image path is built under firmas/ even for the missing
    // Firma-9.png; with none it is empty.
    QCOMPARE(GSignatureImage, visible == QLatin1String("1")
                                  ? m_fx->install.path(QStringLiteral("firmas/") + image)
                                  : QString());
    QCOMPARE(SignTypeNames[GSignMethod], method);
}

// Without a stored profile the form stays as created, and says nothing.
void TestConfig::noProfile()
{
    // A value no load would produce. It must survive the open, proving that without a profile the
    // shared state is not touched.
    GRun = QStringLiteral("antes");
    Fixture::Open();
    QCOMPARE(m_fx->dialogs.messages.size(), 0);
    QCOMPARE(Edit("TxtEntrada")->text(), m_fx->doc(QStringLiteral("contrato.pdf")));
    QCOMPARE(Edit("TxtSalida")->text(), m_fx->doc(QStringLiteral("contrato_signed.pdf")));
    QStringList numbers;
    for (const char* name : {"TxtLly", "TxtLlx", "TxtUrx", "TxtUry", "TxtNumPag"})
        numbers << Edit(name)->text();
    // The edits are read in the order Lly, Llx, Urx, Ury, page, which is why 20 comes before 10.
    QCOMPARE(numbers, QStringList({"20", "10", "110", "70", "2"}));
    for (const char* each : {"ImageFirmaGob", "ImageUsb", "ImagePFX"})
        QCOMPARE(FrameColour(each), BgrColor(FormColors::ActiveCaption));
    for (const char* box : {"ChkVisibleSignature", "ChkQr", "ChkOpenSigned", "ChkOpenFolder"})
        QVERIFY(!Check(box)->isChecked());
    // The QR box stays enabled while no method is chosen, but it is unchecked, so its two edits
    // are disabled.
    QVERIFY(Check("ChkQr")->isEnabled());
    QVERIFY(!Edit("TxtUrlQR")->isEnabled() && !Edit("TxtDescrUrl")->isEnabled());
    QVERIFY(PreviewBlank());
    QCOMPARE(Combo("CmbCertificacion")->currentText(), QString());
    // No configuration files exist in this installation, so the configuration list is empty.
    QCOMPARE(Items("TxtPkcs11"), QStringList());
    QCOMPARE(GRun, QStringLiteral("antes"));
}

void TestConfig::conversions_data()
{
    QTest::addColumn<QString>("coordinate");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("rut");
    QTest::addColumn<QString>("run");
    // A blank coordinate becomes 0, and the run is the text before the dash: "7654321-6" gives
    // "7654321".
    QTest::newRow("blank coordinate, no certification") << "" << 0 << 0 << "7654321-6"
                                                        << "7654321";
    // Blanks only also give 0, and an empty RUT gives an empty run.
    QTest::newRow("blanks only") << "  " << 0 << 1 << ""
                                 << "";
    QTest::newRow("number") << "612" << 612 << 2 << "12345678-5"
                            << "12345678";
    // "007" becomes 7, and a 'k' check digit is dropped like any other: "10000013-k" gives
    // "10000013".
    QTest::newRow("leading zeros") << "007" << 7 << 3 << "10000013-k"
                                   << "10000013";
}

// What SetLocalConfig makes of the edits.
void TestConfig::conversions()
{
    QFETCH(QString, coordinate);
    QFETCH(int, value);
    QFETCH(int, level);
    QFETCH(QString, rut);
    QFETCH(QString, run);
    Fixture::Open();
    for (const char* name : {"TxtLlx", "TxtLly", "TxtUrx", "TxtUry"})
        Edit(name)->setText(coordinate);
    // The list index is the level, so GCertLevel must equal the index.
    Combo("CmbCertificacion")->setCurrentIndex(level);
    Edit("TxtRut")->setText(rut);
    // Set beforehand so that an unchanged 5 shows SetLocalConfig never reads the page edit.
    GSignPage = 5;
    FConfig->SetLocalConfig();
    QCOMPARE(QList<int>({GLlx, GLly, GUrx, GUry}), QList<int>({value, value, value, value}));
    QCOMPARE(GCertLevel, level);
    QCOMPARE(GRun, run);
    // The page edit is shown, never read back.
    QCOMPARE(GSignPage, 5);

    // Eleven digits exceed the largest 32-bit int, 2147483647, so the conversion throws
    // ConvertError instead of storing a wrapped value.
    Edit("TxtLlx")->setText(QStringLiteral("99999999999"));
    QVERIFY_THROWS_EXCEPTION(ConvertError, FConfig->SetLocalConfig());
}

void TestConfig::certification_data()
{
    QTest::addColumn<QString>("typed");
    // Each text is outside the four list entries: a level past 3, no leading number, and the bare
    // number.
    QTest::newRow("a level that does not exist") << "4";
    QTest::newRow("no number") << "X - CERTIFICADO";
    QTest::newRow("the number alone") << "2";
}

// Only the four levels of the list are stored: any other text would have no level that a later
// load could read. A text loaded from an older profile is refused the same way.
void TestConfig::certification()
{
    QFETCH(QString, typed);
    QStringList profile = SampleProfile(kUser);
    // A profile whose certlevel is only "2". The key store file is written so the key store the
    // sample profile names (ana.pfx, as recovery shows) exists, leaving the level as the only
    // field that can turn red.
    NvSet(profile, QStringLiteral("certlevel"), QStringLiteral("2"));
    QVERIFY(WriteFile(m_fx->install.path(QStringLiteral("keystore/ana.pfx")), "x"));
    SaveUserProfile(profile);
    m_fx->dialogs.clear();

    Fixture::Open();
    QComboBox* level = Combo("CmbCertificacion");
    QCOMPARE(Items("CmbCertificacion"),
             QStringList({"0 - NO CERTIFICADO", "1 - CERTIFICADO, NO SE PERMITEN CAMBIOS", kLevel2,
                          "3 - CERTIFICADO, SE PERMITE LLENADO DE FORMULARIOS Y ANOTACIONES"}));
    // The loaded text is shown as it is, yet GCertLevel still reads level 2 from it.
    QCOMPARE(level->currentText(), QStringLiteral("2"));
    QCOMPARE(GCertLevel, 2);
    // The typed text replaces the loaded one. The save is refused with the two-line message, only
    // the level is painted, and the stored "2" stays.
    level->setEditText(typed);
    Click("CmdSave");
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(
        m_fx->dialogs.messages[0].text,
        QStringLiteral(
            "Complete los campos obligatorios.\nLa certificación debe ser uno de los niveles de la lista."));
    QCOMPARE(RedFields(), QStringList({"CmbCertificacion"}));
    QCOMPARE(Sql(QStringLiteral("SELECT certlevel FROM perfiles;")), QStringLiteral("2"));

    // A level typed in other letter case is one of the list.
    level->setEditText(QStringLiteral("0 - no certificado"));
    QCOMPARE(RedFields(), QStringList());
    Click("CmdSave");
    QCOMPARE(Sql(QStringLiteral("SELECT certlevel FROM perfiles;")), QStringLiteral("0 - no certificado"));
    QCOMPARE(GCertLevel, 0);
}

void TestConfig::imports_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("refusal"); // empty when the file is taken
    // The two refusals, one for each button.
    const QString notConfig =
        QStringLiteral("Solo se pueden importar archivos de configuración .cfg o .conf.");
    const QString notStore = QStringLiteral("Solo se pueden importar almacenes de certificados .pfx o .p12.");
    QTest::newRow("configuration") << "CmdSeleccionar1"
                                   << "token.cfg"
                                   << "conf"
                                   << "";
    // The extension check ignores case, so ".CONF" is taken.
    QTest::newRow("configuration .conf") << "CmdSeleccionar1"
                                         << "token.CONF"
                                         << "conf"
                                         << "";
    QTest::newRow("key store") << "CmdSeleccionar2"
                               << "ana.pfx"
                               << "keystore"
                               << "";
    QTest::newRow("key store .p12") << "CmdSeleccionar2"
                                    << "ana.p12"
                                    << "keystore"
                                    << "";
    // Names that are not of the button's kinds are refused by extension. For a refused row, folder
    // is only where the test checks that the installation's file of that name did not change.
    QTest::newRow("the database") << "CmdSeleccionar1"
                                  << "data.db"
                                  << "conf" << notConfig;
    QTest::newRow("the SQLite library") << "CmdSeleccionar1"
                                        << "libsqlite3.so"
                                        << "conf" << notConfig;
    QTest::newRow("the logging configuration") << "CmdSeleccionar2"
                                               << "logback.xml"
                                               << "conf" << notStore;
    // Each button takes only its own kinds, so a key store offered to the configuration button is
    // refused, and the other way round.
    QTest::newRow("key store as configuration") << "CmdSeleccionar1"
                                                << "ana.pfx"
                                                << "keystore" << notConfig;
    QTest::newRow("configuration as key store") << "CmdSeleccionar2"
                                                << "token.cfg"
                                                << "conf" << notStore;
}

// A file chosen anywhere is copied into its folder, private to the user, and offered at once;
// any other name is refused and nothing of the installation changes.
void TestConfig::imports()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, refusal);
    const QString installed = m_fx->install.path(folder + QLatin1Char('/') + name);
    // Whatever the installation holds under that name before the import. A refused import must
    // leave it byte for byte as it was.
    const QByteArray before = ReadFile(installed);
    QVERIFY(WriteFile(m_fx->doc(name), "importado"));
    Fixture::Open();
    QComboBox* combo = Combo(button == QLatin1String("CmdSeleccionar1") ? "TxtPkcs11" : "TxtPfx");
    // "antes" marks the text before the import: a refusal must leave it, while an accepted import
    // replaces it with the file's name.
    combo->setEditText(QStringLiteral("antes"));
    m_fx->dialogs.fileAnswers << m_fx->doc(name);
    Click(button.toLatin1().constData());

    // Each click opens exactly one file dialog, with its button's filter.
    QCOMPARE(m_fx->dialogs.fileDialogs.size(), 1);
    QCOMPARE(m_fx->dialogs.fileDialogs[0].filter,
             button == QLatin1String("CmdSeleccionar1")
                 ? QStringLiteral("Archivos de Configuración (*.cfg *.conf)")
                 : QStringLiteral("Almacén de Certificados (*.pfx *.p12)"));
    if (refusal.isEmpty()) {
        QCOMPARE(m_fx->dialogs.messages.size(), 0);
        QCOMPARE(ReadFile(installed), QByteArray("importado"));
        // The copy is readable and writable by its owner only.
        QCOMPARE(Mode(installed), mode_t(0600));
        QCOMPARE(combo->currentText(), name);
        // No other file of the kind exists in the installation, so the list holds only the
        // imported name.
        QCOMPARE(Items(combo->objectName().toLatin1().constData()), QStringList({name}));
    } else {
        QCOMPARE(m_fx->dialogs.messages.size(), 1);
        QCOMPARE(m_fx->dialogs.messages[0].text, refusal);
        QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Warning);
        QCOMPARE(ReadFile(installed), before);
        QCOMPARE(combo->currentText(), QStringLiteral("antes"));
        // A refused import adds no item to the list.
        QCOMPARE(combo->count(), 0);
    }
}

// A second import of a name replaces the copy once the user says so; choosing the copy itself
// changes nothing; a missing folder is created, private to the user.
void TestConfig::importAgain()
{
    // Removing the key store folder makes the first import create it, and the mode check then
    // shows it is created with 0700.
    QVERIFY(QDir(m_fx->install.path(QStringLiteral("keystore"))).removeRecursively());
    Fixture::Open();
    QVERIFY(WriteFile(m_fx->doc(QStringLiteral("ana.pfx")), "primero"));
    m_fx->dialogs.fileAnswers << m_fx->doc(QStringLiteral("ana.pfx"));
    Click("CmdSeleccionar2");
    QCOMPARE(Mode(m_fx->install.path(QStringLiteral("keystore"))), mode_t(0700));

    QVERIFY(WriteFile(m_fx->doc(QStringLiteral("ana.pfx")), "segundo"));
    const QString copy = m_fx->install.path(QStringLiteral("keystore/ana.pfx"));
    // Two answers: the new version of the file, then the installed copy itself for the third
    // click. The single Yes answers the one question, asked because the contents differ.
    m_fx->dialogs.fileAnswers << m_fx->doc(QStringLiteral("ana.pfx")) << copy;
    m_fx->dialogs.questionAnswers << true;
    Click("CmdSeleccionar2");
    QCOMPARE(m_fx->dialogs.questions.size(), 1);
    QCOMPARE(ReadFile(copy), QByteArray("segundo"));
    // Emptying the text means the third click, which picks the copy itself, must put the name back
    // without rewriting the file.
    Combo("TxtPfx")->setEditText(QString());
    Click("CmdSeleccionar2");
    QCOMPARE(ReadFile(copy), QByteArray("segundo"));
    QCOMPARE(Combo("TxtPfx")->currentText(), QStringLiteral("ana.pfx"));
    // Imported three times, listed once.
    QCOMPARE(Items("TxtPfx"), QStringList({"ana.pfx"}));
    // Only the one file is in the folder, so the replace left nothing else behind, hidden files
    // included.
    QCOMPARE(QDir(m_fx->install.path(QStringLiteral("keystore"))).entryList(QDir::Files | QDir::Hidden),
             QStringList({"ana.pfx"}));

    // A cancelled dialog changes nothing.
    Click("CmdSeleccionar2");
    QCOMPARE(Items("TxtPfx").size(), 1);
    QCOMPARE(m_fx->dialogs.messages.size(), 0);
}

void TestConfig::importOverOther_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("replace");
    QTest::newRow("key store, No") << "CmdSeleccionar2"
                                   << "firma.pfx"
                                   << "keystore" << false;
    QTest::newRow("key store, Yes") << "CmdSeleccionar2"
                                    << "firma.pfx"
                                    << "keystore" << true;
    QTest::newRow("configuration, No") << "CmdSeleccionar1"
                                       << "token.cfg"
                                       << "conf" << false;
    QTest::newRow("configuration, Yes") << "CmdSeleccionar1"
                                        << "token.cfg"
                                        << "conf" << true;
}

// A file of that name that another profile may use is replaced only when the user says so; No
// changes nothing, neither the folder nor the form, and says so.
void TestConfig::importOverOther()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(bool, replace);
    const QString installed = m_fx->install.path(folder + QLatin1Char('/') + name);
    // The installed file already has different contents, which is what makes the import ask before
    // replacing it.
    QVERIFY(WriteFile(installed, "de otra cuenta"));
    QVERIFY(WriteFile(m_fx->doc(name), "importado"));
    Fixture::Open();
    QComboBox* combo = Combo(button == QLatin1String("CmdSeleccionar1") ? "TxtPkcs11" : "TxtPfx");
    combo->setEditText(QStringLiteral("antes"));
    // The list as it was before the click, to compare with after a No.
    const QStringList items = Items(combo->objectName().toLatin1().constData());
    m_fx->dialogs.fileAnswers << m_fx->doc(name);
    m_fx->dialogs.questionAnswers << replace;
    Click(button.toLatin1().constData());

    QCOMPARE(m_fx->dialogs.questions.size(), 1);
    QCOMPARE(m_fx->dialogs.questions[0].text,
             QStringLiteral("Ya hay un archivo \"%1\" con otro contenido en la carpeta \"%2\".\n"
                            "¿Desea reemplazarlo?")
                 .arg(name, folder));
    QCOMPARE(m_fx->dialogs.questions[0].caption, QStringLiteral("DIZOVERE"));
    // Yes replaces the contents, No keeps the old ones.
    QCOMPARE(ReadFile(installed), replace ? QByteArray("importado") : QByteArray("de otra cuenta"));
    // After Yes the import is silent, selects the name, and lists it once.
    if (replace) {
        QCOMPARE(m_fx->dialogs.messages.size(), 0);
        QCOMPARE(combo->currentText(), name);
        QCOMPARE(Items(combo->objectName().toLatin1().constData()).count(name), 1);
        return;
    }
    // After No a message says the existing file was kept, and both the text and the list stay as
    // they were.
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text,
             QStringLiteral("No se importó \"%1\": se conserva el archivo que ya estaba.").arg(name));
    QCOMPARE(m_fx->dialogs.messages[0].caption, QStringLiteral("DIZOVERE"));
    QCOMPARE(combo->currentText(), QStringLiteral("antes"));
    QCOMPARE(Items(combo->objectName().toLatin1().constData()), items);
}

void TestConfig::importUnusable_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    // True makes a FIFO at the chosen path, false a folder.
    QTest::addColumn<bool>("fifo"); // else a folder
    QTest::addColumn<QString>("message");
    QTest::newRow("FIFO as configuration")
        << "CmdSeleccionar1"
        << "token.cfg" << true << "No se pudo importar \"token.cfg\": es una tubería (FIFO), no un archivo.";
    QTest::newRow("FIFO as key store")
        << "CmdSeleccionar2"
        << "ana.pfx" << true << "No se pudo importar \"ana.pfx\": es una tubería (FIFO), no un archivo.";
    QTest::newRow("folder as key store")
        << "CmdSeleccionar2"
        << "x.pfx" << false << "No se pudo importar \"x.pfx\": es una carpeta.";
}

// What is not a regular file is refused at once, with a message that says why; the form and the
// installation's folders stay as they were.
void TestConfig::importUnusable()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(bool, fifo);
    QFETCH(QString, message);
    std::unique_ptr<FifoWatch> watch;
    if (fifo) {
        // FifoWatch makes the FIFO and starts releasing any blocked open of it every three
        // seconds. made() reports whether the FIFO could be created.
        watch = std::make_unique<FifoWatch>(m_fx->doc(name));
        QVERIFY(watch->made());
    } else {
        QVERIFY(QDir().mkpath(m_fx->doc(name)));
    }
    // Listings of both installation folders, hidden entries included, taken before the import so
    // the refusal can be shown to add nothing.
    const QStringList conf =
        QDir(m_fx->install.path(QStringLiteral("conf"))).entryList(QDir::AllEntries | QDir::Hidden);
    const QStringList keystore =
        QDir(m_fx->install.path(QStringLiteral("keystore"))).entryList(QDir::AllEntries | QDir::Hidden);
    Fixture::Open();
    QComboBox* combo = Combo(button == QLatin1String("CmdSeleccionar1") ? "TxtPkcs11" : "TxtPfx");
    combo->setEditText(QStringLiteral("antes"));
    m_fx->dialogs.fileAnswers << m_fx->doc(name);
    Click(button.toLatin1().constData());

    // waited() stops the watch and reports whether three seconds went by before this point. That
    // happens when the import blocked opening the FIFO until the watch's writer released it, and
    // the refusal must come without any such wait.
    if (watch)
        QVERIFY(!watch->waited());
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text, message);
    QCOMPARE(m_fx->dialogs.messages[0].caption, QStringLiteral("DIZOVERE"));
    QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Warning);
    QCOMPARE(combo->currentText(), QStringLiteral("antes"));
    // The refusal adds nothing to the list and leaves "antes" as the text.
    QCOMPARE(combo->count(), 0);
    QCOMPARE(QDir(m_fx->install.path(QStringLiteral("conf"))).entryList(QDir::AllEntries | QDir::Hidden),
             conf);
    QCOMPARE(QDir(m_fx->install.path(QStringLiteral("keystore"))).entryList(QDir::AllEntries | QDir::Hidden),
             keystore);
}

// A key store ending in .p12 is offered when imported and stored by name; a later showing lists
// the .pfx ones and the one the profile names, so that the profile saves again as it is.
void TestConfig::importedP12SavesAgain()
{
    QVERIFY(WriteFile(m_fx->doc(QStringLiteral("store.p12")), "P12"));
    // A .pfx is already installed. With no stored profile the list starts empty, so after the
    // import it holds only store.p12.
    QVERIFY(WriteFile(m_fx->install.path(QStringLiteral("keystore/ana.pfx")), "PFX"));
    Fixture::Open();
    m_fx->dialogs.fileAnswers << m_fx->doc(QStringLiteral("store.p12"));
    Click("CmdSeleccionar2");
    QCOMPARE(Items("TxtPfx"), QStringList({"store.p12"}));
    // Level 0 and the key store method are all a key store save needs besides the chosen file.
    Combo("CmbCertificacion")->setCurrentIndex(0);
    MouseClick(Picture("ImagePFX"));
    Click("CmdSave");
    // Index 8 of the stored row is keystorepath, stored as the bare name.
    QCOMPARE(StoredRow().value(8), QStringLiteral("store.p12"));
    QTRY_VERIFY(!FConfig);

    // Opened again, the form loads the profile. The list now holds the folder's .pfx and the .p12
    // the profile names, with the .p12 selected, so the unchanged form passes the check again.
    Fixture::Open();
    QCOMPARE(Combo("TxtPfx")->currentText(), QStringLiteral("store.p12"));
    QCOMPARE(Items("TxtPfx"), QStringList({"ana.pfx", "store.p12"}));
    QCOMPARE(GPfxPath, m_fx->install.path(QStringLiteral("keystore/store.p12")));
    // Clears the first save's message, so the count below belongs to the second save, which
    // reports an update instead of a creation.
    m_fx->dialogs.clear();
    Click("CmdSave");
    QTRY_VERIFY(!FConfig);
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text, QStringLiteral("Perfil actualizado correctamente."));
}

// Only the save dialog sets the output path; what is typed into the field is not taken.
void TestConfig::outputFile()
{
    // The output path before the test; only a file chosen in the dialog may change it.
    const QString before = GOutputFile;
    Fixture::Open();
    Edit("TxtSalida")->setText(QStringLiteral("/tmp/escrito.pdf"));
    // No file answer is queued for this click. The text typed into TxtSalida is ignored, and the
    // save dialog opens in the current output path's folder.
    Click("CmdSeleccionar");
    QCOMPARE(m_fx->dialogs.fileDialogs.size(), 1);
    QCOMPARE(m_fx->dialogs.fileDialogs[0].filter, QStringLiteral("Archivos PDF (*.pdf)"));
    QCOMPARE(m_fx->dialogs.fileDialogs[0].directory, before);
    QVERIFY(m_fx->dialogs.fileDialogs[0].save);
    QCOMPARE(GOutputFile, before);

    // With a file chosen, both the edit and GOutputFile take its path.
    m_fx->dialogs.fileAnswers << m_fx->doc(QStringLiteral("firmado.pdf"));
    Click("CmdSeleccionar");
    QCOMPARE(Edit("TxtSalida")->text(), m_fx->doc(QStringLiteral("firmado.pdf")));
    QCOMPARE(GOutputFile, m_fx->doc(QStringLiteral("firmado.pdf")));
    // Closing without saving keeps the path chosen.
    FConfig->close();
    QTRY_VERIFY(!FConfig);
    QCOMPARE(GOutputFile, m_fx->doc(QStringLiteral("firmado.pdf")));
}

// QTEST_MAIN supplies main, which builds the application and runs the slots. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestConfig)
#include "test_config.moc"
