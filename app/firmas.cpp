#include "firmas.h"

#include "ui_firmas.h"

#include "config.h"
#include "dialogs.h"
#include "errors.h"
#include "fileimport.h"
#include "handlers.h"
#include "paintwork.h"
#include "paths.h"
#include "picturebox.h"
#include "picturecost.h"
#include "strutil.h"
#include "utils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QVBoxLayout>
#include <QtEndian>
#include <climits>
#include <optional>
#include <utility>

TFFirmas* FFirmas = nullptr;

namespace
{

const QString kCaption = QStringLiteral("PDF Plumark");
const int kTileHeight = 50;
const int kTileMargin = 5;
// Qt's PNG quality 80 is zlib's fastest level: a large photo is written four times as fast as at
// the default level, in a file about a tenth larger.
const int kPngQuality = 80;

QString FirmasDir()
{
    return InstallPath(QStringLiteral("firmas/"));
}

// Every picture format that can be read.
QString PictureFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Imágenes (%1)").arg(patterns.join(QLatin1Char(' ')));
}

bool NameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A PNG's size from its header, which comes first: Qt gives none for a picture beyond its
// allocation limit.
QSize PngSize(QIODevice& file)
{
    const QByteArray head = file.peek(24);
    if (head.size() < 24 || head.mid(12, 4) != "IHDR")
        return QSize();
    const auto field = [&](int at) { return qFromBigEndian<quint32>(head.constData() + at); };
    const quint32 width = field(16), height = field(20);
    if (width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return QSize(INT_MAX, INT_MAX);
    return QSize(int(width), int(height));
}

// A picture picked to be added, to be written under a new name. Only PNG pictures are listed, so
// a picture of another format is written converted to PNG, so that what is added is always shown;
// a PNG is copied as it is. Either way it is decoded whole first, within the bounds the back ends
// take: a file that only looks like a picture is never stored.
class PickedPicture
{
public:
    // Reads and checks the picture at path, and makes its tile's picture within bound; slow for a
    // large one, so it may run off the GUI thread.
    bool open(const QString& path, const QSize& bound, QString& why)
    {
        QFile in;
        if (!OpenRegularFile(path, in, why))
            return false;
        const QString ext = ExtractFileExt(QFileInfo(path).fileName());
        m_suffix =
            ext.compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0 ? ext : QStringLiteral(".png");
        // The back ends take a signature picture up to these bounds and refuse anything larger
        // from its size and header; the picker takes no picture they would refuse.
        constexpr qint64 kMaxBytes = qint64(160) << 20;
        constexpr qint64 kMaxPixels = (qint64(128) << 20) / 4;
        if (in.size() > kMaxBytes) {
            why = QStringLiteral("el archivo es demasiado grande (%1 MB); se admiten hasta 160 MB")
                      .arg((in.size() + (1 << 20) - 1) >> 20);
            return false;
        }
        const auto unreadable = [&] {
            why = QStringLiteral("no es una imagen que se pueda leer");
            return false;
        };
        // Decoded from the bytes read, and those very bytes stored: what is checked is what is kept.
        m_bytes = in.read(kMaxBytes + 1);
        if (m_bytes.size() != in.size())
            return unreadable();
        // A picture the back ends would refuse at signing is not stored; decoding it here would
        // cost as much.
        m_refusal = PictureCostRefusal(m_bytes);
        if (!m_refusal.isEmpty())
            return false;
        QBuffer buffer(&m_bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const bool png = reader.format() == "png";
        const QSize size = png ? PngSize(buffer) : reader.size();
        if (!size.isValid())
            return unreadable();
        const auto tooLarge = [&] {
            why = QStringLiteral("la imagen es demasiado grande (%1 x %2 píxeles)")
                      .arg(size.width())
                      .arg(size.height());
            return false;
        };
        if (qint64(size.width()) * size.height() > kMaxPixels)
            return tooLarge();
        // Qt reads no picture over its allocation limit: said as such, not as an unreadable file.
        const int depth = reader.imageFormat() == QImage::Format_Invalid
                              ? 32
                              : QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
        if (QImageReader::allocationLimit() > 0 &&
            qint64(size.width()) * size.height() * depth / 8 > qint64(QImageReader::allocationLimit()) << 20)
            return tooLarge();
        // A PNG is read as the listing reads it; another format as a photo viewer shows it.
        reader.setAutoTransform(!png);
        m_picture = reader.read();
        if (m_picture.isNull())
            return unreadable();
        m_tile = m_picture.scaled(FittedSize(m_picture.size(), bound), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
        if (png)
            m_picture = QImage();
        else
            m_bytes.clear();
        return true;
    }

    // The back ends' own words when open refused the picture as they would; empty otherwise.
    const QString& refusal() const { return m_refusal; }

    // The extension of the new name: the picked file's own when it is ".png" in any letter case.
    const QString& suffix() const { return m_suffix; }

    // The picture as its tile shows it.
    const QImage& tile() const { return m_tile; }

    // Writes the picture at target, which must not exist.
    bool writeTo(const QString& target, QString& why)
    {
        const auto write = [&](int fd) {
            QFile out;
            if (out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
                (m_picture.isNull() ? out.write(m_bytes) == m_bytes.size()
                                    : m_picture.save(&out, "PNG", kPngQuality)) &&
                out.flush())
                return true;
            why = QStringLiteral("no se pudo escribir la imagen");
            return false;
        };
        return WriteFilePrivate(target, false, write, why);
    }

private:
    QByteArray m_bytes; // a PNG's own bytes
    QImage m_picture;   // a picture of another format, decoded
    QImage m_tile;
    QString m_suffix;
    QString m_refusal;
};

// Sets a flag for the lifetime of the guard: the updates of a widget stay off while tiles go.
class UpdatesOff
{
public:
    explicit UpdatesOff(QWidget* widget) : m_widget(widget) { m_widget->setUpdatesEnabled(false); }
    ~UpdatesOff() { m_widget->setUpdatesEnabled(true); }
    UpdatesOff(const UpdatesOff&) = delete;
    UpdatesOff& operator=(const UpdatesOff&) = delete;

private:
    QWidget* m_widget;
};

} // namespace

TFFirmas::TFFirmas(TFConfig* config) : QDialog(config), ui(std::make_unique<Ui::TFFirmas>()), m_config(config)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    CenterOnScreen(this);
    FFirmas = this;

    connect(ui->CmdCargar, &QPushButton::clicked, this, Guarded(this, &TFFirmas::CmdCargarClick));
    connect(ui->CmdSeleccionar, &QPushButton::clicked, this, Guarded(this, &TFFirmas::CmdSeleccionarClick));

    FormCreate();
}

TFFirmas::~TFFirmas()
{
    if (FFirmas == this)
        FFirmas = nullptr;
}

void TFFirmas::FormCreate()
{
    FSelectedIndex = -1;
}

void TFFirmas::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Listed once: a window restored from the task bar is shown again, and is no new showing.
    if (std::exchange(FShown, true))
        return;
    RunGuarded([this] { FormShow(); });
}

