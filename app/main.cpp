// The program's entry.
#include "mainpanel.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TFPanel window;
    window.show();
    return app.exec();
}
