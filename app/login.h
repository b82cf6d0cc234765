#pragma once
// The login window: the program's first window and main form. It lives for the whole run; it is
// hidden while the main window or the registration window is open, and closing it ends the program.

#include <QWidget>
#include <memory>

class QLineEdit;

namespace Ui
{
class TFLogin;
}

class TFLogin : public QWidget
{
    Q_OBJECT
public:
    explicit TFLogin(QWidget* parent = nullptr);
    ~TFLogin() override;

    QLineEdit* TxtUsername() const;
    QLineEdit* TxtPassword() const;

    void FormCreate();
    void FormShow();
    void CmdAccederClick();
    void CmdSalirClick();
    void TxtUsernameKeyPress(QChar& Key);
    void TxtPasswordKeyPress(QChar& Key);
    void ShowUsersForm();

    void Image2Click();
    void Label1Click();
    void Panel2Click();
    void Image2MouseDown();
    void Label1MouseDown();
    void Panel2MouseDown();
    void Image2MouseEnter();
    void Label1MouseEnter();
    void Panel2MouseEnter();
    void Image2MouseUp();
    void Label1MouseUp();
    void Panel2MouseUp();
    void Panel2MouseLeave();

Q_SIGNALS:
    // The window was closed: as the main form, its closing ends the program.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void loginOnEnter(QChar key);
    void setLinkColor(quint32 bgr);

    std::unique_ptr<Ui::TFLogin> ui;
    bool m_loggingIn = false;
};

// The one login window, created at start.
extern TFLogin* FLogin;