void TFFirmas::FormShow()
{
    LimpiarFirmas();
    ListadoFirmas();
}

void TFFirmas::ListadoFirmas()
{
    // A choice follows its file into the new listing, framed again; it goes with a file that went.
    const QString chosen = HasChoice() ? FFileList.at(FSelectedIndex) : QString();
    FSelectedIndex = -1;
    FFileList.clear();
    FSelectedPanel = nullptr;
    auto* layout = static_cast<QVBoxLayout*>(ui->ScrollContents->layout());
    const QSize bound = TileBound();
    // A picture that cannot be read gets no tile; the user hears of it once, after the listing.
    QStringList unreadable;
    for (const QString& name : ListFolderFiles(FirmasDir(), QStringLiteral("*.png"))) {
        const QString path = FirmasDir() + name;
        const QImage picture = TilePicture(path, bound);
        if (picture.isNull()) {
            unreadable << name;
            continue;
        }
        auto* tile = new TPictureBox(ui->ScrollContents);
        tile->setFixedHeight(kTileHeight);
        tile->setAutoFillBackground(true);
        connect(tile, &TPictureBox::Painting, this, [this, tile] { DrawRedBorder(tile); });
        auto* image = new TPictureBox(tile);
        auto* margins = new QVBoxLayout(tile);
        margins->setContentsMargins(kTileMargin, kTileMargin, kTileMargin, kTileMargin);
        margins->addWidget(image);
        image->setPicture(picture);
        image->setProperty("Tag", int(FFileList.size()));
        image->setCursor(Qt::PointingHandCursor);
        connect(image, &TPictureBox::Click, this, [this, image] { RunGuarded([&] { ImageClick(image); }); });
        if (path == chosen) {
            FSelectedIndex = int(FFileList.size());
            FSelectedPanel = tile;
        }
        FFileList << path;
        // Before the spacer that keeps the tiles at the top.
        layout->insertWidget(layout->count() - 1, tile);
    }
    if (!unreadable.isEmpty())
        Dialogs::ShowMessage(QStringLiteral("No se pudieron leer estas imágenes de firma:\n") +
                                 unreadable.join(QLatin1Char('\n')),
                             kCaption, BoxIcon::Warning);
}

QSize TFFirmas::TileBound() const
{
    // Each picture is read at most as large as its tile can show it: the line's width before a
    // scroll bar takes its part, less the margins, by the tile's height less its margins.
    const QMargins lines = ui->ScrollContents->layout()->contentsMargins();
    return QSize(ui->ScrollBox1->viewport()->width() - lines.left() - lines.right() - 2 * kTileMargin,
                 kTileHeight - 2 * kTileMargin)
               .expandedTo(QSize(1, 1)) *
           devicePixelRatioF();
}

