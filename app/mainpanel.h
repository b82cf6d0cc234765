#pragma once
// The main window. Closing it is the logout.

#include <QMainWindow>
#include <memory>

namespace Ui
{
class TFPanel;
}

class TFPanel : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFPanel(QWidget* parent = nullptr);
    ~TFPanel() override;

private:
    std::unique_ptr<Ui::TFPanel> ui;
};

// The one main window while a user is logged in; nullptr otherwise.
extern TFPanel* FPanel;
