#pragma once
// The progress window of a signing run: a round, borderless window with a ring and the word
// "Firmando...", above every other window and a little see-through, centred over the main
// window. The main window creates one for each run, steps its ring and closes it when the run
// ends; a closed progress window is destroyed.

#include <QWidget>
#include <memory>

class TProgressRing;

namespace Ui
{
class TFProgress;
}

class TFProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TFProgress(QWidget* parent = nullptr);
    ~TFProgress() override;

    TProgressRing* ProgressBar() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();

    std::unique_ptr<Ui::TFProgress> ui;
};

// The progress window while one exists; nullptr otherwise.
extern TFProgress* FProgress;
