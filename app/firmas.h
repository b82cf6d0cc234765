#pragma once
// The signature picker: the images of firmas/ as a column of tiles, a way to add a picture to
// that folder, and the choice handed to the configuration form that opened it. Modal; freed when
// it closes.

#include <QDialog>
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
