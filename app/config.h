#pragma once
// The configuration form: the user's signing profile (the method, the visible signature, the
// signature's metadata and QR code, the remote service's parameters, the token's configuration
// or the key store) and the current document's output path and rectangle. Modal; a new one for
// each opening, freed when it closes.

#include <QDialog>
#include <QString>
#include <memory>

class QComboBox;
class TPictureBox;

namespace Ui
{
class TFConfig;
}

class TFConfig : public QDialog
{
    Q_OBJECT
public:
    explicit TFConfig(QWidget* parent = nullptr);
    ~TFConfig() override;

    void FormCreate();
    void FormShow();

    void ImageFirmaGobClick();
    void ImageUsbClick();
    void ImagePFXClick();
    void Image1Click();
    void ChkVisibleSignatureChange();
    void ChkVisibleSignatureMouseUp();
    void ChkQrChange();
    void CmbCertificacionChange(const QString& text);
    void CmbPropositoChange(const QString& text);
    void CmdSeleccionarClick();
    void CmdSaveClick();
    void CmdSeleccionar1Click();
    void CmdSeleccionar2Click();
    void TxtRutKeyPress(QChar& Key);
    void TxtRutExit();

    // Frames a method image: red when Selected, else in the group's own colour.
    void DrawImageBorder(TPictureBox* image, bool Selected);
    // Frames the image of method 1 to 3 in red (and makes it the chosen one), the others not.
    void HighlightSigningMethod(int method);
    // The blank preview: the field colour inside a thin frame.
    void SetImageBorder(TPictureBox* image);

    // The form as the profile list, stored through the profile save.
    void SaveConfigDB();
    // The form into the shared request state.
    void SetLocalConfig();
    // Fills the form from the stored profile; false, changing nothing, when there is none.
    bool RecoverConfigDB();
    void LoadPkcs11Conf();
    void LoadKeystore();

    // What the signature picker hands back: the chosen image, or no choice at all.
    void SetSignatureImage(const QString& path);
    void UncheckVisibleSignature();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Scrolls the form so that a part of it the user must see is in view.
    void ScrollIntoView(QWidget* part);
    void ImageOnPaint(TPictureBox* image);
    void ChooseMethod(int method, TPictureBox* image);
    void ShowPicker();
    void ImportInto(QComboBox* combo, const QString& folder, const QString& filter,
                    const QStringList& extensions, const QString& refusal);
    void ListInto(QComboBox* combo, const QString& folder, const QString& pattern);

    std::unique_ptr<Ui::TFConfig> ui;
    int FSelectedMethod = 0;
    TPictureBox* FSelectedImage = nullptr;
    QString FSignImageFile;
    bool FShown = false;
    bool FBusy = false;
};

// The configuration form while one is open; nullptr otherwise.
extern TFConfig* FConfig;

// Opens a new configuration form over parent and waits until it is closed.
void ShowConfigForm(QWidget* parent);
