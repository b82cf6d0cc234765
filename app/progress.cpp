#include "progress.h"

#include "ui_progress.h"

#include "globalvars.h"
#include "handlers.h"
#include "mainpanel.h"
#include "utils.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QPainter>

TFProgress* FProgress = nullptr;

TFProgress::TFProgress(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TFProgress>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowOpacity(220.0 / 255.0);
    // The main window under it stays the one the keyboard talks to.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    FormCreate();
}

TFProgress::~TFProgress()
{
    // Destroyed with its owner, without a close, it is gone all the same. A window closed
    // earlier and destroyed late must not touch the state of a newer one.
    if (FProgress == this) {
        FProgress = nullptr;
        GProgressVisible = false;
    }
}

TProgressRing* TFProgress::ProgressBar() const
{
    return ui->ProgressBar;
}

void TFProgress::FormCreate()
{
    GProgressVisible = true;
}

void TFProgress::FormShow()
{
    // Only the inside of the circle belongs to the window; its outline and the corners do not.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    {
        QPainter painter(&shape);
        painter.setPen(QPen(Qt::color0, 1));
        painter.setBrush(Qt::color1);
        painter.drawEllipse(QRect(0, 0, width() - 1, height() - 1));
    }
    setMask(shape);
    if (FPanel)
        CenterControl(FPanel, this);
}

void TFProgress::FormClose()
{
    GProgressVisible = false;
}

void TFProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

void TFProgress::closeEvent(QCloseEvent* event)
{
    RunGuarded([this] { FormClose(); });
    event->accept();
}
