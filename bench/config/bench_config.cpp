// How long the configuration form takes to open with a stored profile, against the bare profile
// load it is built on. The load's three secret derivations (scrypt) dominate both; the form adds
// filling its controls, listing the configurations and key stores, and its first paint.
//
//   build/bench/config/bench_config [rounds]
//
// Runs the two alternately and prints the medians and their ratio.
#include "application.h"
#include "config.h"
#include "dialogrecorder.h"
#include "globalvars.h"
#include "installfixture.h"
#include "profile.h"
#include "storetest.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

const int kUser = 7;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Opens a form as the main window does, up to its first paint, and closes it.
double OpenForm()
{
    QElapsedTimer timer;
    timer.start();
    auto* form = new TFConfig();
    form->show();
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    delete form;
    return ms;
}

double LoadProfile()
{
    QElapsedTimer timer;
    timer.start();
    QString message;
    LoadUserProfile(kUser, message);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PlumarkApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    InstallFixture fixture;
    DialogRecorder boxes;
    QStringList localConfig;
    GLocalConfig = &localConfig;
    GCodUsuario = kUser;
    GUserPassword = QStringLiteral("Clave.123");
    Sql(QStringLiteral(
            "INSERT INTO usuarios(cod_usuario, rut, dv, usuario) VALUES(%1, '12345678', '5', 'ana');")
            .arg(kUser));
    for (const char* name : {"conf/token.cfg", "conf/otro.cfg", "keystore/ana.pfx"}) {
        QFile f(fixture.path(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
    }
    SaveUserProfile(SampleProfile(kUser)); // all three secrets set
    QString message;
    if (!fixture.isValid() || !LoadUserProfile(kUser, message)) {
        std::fprintf(stderr, "cannot lay out the installation folder with a profile: %s\n",
                     qPrintable(message));
        return 1;
    }
    OpenForm(); // the first opening loads the form's pictures
    boxes.clear();

    std::vector<double> form;
    std::vector<double> load;
    for (int i = 0; i < rounds; ++i) {
        form.push_back(OpenForm());
        load.push_back(LoadProfile());
    }
    const double f = Median(form);
    const double l = Median(load);
    std::printf("%d rounds, medians: open the form %.1f ms, LoadUserProfile %.1f ms, form / load = %.2f\n",
                rounds, f, l, f / l);
    if (!boxes.messages.isEmpty())
        std::printf("boxes shown during the runs: %lld (first: %s)\n",
                    static_cast<long long>(boxes.messages.size()), qPrintable(boxes.messages.first().text));
    GLocalConfig = nullptr;
    return 0;
}
