// The signature picker over a configuration form: the tiles of firmas/, the red frame of the
// chosen one, the numbered names of added pictures, and what the form gets back.
#include "configtest.h"

#include "errors.h"
#include "fifowatch.h"
#include "firmas.h"
#include "modalcloser.h"
#include "profile.h"
#include "signkit.h"

#include <QBuffer>
#include <QImageReader>
#include <QLayout>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTimer>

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

// A picture whose every pixel differs from its neighbours, so that its PNG data is not tiny.
QImage Pattern(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator noise(3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, noise.generate() | 0xff000000u);
    return picture;
}

QByteArray PngBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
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
    void addUnusable_data();
    void addUnusable();
    void addTooMuchWork_data();
    void addTooMuchWork();
    void secondClickWhileAdding();
    void addOtherFormat_data();
    void addOtherFormat();
    void tilePictureSize_data();
    void tilePictureSize();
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
    QTest::newRow("extension as written") << QStringList{"a.png"} << "FIRMA.Png"
                                          << "Firma-2.Png";
    // What is listed is what is added: a PNG picture under another name is stored as .png.
    QTest::newRow("PNG named otherwise") << QStringList{"a.png"} << "FOTO.JpG"
                                         << "Firma-2.png";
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
    QCOMPARE(Tiles().size(), before + 1);
    QCOMPARE(m_fx->dialogs.messages.size(), 0);
}

void TestFirmas::addUnusable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");
    QTest::newRow("FIFO") << "fifo"
                          << "firma.png"
                          << "es una tubería (FIFO), no un archivo";
    QTest::newRow("folder") << "folder"
                            << "carpeta.png"
                            << "es una carpeta";
    QTest::newRow("not a picture") << "text"
                                   << "notas.png"
                                   << "no es una imagen que se pueda leer";
    QTest::newRow("too large to read") << "huge"
                                       << "enorme.jpg"
                                       << "la imagen es demasiado grande (6000 x 6000 píxeles)";
    QTest::newRow("PNG beyond what the back ends take")
        << "hugepng"
        << "enorme.png"
        << "la imagen es demasiado grande (5793 x 5793 píxeles)";
    QTest::newRow("file beyond what the back ends take")
        << "bigfile"
        << "pesada.png"
        << "el archivo es demasiado grande (161 MB); se admiten hasta 160 MB";
    QTest::newRow("missing") << "none"
                             << "borrada.jpg"
                             << "no existe";
    // Files that only look like a PNG: every later listing would warn about them.
    QTest::newRow("PNG signature and header, garbage inside") << "garbage"
                                                              << "firma.png"
                                                              << "no es una imagen que se pueda leer";
    QTest::newRow("PNG without its header first") << "no IHDR first"
                                                  << "firma.png"
                                                  << "no es una imagen que se pueda leer";
    QTest::newRow("truncated PNG") << "truncated"
                                   << "firma.png"
                                   << "no es una imagen que se pueda leer";
}

// What cannot be a signature picture is refused at once, with a message that says why, and the
// folder and the tiles stay as they were.
void TestFirmas::addUnusable()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, why);
    QVERIFY(WritePng(m_firmas + "Firma-1.png", QSize(40, 20), Qt::red));
    const QString picked = m_fx->doc(name);
    std::unique_ptr<FifoWatch> watch;
    if (kind == QLatin1String("fifo")) {
        watch = std::make_unique<FifoWatch>(picked);
        QVERIFY(watch->made());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(picked));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(WriteFile(picked, "no es una imagen"));
    } else if (kind == QLatin1String("huge")) {
        QImage huge(6000, 6000, QImage::Format_RGB888);
        huge.fill(Qt::white);
        QVERIFY(huge.save(picked, "JPG"));
    } else if (kind == QLatin1String("hugepng")) {
        // A header alone: anything that decoded it would find it broken, not too large.
        QVERIFY(WriteFile(picked, PngHeader(5793, 5793)));
    } else if (kind == QLatin1String("garbage")) {
        QVERIFY(WriteFile(picked, PngHeader(40, 20).left(33) + QByteArray(300, 'x')));
    } else if (kind == QLatin1String("no IHDR first") || kind == QLatin1String("truncated")) {
        const QByteArray png = PngBytes(Pattern(64, 64));
        // A text chunk ahead of the header, or the file cut in the middle of its picture data.
        QVERIFY(
            WriteFile(picked, kind == QLatin1String("truncated")
                                  ? png.left(png.size() / 2)
                                  : png.left(8) + QByteArray("\0\0\0\x03tEXta\0b\0\0\0\0", 15) + png.mid(8)));
    } else if (kind == QLatin1String("bigfile")) {
        QVERIFY(WritePng(picked, QSize(40, 20), Qt::red));
        QVERIFY(QFile::resize(picked, (qint64(160) << 20) + 1)); // sparse: costs no disk
    }
    openPicker();
    add(picked);
    if (watch)
        QVERIFY(!watch->waited());
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text, QStringLiteral("No se pudo agregar \"%1\": %2.").arg(name, why));
    QCOMPARE(m_fx->dialogs.messages[0].caption, QStringLiteral("PDF Plumark"));
    QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Warning);
    QCOMPARE(QDir(m_firmas).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"Firma-1.png"}));
    QCOMPARE(Tiles().size(), 1);
}

