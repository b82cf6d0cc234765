// One copy of the program importing a key store, for the test that starts two at once.
// Arguments: the file chosen and the folder to import into. It says "listo" once ready, imports
// when the file "go" appears beside the folder (both copies wait on it, so they import together),
// answers No to the replace question, and prints the question it was asked, if any, and the
// result.
#include "fileimport.h"
#include "together.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    ReadyThenWaitFor(QFileInfo(args[2]).absolutePath() + QStringLiteral("/go"));
    QString message;
    const TImportResult result = ImportFileInto(
        args[1], args[2], {QStringLiteral("pfx")},
        [](const QString& question) {
            std::printf("pregunta: %s\n", question.toUtf8().replace('\n', ' ').constData());
            return false;
        },
        message);
    const char* names[] = {"Copied", "AlreadyThere", "Kept", "Refused", "Failed"};
    std::printf("%s\n", names[int(result)]);
    return 0;
}
