#pragma once
// The password change window: the logged-in user replaces the login password. The new password
// and the profile's secrets encrypted under it are stored together, or nothing changes. Modal; a
// new one for each opening, freed when it closes.

#include <QDialog>
#include <memory>

namespace Ui
{
class TFClave;
}

class TFClave : public QDialog
{
    Q_OBJECT
public:
    explicit TFClave(QWidget* parent = nullptr);
    ~TFClave() override;

    void FormCreate();
    void FormShow();
    void CmdChPassClick();
    void CmdCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TFClave> ui;
    bool m_changing = false;
};

// The password change window while one is open; nullptr otherwise.
extern TFClave* FClave;