void TestFirmas::addTooMuchWork_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("refusal"); // empty: added
    const QString tooMuch = QStringLiteral(
        "La imagen de la firma pide demasiado trabajo para leerla: es %1. Guárdela de nuevo como PNG.");
    QTest::newRow("PNG of 40,000 chunks") << "bloques.png"
                                          << "png" << 40000 << tooMuch.arg("un PNG de más de 32.768 bloques");
    QTest::newRow("PNG of 1,000 chunks") << "pocos.png"
                                         << "png" << 1000 << "";
    QTest::newRow("JPEG of 129 scans") << "pasadas.jpg"
                                       << "jpeg" << 129 << tooMuch.arg("un JPEG de más de 128 pasadas");
    QTest::newRow("JPEG of 128 scans") << "justa.jpg"
                                       << "jpeg" << 128 << "";
    QTest::newRow("GIF of 300,000 blocks")
        << "comentarios.gif"
        << "gif" << 300000 << tooMuch.arg("un GIF de más de 262.144 bloques");
    QTest::newRow("GIF of 1,000 blocks") << "breve.gif"
                                         << "gif" << 1000 << "";
}

// A picture the back ends would refuse at signing, for the work its decoding asks, is refused
// when added, in the back ends' words; one within their bounds is added.
void TestFirmas::addTooMuchWork()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(QString, refusal);
    const QString picked = m_fx->doc(name);
    if (kind == QLatin1String("png"))
        QVERIFY(signkit::writeChunkedPng(picked, count));
    else if (kind == QLatin1String("jpeg"))
        QVERIFY(signkit::writeRepeatedScanJpeg(picked, 64, count));
    else
        QVERIFY(signkit::writeCommentedGif(picked, count));
    openPicker();
    add(picked);
    if (refusal.isEmpty()) {
        QCOMPARE(m_fx->dialogs.messages.size(), 0);
        QCOMPARE(Files(m_firmas), QStringList({"Firma-1.png"}));
        QCOMPARE(Tiles().size(), 1);
        return;
    }
    QCOMPARE(m_fx->dialogs.messages.size(), 1);
    QCOMPARE(m_fx->dialogs.messages[0].text,
             QStringLiteral("No se pudo agregar \"%1\".\n%2").arg(name, refusal));
    QCOMPARE(m_fx->dialogs.messages[0].icon, BoxIcon::Warning);
    QCOMPARE(Files(m_firmas), QStringList());
    QCOMPARE(Tiles().size(), 0);
}

// A large picture is read and written while the window paints on (timers run meanwhile), and a
// second click on "Agregar Firma" then starts nothing: one picture is added, once.
void TestFirmas::secondClickWhileAdding()
{
    QVERIFY(Pattern(2000, 2000).save(m_fx->doc("foto.jpg"), "JPG"));
    openPicker();
    m_fx->dialogs.fileAnswers << m_fx->doc("foto.jpg") << m_fx->doc("foto.jpg");
    bool clickedMeanwhile = false;
    QTimer::singleShot(0, FFirmas, [&] {
        clickedMeanwhile = true;
        PickerChild<QPushButton>("CmdCargar")->click();
    });
    PickerChild<QPushButton>("CmdCargar")->click();
    QVERIFY(clickedMeanwhile);
    QCoreApplication::processEvents();
    QCOMPARE(m_fx->dialogs.fileDialogs.size(), 1);
    QCOMPARE(Files(m_firmas), QStringList({"Firma-1.png"}));
    QCOMPARE(QImage(m_firmas + "Firma-1.png").size(), QSize(2000, 2000));
    QCOMPARE(Tiles().size(), 1);
    QCOMPARE(m_fx->dialogs.messages.size(), 0);
}

