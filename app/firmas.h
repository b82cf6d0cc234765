#pragma once
// The signature picker: the images of firmas/ as a column of tiles, a way to add a picture to
// that folder, and the choice handed to the configuration form that opened it. Modal; freed when
// it closes.

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <memory>

class TFConfig;
class TPictureBox;

namespace Ui
{
class TFFirmas;
}

class TFFirmas : public QDialog
{
    Q_OBJECT
public:
    explicit TFFirmas(TFConfig* config);
    ~TFFirmas() override;

    void FormCreate();
    void FormShow();
    void ListadoFirmas();
    void LimpiarFirmas();
    void ImageClick(TPictureBox* image);
    void DrawRedBorder(TPictureBox* tile);
    void CmdCargarClick();
    void CmdSeleccionarClick();

    // The entries of Dir (which must end in "/") that match Mask and are not folders, hidden ones
    // included. Raises when Dir is missing or does not end in "/".
    static int ContarArchivos(const QString& Dir, const QString& Mask);

    // Every way of closing (the close box, Escape, after a choice) passes here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool HasChoice() const;
    // The largest a tile shows a picture, in device pixels.
    QSize TileBound() const;

    // A tile's picture as read from its file, kept for as long as the file stays as it was: a new
    // listing reads only what changed.
    struct TTilePicture {
        QDateTime modified;
        qint64 size = -1;
        QSize bound;
        QImage picture;
    };
    QImage TilePicture(const QString& path, const QSize& bound);
    void KeepTilePicture(const QString& path, const QSize& bound, const QImage& picture);
    QHash<QString, TTilePicture> FTilePictures;

    std::unique_ptr<Ui::TFFirmas> ui;
    QPointer<TFConfig> m_config;
    QStringList FFileList;
    QPointer<TPictureBox> FSelectedPanel;
    int FSelectedIndex = -1;
    bool FShown = false;
    bool FBusy = false;
};

// The picker while one is open; nullptr otherwise.
extern TFFirmas* FFirmas;
