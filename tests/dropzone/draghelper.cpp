// What the drop test under a real X server needs besides the program and xdotool:
//   draghelper account USER PASSWORD   an account with a profile in conf/data.db of the current
//                                      folder, so that the first activation opens no box
//   draghelper pdf PATH                a one-page document painted all over in one colour
//   draghelper drag FILE X Y           a small window at X,Y; a left-button drag that starts on it
//                                      drags FILE's URL, as a file manager does, and prints what
//                                      the drop target did with it ("copy" or "none"); it runs
//                                      until it is ended
#include "config_db.h"
#include "cryptclass.h"
#include "pdfwriter.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace
{

int MakeAccount(const QString& user, const QString& password)
{
    TCryptClass crypt;
    TConfigDB users;
    const QString hash = crypt.HashPassword(password);
    users.SetValues({"rut=12345678", "dv=5", "nombres=Ana Rojas", "usuario=" + user, "clave=" + hash});
    if (!users.CreateUser())
        return std::fprintf(stderr, "%s\n", qPrintable(users.FMessage)), 1;
    const QString secret = crypt.Encrypt(QStringLiteral("x"), password);
    TConfigDB profile;
    profile.SetValues({QStringLiteral("cod_usuario=%1").arg(users.FCodUsuario), "metodo_firma=stPFX",
                       "visible=0", "certlevel=0", "add_qr=False", "apitokenkey=" + secret,
                       "secretkey=" + secret, "apiurl=" + secret});
    if (!profile.CreateProfile(hash))
        return std::fprintf(stderr, "%s\n", qPrintable(profile.FMessage)), 1;
    return 0;
}

// The drag source: a press followed by a move past the usual distance starts the drag.
class DragSource : public QWidget
{
public:
    explicit DragSource(const QString& file) : m_url(QUrl::fromLocalFile(file)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override { m_press = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_started || !(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - m_press).manhattanLength() < QApplication::startDragDistance())
            return;
        m_started = true;
        auto* data = new QMimeData;
        data->setUrls({m_url});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("%s\n", done == Qt::CopyAction ? "copy" : "none");
        std::fflush(stdout);
        // Still here while the target reads the dragged data after the drop, as a file manager is.
    }

private:
    QUrl m_url;
    QPoint m_press;
    bool m_started = false;
};

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const QString mode = args.value(0);
    if (mode == QLatin1String("account") && args.size() == 3)
        return MakeAccount(args[1], args[2]);
    if (mode == QLatin1String("pdf") && args.size() == 2)
        return WriteFile(args[1], MakePdf({QStringLiteral("400 300")}, {"0.8 0 0.8 rg 0 0 400 300 re f"}))
                   ? 0
                   : 1;
    if (mode == QLatin1String("drag") && args.size() == 4) {
        QApplication app(argc, argv);
        DragSource source(args[1]);
        source.setWindowTitle(QStringLiteral("Arrastre de prueba"));
        source.setGeometry(args[2].toInt(), args[3].toInt(), 160, 100);
        source.show();
        return app.exec();
    }
    std::fprintf(stderr, "usage: draghelper account USER PASSWORD | pdf PATH | drag FILE X Y\n");
    return 2;
}
