#include "mainpanel.h"

#include "ui_mainpanel.h"

TFPanel* FPanel = nullptr;

TFPanel::TFPanel(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TFPanel>())
{
    ui->setupUi(this);
}

TFPanel::~TFPanel() = default;
