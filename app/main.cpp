// The program's entry.
#include "application.h"
#include "config_db.h"
#include "login.h"
#include "mainpanel.h"
#include "singleinstance.h"
#include "widgetdialogs.h"

namespace
{

int ProgramMain(int argc, char* argv[])
{
    PlumarkApplication app(argc, argv);
    // The program speaks Spanish, Qt's own dialogs and buttons included.
    InstallQtSpanish();
    WidgetDialogs dialogs;
    Dialogs::SetBackend(&dialogs);

    // One copy per user: a second one ends at once, without a window and without disturbing the
    // first.
    TUniqueInstance instance(QStringLiteral("plumark"));
    if (!instance.TryRegister())
        return 0;
    // A database of an earlier version may hold more than one profile for an account. A store
    // that cannot be opened is reported by the login.
    TConfigDB().KeepOneProfilePerAccount();

    // The login window is the main form: the program ends when it closes, whatever other window
    // closes or is hidden meanwhile.
    app.setQuitOnLastWindowClosed(false);
    FLogin = new TFLogin();
    QObject::connect(FLogin, &TFLogin::Closed, &app, &QCoreApplication::quit);
    FLogin->show();
    const int result = app.exec();
    // A main window still open goes first: it frees the shared lists it created.
    delete FPanel;
    delete FLogin;
    FLogin = nullptr;
    Dialogs::SetBackend(nullptr);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    return ProgramMain(argc, argv);
}