void TestFirmas::addOtherFormat_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("JPEG") << "foto.jpg" << QByteArray("JPG");
    QTest::newRow("BMP") << "firma.BMP" << QByteArray("BMP");
}

// A picture of another format is stored converted, as a numbered .png, so it is listed and can be
// chosen like any other.
void TestFirmas::addOtherFormat()
{
    QFETCH(QString, picked);
    QFETCH(QByteArray, format);
    QImage picture(120, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QVERIFY(picture.save(m_fx->doc(picked), format.constData()));
    openPicker();
    add(m_fx->doc(picked));
    QCOMPARE(m_fx->dialogs.messages.size(), 0);
    QCOMPARE(Files(m_firmas), QStringList({"Firma-1.png"}));
    QImageReader stored(m_firmas + "Firma-1.png");
    QCOMPARE(stored.format(), QByteArray("png"));
    QCOMPARE(stored.size(), QSize(120, 30));
    QCOMPARE(Mode(m_firmas + "Firma-1.png"), mode_t(0600));
    QCOMPARE(Tiles().size(), 1);
    MouseClick(ImageOf(Tiles()[0]));
    PickerChild<QPushButton>("CmdSeleccionar")->click();
    QTRY_VERIFY(!FFirmas);
    QCOMPARE(SignImageFile(), m_firmas + "Firma-1.png");
}

void TestFirmas::tilePictureSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(4000, 1000);
    QTest::newRow("tall") << QSize(300, 3000);
    QTest::newRow("square") << QSize(2000, 2000);
}

// A large picture is held at the size its tile shows, with its proportions, not at its own; the
// chosen one likewise in the form's preview.
void TestFirmas::tilePictureSize()
{
    QFETCH(QSize, size);
    QVERIFY(WritePng(m_firmas + "grande.png", size, Qt::darkBlue));
    openPicker();
    QCOMPARE(Tiles().size(), 1);
    TPictureBox* image = ImageOf(Tiles()[0]);
    const QSize shown = size.scaled(image->size(), Qt::KeepAspectRatio);
    QCOMPARE(image->picture().size(), shown);
    MouseClick(image);
    PickerChild<QPushButton>("CmdSeleccionar")->click();
    QTRY_VERIFY(!FFirmas);
    QCOMPARE(Picture("Image1")->picture().size(),
             size.scaled(Picture("Image1")->size(), Qt::KeepAspectRatio));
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

// After an add the choice stays with the file clicked, framed again wherever the listing now puts
// it: "Seleccionar Firma" takes that file, never what came to stand at its place.
void TestFirmas::acceptAfterAdd()
{
    QVERIFY(WritePng(m_firmas + "m.png", QSize(40, 20), Qt::yellow));
    QVERIFY(WritePng(m_firmas + "n.png", QSize(30, 30), Qt::green));
    QVERIFY(WritePng(m_fx->doc("Firma.png"), QSize(20, 10), Qt::black));
    Check("ChkVisibleSignature")->setChecked(true);
    openPicker();
    MouseClick(ImageOf(Tiles()[0]));
    add(m_fx->doc("Firma.png"));
    const QList<TPictureBox*> tiles = Tiles();
    QCOMPARE(tiles.size(), 3);
    QCOMPARE(ImageOf(tiles[0])->picture().size(), QSize(20, 10)); // Firma-3.png comes first
    QCOMPARE(TileFrame(tiles[0]), qMakePair(QColor(Qt::black), 1));
    QCOMPARE(TileFrame(tiles[1]), qMakePair(QColor(Qt::red), 5));
    QCOMPARE(TileFrame(tiles[2]), qMakePair(QColor(Qt::black), 1));
    PickerChild<QPushButton>("CmdSeleccionar")->click();
    QTRY_VERIFY(!FFirmas);
    QCOMPARE(SignImageFile(), m_firmas + "m.png");
}

// A choice whose file went with the new listing is no choice: accepting warns, closing unchecks.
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
    QCOMPARE(Files(m_firmas), QStringList({"Firma-2.png", "a.png"}));
    QCOMPARE(Tiles().size(), 2);
    for (TPictureBox* tile : Tiles())
        QCOMPARE(TileFrame(tile).first, QColor(Qt::black));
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
