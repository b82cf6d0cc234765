// The program's entry.
#include "mainpanel.h"
#include "widgetdialogs.h"

#include "application.h"

int main(int argc, char* argv[])
{
    PlumarkApplication app(argc, argv);
    WidgetDialogs dialogs;
    Dialogs::SetBackend(&dialogs);
    TFPanel window;
    window.show();
    return app.exec();
}
