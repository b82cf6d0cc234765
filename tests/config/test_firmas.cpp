// The signature picker over a configuration form: the tiles of firmas/, the red frame of the
// chosen one, the numbered names of added pictures, and what the form gets back.
#include "configtest.h"

#include "errors.h"
#include "firmas.h"
#include "modalcloser.h"
#include "profile.h"

#include <QLayout>
#include <QScrollArea>

using namespace ConfigTest;

namespace
{

// The frame a tile is painted with: its colour at the edge, and how far in it reaches.
QPair<QColor, int> TileFrame(TPictureBox* tile)
{
    const QImage shot = tile->grab().toImage();
    const QColor edge = shot.pixelColor(shot.width() / 2, 0);
    int width = 0;
    while (width < shot.height() && shot.pixelColor(shot.width() / 2, width) == edge)
        ++width;
    return {edge, width};
}

QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestFirmas : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_fx = std::make_unique<Fixture>();
        QVERIFY(m_fx->install.isValid());
        m_firmas = m_fx->install.path(QStringLiteral("firmas/"));
        Fixture::Open();
    }
    void cleanup()
    {
        delete FFirmas;
        m_fx.reset();
    }

    void listingAndFrames();
    void unreadablePicture();
    void numbering_data();
    void numbering();
    void missingFolder();
    void contarArchivos_data();
    void contarArchivos();
    void acceptAfterAdd();
    void positionBeyondListing();
    void visibleSignatureOpensPicker();
    void keyboardTickOpensNothing();
    void closingWithoutChoice();

private:
    // A picker over the form, shown without waiting for it.
    void openPicker()
    {
        new TFFirmas(FConfig);
        FFirmas->show();
        QCoreApplication::processEvents(); // lays the tiles out
    }
    void add(const QString& picked)
    {
        m_fx->dialogs.fileAnswers << picked;
        PickerChild<QPushButton>("CmdCargar")->click();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<Fixture> m_fx;
    QString m_firmas;
};

// .png files only (in any letter case), in name order; a click frames its tile in red and gives
// the tile framed before it its thin black frame back.
void TestFirmas::listingAndFrames()
{
    QVERIFY(WritePng(m_firmas + "b.png", QSize(80, 20), Qt::blue));
    QVERIFY(WritePng(m_firmas + "A.PNG", QSize(40, 20), Qt::red));
    QVERIFY(WritePng(m_firmas + "c.png", QSize(30, 30), Qt::green));
    QVERIFY(WritePng(m_firmas + "d.jpg", QSize(30, 30), Qt::green));
    QVERIFY(QDir().mkpath(m_firmas + "sub.png"));
    openPicker();
    const QList<TPictureBox*> tiles = Tiles();
    QCOMPARE(tiles.size(), 3);
    QCOMPARE(ImageOf(tiles[0])->picture().size(), QSize(40, 20));
    QCOMPARE(ImageOf(tiles[1])->picture().size(), QSize(80, 20));
    for (TPictureBox* tile : tiles) {
        QCOMPARE(tile->height(), 50);
        QCOMPARE(ImageOf(tile)->geometry(), tile->rect().adjusted(5, 5, -5, -5));
        QCOMPARE(TileFrame(tile), qMakePair(QColor(Qt::black), 1));
    }

    MouseClick(ImageOf(tiles[1]));
    QCOMPARE(TileFrame(tiles[1]), qMakePair(QColor(Qt::red), 5));
    MouseClick(ImageOf(tiles[2]));
    QCOMPARE(TileFrame(tiles[1]), qMakePair(QColor(Qt::black), 1));
    QCOMPARE(TileFrame(tiles[2]), qMakePair(QColor(Qt::red), 5));

    PickerChild<QPushButton>("CmdSeleccionar")->click();
    QTRY_VERIFY(!FFirmas);
    QCOMPARE(Picture("Image1")->picture().size(), QSize(30, 30));
    QVERIFY(!m_fx->dialogs.messages.size());
}

// A .png that cannot be read gets no tile; the user is told once, and the tiles after it still
// hand over their own files.
void TestFirmas::unreadablePicture()
{
    QVERIFY(WritePng(m_firmas + "a.png", QSize(40, 20), Qt::red));
    QVERIFY(WriteFile(m_firmas + "b.png", "no es una imagen"));
    QVERIFY(WritePng(m_firmas + "c.png", QSize(30, 30), Qt::green));
    openPicker();
    QCOMPARE(Tiles().size(), 2);
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text,
             QStringLiteral("No se pudieron leer estas imágenes de firma:\nb.png"));
    QCOMPARE(m_fx->dialogs.messages[0].caption, QStringLiteral("PDF Plumark"));

    Check("ChkVisibleSignature")->setChecked(true);
    MouseClick(ImageOf(Tiles()[1]));
    PickerChild<QPushButton>("CmdSeleccionar")->click();
    QTRY_VERIFY(!FFirmas);
    QCOMPARE(SignImageFile(), m_firmas + "c.png");
}

