// The reference for the login window's start: a bare Qt window of the same size, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ventana de referencia"));
    window.resize(450, 270);
    window.show();
    return app.exec();
}