QImage TFFirmas::TilePicture(const QString& path, const QSize& bound)
{
    const QFileInfo file(path);
    const auto kept = FTilePictures.constFind(path);
    if (kept != FTilePictures.constEnd() && kept->bound == bound && kept->size == file.size() &&
        kept->modified == file.lastModified())
        return kept->picture;
    const QImage picture = ReadPicture(path, bound);
    KeepTilePicture(path, bound, picture);
    return picture;
}

void TFFirmas::KeepTilePicture(const QString& path, const QSize& bound, const QImage& picture)
{
    const QFileInfo file(path);
    if (picture.isNull())
        FTilePictures.remove(path);
    else
        FTilePictures.insert(path, {file.lastModified(), file.size(), bound, picture});
}

void TFFirmas::LimpiarFirmas()
{
    UpdatesOff off(ui->ScrollContents);
    const QList<TPictureBox*> tiles =
        ui->ScrollContents->findChildren<TPictureBox*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = tiles.crbegin(); it != tiles.crend(); ++it)
        delete *it;
}

void TFFirmas::ImageClick(TPictureBox* image)
{
    auto* tile = static_cast<TPictureBox*>(image->parentWidget());
    if (FSelectedPanel)
        FSelectedPanel->setFrame(QPen(Qt::black, 1));
    FSelectedPanel = tile;
    tile->update();
    FSelectedIndex = image->property("Tag").toInt();
}

void TFFirmas::DrawRedBorder(TPictureBox* tile)
{
    SetPanelColor(tile, BgrColor(FormColors::ActiveCaption));
    tile->setFrame(tile == FSelectedPanel ? QPen(Qt::red, 5) : QPen(Qt::black, 1));
}

void TFFirmas::CmdCargarClick()
{
    if (FBusy)
        return;
    ReentryGuard guard(FBusy);
    const QString picked = Dialogs::OpenFileName(QStringLiteral("Abrir"), PictureFilter());
    if (picked.isEmpty())
        return;
    const int count = ContarArchivos(FirmasDir(), QStringLiteral("*"));
    const QString name = QFileInfo(picked).fileName();
    // A large photo takes a moment to decode and write as PNG: the window paints on meanwhile.
    std::optional<WaitCursor> wait(std::in_place);
    QString why;
    PickedPicture picture;
    const auto refuse = [&](const QString& reason) {
        wait.reset();
        // The back ends' refusal is said in their words, as signing would say it.
        const QString text =
            picture.refusal().isEmpty()
                ? QStringLiteral("No se pudo agregar \"%1\": %2.").arg(name, reason)
                : QStringLiteral("No se pudo agregar \"%1\".\n%2").arg(name, picture.refusal());
        Dialogs::ShowMessage(text, kCaption, BoxIcon::Warning);
    };
    QString added;
    const QSize bound = TileBound();
    RunPainting([&] {
        if (!picture.open(picked, bound, why))
            return;
        // The numbered name goes to the first free number from the count on: pictures removed by
        // hand leave gaps, and a picture that is there is never replaced.
        for (int n = count + 1; n <= 2 * count + 1; ++n) {
            const QString target =
                FirmasDir() + QStringLiteral("Firma-") + QString::number(n) + picture.suffix();
            if (NameTaken(target))
                continue;
            if (picture.writeTo(target, why))
                added = target;
            if (!added.isEmpty() || !NameTaken(target))
                return;
        }
        why = QStringLiteral("no queda un nombre libre en la carpeta de firmas");
    });
    if (added.isEmpty())
        return refuse(why);
    // The picture was just read: the listing need not read it again.
    KeepTilePicture(added, bound, picture.tile());
    LimpiarFirmas();
    ListadoFirmas();
}

int TFFirmas::ContarArchivos(const QString& Dir, const QString& Mask)
{
    if (!QFileInfo(Dir).isDir())
        throw PlumarkError(QStringLiteral("El directorio especificado no existe."));
    if (!Dir.endsWith(QLatin1Char('/')))
        throw PlumarkError(QStringLiteral("El directorio debe terminar con \"/\"."));
    return QDir(Dir).entryList({Mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted).size();
}

bool TFFirmas::HasChoice() const
{
    // A position from before a listing that is no longer there is no choice.
    return FSelectedIndex >= 0 && FSelectedIndex < FFileList.size();
}

void TFFirmas::CmdSeleccionarClick()
{
    if (!HasChoice()) {
        Dialogs::ShowMessage(QStringLiteral("Debe seleccionar un pie de firma."), kCaption, BoxIcon::Warning);
        return;
    }
    if (m_config)
        m_config->SetSignatureImage(FFileList.at(FSelectedIndex));
    close();
}

void TFFirmas::done(int result)
{
    RunGuarded([this] {
        if (!HasChoice() && m_config)
            m_config->UncheckVisibleSignature();
        FFileList.clear();
    });
    QDialog::done(result);
}