void TestFirmas::numbering_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("added");
    QTest::newRow("empty folder") << QStringList() << "firma.png"
                                  << "Firma-1.png";
    // Every entry that is not a folder counts, a hidden one too.
    QTest::newRow("other files count") << QStringList{"a.png", "b.png", "notas.txt"} << "firma.png"
                                       << "Firma-4.png";
    QTest::newRow("hidden file counts") << QStringList{".oculto"} << "firma.png"
                                        << "Firma-2.png";
    QTest::newRow("extension as written") << QStringList{"a.png"} << "FOTO.JpG"
                                          << "Firma-2.JpG";
    // Pictures removed by hand leave gaps: a name that is taken is never replaced.
    QTest::newRow("gap") << QStringList{"Firma-1.png", "Firma-3.png"} << "firma.png"
                         << "Firma-4.png";
    QTest::newRow("gaps") << QStringList{"Firma-2.png", "Firma-3.png", "Firma-4.png"} << "firma.png"
                          << "Firma-5.png";
}

void TestFirmas::numbering()
{
    QFETCH(QStringList, present);
    QFETCH(QString, picked);
    QFETCH(QString, added);
    for (const QString& name : present)
        QVERIFY(WritePng(m_firmas + name, QSize(10, 10), Qt::gray));
    QVERIFY(QDir().mkpath(m_firmas + "carpeta"));
    QVERIFY(WritePng(m_fx->doc(picked), QSize(20, 10), Qt::black));
    openPicker();
    const int before = Tiles().size();
    add(m_fx->doc(picked));

    QStringList expected = present + QStringList{added};
    expected.sort();
    QStringList files = Files(m_firmas);
    files.sort();
    QCOMPARE(files, expected);
    QCOMPARE(QImage(m_firmas + added).size(), QSize(20, 10));
    for (const QString& name : present)
        QCOMPARE(QImage(m_firmas + name).size(), QSize(10, 10));
    QCOMPARE(Tiles().size(), before + (added.endsWith(QLatin1String(".png")) ? 1 : 0));
    QCOMPARE(m_fx->dialogs.messages.size(), 0);
}

// Adding needs the folder: the count raises, and nothing is copied anywhere.
void TestFirmas::missingFolder()
{
    QVERIFY(QDir(m_firmas).removeRecursively());
    openPicker();
    QCOMPARE(Tiles().size(), 0);
    QVERIFY(WritePng(m_fx->doc("firma.png"), QSize(20, 10), Qt::black));
    add(m_fx->doc("firma.png"));
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text, QStringLiteral("El directorio especificado no existe."));
    QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Error);
    QVERIFY(!QFileInfo::exists(m_firmas));
}

void TestFirmas::contarArchivos_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing, without the slash") << "falta"
                                                << "El directorio especificado no existe.";
    QTest::newRow("without the slash") << "firmas"
                                       << "El directorio debe terminar con \"/\".";
}
void TestFirmas::contarArchivos()
{
    QFETCH(QString, dir);
    QFETCH(QString, error);
    try {
        TFFirmas::ContarArchivos(m_fx->install.path(dir), QStringLiteral("*"));
        QFAIL("no exception");
    } catch (const PlumarkError& e) {
        QCOMPARE(e.message(), error);
    }
}

// After an add no tile is framed, and "Seleccionar Firma" takes what now stands at the position
// clicked before: the added picture, listed first.
void TestFirmas::acceptAfterAdd()
{
    QVERIFY(WritePng(m_firmas + "m.png", QSize(40, 20), Qt::red));
    QVERIFY(WritePng(m_firmas + "n.png", QSize(30, 30), Qt::green));
    QVERIFY(WritePng(m_fx->doc("Firma.png"), QSize(20, 10), Qt::black));
    Check("ChkVisibleSignature")->setChecked(true);
    openPicker();
    MouseClick(ImageOf(Tiles()[0]));
    add(m_fx->doc("Firma.png"));
    QCOMPARE(Tiles().size(), 3);
    for (TPictureBox* tile : Tiles())
        QCOMPARE(TileFrame(tile).first, QColor(Qt::black));
    PickerChild<QPushButton>("CmdSeleccionar")->click();
    QTRY_VERIFY(!FFirmas);
    QCOMPARE(SignImageFile(), m_firmas + "Firma-3.png");
}

