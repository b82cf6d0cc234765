#pragma once
// The about box: the program's title and version, what it was built with, the credits and the
// licence. Modal; a new one for each opening, released when it closes.

#include <QDialog>
#include <memory>

namespace Ui
{
class TFAbout;
}

class TFAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFAbout(QWidget* parent = nullptr);
    ~TFAbout() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    std::unique_ptr<Ui::TFAbout> ui;
};

// The about box while one is open; nullptr otherwise.
extern TFAbout* FAbout;
