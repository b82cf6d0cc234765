// One copy of the program saving its user's signing profile, for the tests that start two at
// once. Arguments: the installation folder, the account, its password and stored hash, and the
// reason to save. It says "listo" once ready, saves when the file "go" appears in the folder
// (both copies wait on it, so they save together), and prints the box the save showed.
#include "dialogrecorder.h"
#include "globalvars.h"
#include "namevalue.h"
#include "profile.h"
#include "storetest.h"
#include "together.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 || !QDir::setCurrent(args[1]))
        return 2;
    GCodUsuario = args[2].toInt();
    GUserPassword = args[3];
    GUserPasswordHash = args[4];
    DialogRecorder dialogs;
    ReadyThenWaitFor(QStringLiteral("go"));
    // No secrets: nothing to derive keys for, so the two saves meet at the store.
    QStringList profile = SampleProfile(GCodUsuario, args[5]);
    for (const char* secret : {"apitokenkey", "secretkey", "apiurl"})
        NvSet(profile, QLatin1String(secret), QString());
    SaveUserProfile(profile);
    for (const MessageBoxRequest& box : dialogs.messages)
        std::puts(box.text.toUtf8().constData());
    return 0;
}