// A position remembered from a longer listing is no choice: accepting warns, closing unchecks.
void TestFirmas::positionBeyondListing()
{
    for (const char* name : {"a.png", "b.png", "c.png"})
        QVERIFY(WritePng(m_firmas + QLatin1String(name), QSize(10, 10), Qt::gray));
    QVERIFY(WritePng(m_fx->doc("x.jpg"), QSize(10, 10), Qt::gray));
    Check("ChkVisibleSignature")->setChecked(true);
    openPicker();
    MouseClick(ImageOf(Tiles()[2]));
    QVERIFY(QFile::remove(m_firmas + "b.png"));
    QVERIFY(QFile::remove(m_firmas + "c.png"));
    add(m_fx->doc("x.jpg"));
    QCOMPARE(Tiles().size(), 1);
    PickerChild<QPushButton>("CmdSeleccionar")->click();
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text, QStringLiteral("Debe seleccionar un pie de firma."));
    QCOMPARE(m_fx->dialogs.messages[0].caption, QStringLiteral("PDF Plumark"));
    QVERIFY(FFirmas->isVisible());
    FFirmas->close();
    QTRY_VERIFY(!FFirmas);
    QVERIFY(!Check("ChkVisibleSignature")->isChecked());
}

// A click that ticks the box opens the picker; the image chosen there is the one stored, by
// name, and shown in the preview. Unticking the box forgets it.
void TestFirmas::visibleSignatureOpensPicker()
{
    QVERIFY(WritePng(m_firmas + "Firma-1.png", QSize(64, 32), Qt::darkBlue));
    QVERIFY(WriteFile(m_fx->install.path("keystore/ana.pfx"), "x"));
    bool listed = false;
    {
        ModalCloser picker([&](QWidget* window) {
            listed = window == FFirmas && Tiles().size() == 1;
            MouseClick(ImageOf(Tiles()[0]));
            PickerChild<QPushButton>("CmdSeleccionar")->click();
        });
        MouseClick(Check("ChkVisibleSignature"));
        QCOMPARE(picker.seen(), 1);
    }
    QVERIFY(listed);
    QVERIFY(Check("ChkVisibleSignature")->isChecked());
    QCOMPARE(Picture("Image1")->picture().size(), QSize(64, 32));

    // A click on the preview opens it again; closed after a click on a tile but without a choice,
    // it changes nothing.
    {
        ModalCloser picker([&](QWidget*) { MouseClick(ImageOf(Tiles()[0])); });
        MouseClick(Picture("Image1"));
        QCOMPARE(picker.seen(), 1);
    }
    QVERIFY(Check("ChkVisibleSignature")->isChecked());
    QCOMPARE(Picture("Image1")->picture().size(), QSize(64, 32));

    m_fx->dialogs.fileAnswers << m_fx->install.path("keystore/ana.pfx");
    Click("CmdSeleccionar2");
    Combo("CmbCertificacion")->setCurrentIndex(1);
    MouseClick(Picture("ImagePFX"));
    Click("CmdSave");
    QCOMPARE(Sql("SELECT visible, signimage FROM perfiles;"), QStringLiteral("1|Firma-1.png"));
    QCOMPARE(GSignatureImage, m_firmas + "Firma-1.png");
    QVERIFY(GVisibleSignature);
    QTRY_VERIFY(!FConfig);

    // Unticking clears the preview and the image: nothing visible is stored.
    Fixture::Open();
    QCOMPARE(Picture("Image1")->picture().size(), QSize(64, 32));
    ModalCloser none;
    MouseClick(Check("ChkVisibleSignature"));
    QCOMPARE(none.seen(), 0);
    QVERIFY(PreviewBlank());
    Click("CmdSave");
    QCOMPARE(Sql("SELECT visible, signimage FROM perfiles;"), QStringLiteral("0|"));
}

// Ticked from the keyboard, the box opens no picker and the preview stays blank; a click on the
// preview then does.
void TestFirmas::keyboardTickOpensNothing()
{
    QVERIFY(WritePng(m_firmas + "Firma-1.png", QSize(64, 32), Qt::darkBlue));
    QCheckBox* box = Check("ChkVisibleSignature");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->isChecked());
    QVERIFY(!FFirmas);
    QVERIFY(PreviewBlank());
    ModalCloser picker;
    MouseClick(Picture("Image1"));
    QCOMPARE(picker.seen(), 1);
    // Closed without a choice: the box is unticked.
    QVERIFY(!box->isChecked());
    // A click on the preview of an unticked box opens nothing.
    MouseClick(Picture("Image1"));
    QCOMPARE(picker.seen(), 1);
}

// Closed with nothing chosen, the picker unticks the box, which forgets the image it held.
void TestFirmas::closingWithoutChoice()
{
    QVERIFY(WritePng(m_firmas + "Firma-1.png", QSize(64, 32), Qt::darkBlue));
    FConfig->SetSignatureImage(m_firmas + "Firma-1.png");
    Check("ChkVisibleSignature")->setChecked(true);
    openPicker();
    PickerChild<QPushButton>("CmdSeleccionar")->click();
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Warning);
    FFirmas->close();
    QTRY_VERIFY(!FFirmas);
    QVERIFY(!Check("ChkVisibleSignature")->isChecked());
    QVERIFY(PreviewBlank());
    QCOMPARE(SignImageFile(), QString());
}

QTEST_MAIN(TestFirmas)
#include "test_firmas.moc"
