#pragma once
// The registration window: creates a local account from the login window. Modal; a new one for
// each opening, freed when it closes; closing it shows the login window again.

#include <QDialog>
#include <memory>

namespace Ui
{
class TFUsers;
}

class TFUsers : public QDialog
{
    Q_OBJECT
public:
    explicit TFUsers(QWidget* parent = nullptr);
    ~TFUsers() override;

    void CmdCrearUsuarioClick();
    void FormClose();
    void Limpiar();

    void TxtRutKeyPress(QChar& Key);
    void TxtRutExit();
    void TxtRutChange(const QString& text);
    void TxtNombresChange(const QString& text);
    void TxtUsuarioChange(const QString& text);
    void TxtPasswordChange(const QString& text);

    // Every way of closing (the close box, Escape, the end of a registration) passes here.
    void done(int result) override;

private:
    std::unique_ptr<Ui::TFUsers> ui;
};

// The registration window while one is open; nullptr otherwise.
extern TFUsers* FUsers;
