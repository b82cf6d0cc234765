/*
 * Builds the about box's texts once, at construction: the version from the file's version
 * information, the compiler from its predefined macros, the toolkit version and graphics platform
 * at run time, and the licence read from the resources and reflowed. The box's button rejects the
 * dialog, the dialog is marked for deletion on close, and its destructor clears FAbout only when
 * FAbout points at it. Each show the program itself makes passes the box to CenterControl with
 * FPanel, when FPanel is set.
 */
#include "about.h"

#include "ui_about.h"

#include "handlers.h"
#include "mainpanel.h"
#include "utils.h"
#include "versioninfo.h"

#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QShowEvent>

TFAbout* FAbout = nullptr;

namespace
{

QString CompilerVersion()
{
#if defined(__clang__)
    return QStringLiteral("Clang " __clang_version__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC " __VERSION__);
#else
    return QStringLiteral("desconocido");
#endif
}

QString LicenseText()
{
    QFile file(QStringLiteral(":/LICENSE"));
    // A missing or unreadable resource gives an empty string, which reflows to an empty licence
    // box.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The licence's paragraphs, each on one line, so that the text box wraps them at its own width;
// a blank line keeps them apart.
QString ReflowParagraphs(const QString& text)
{
    QStringList paragraphs;
    QStringList current;
    const auto flush = [&] {
        if (!current.isEmpty())
            paragraphs << current.join(QLatin1Char(' '));
        current.clear();
    };
    // For "a\nb\n\n c" the lines "a" and "b" join as "a b", the blank line flushes them, and the
    // result is "a b\n\nc".
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString words = line.simplified();
        if (words.isEmpty())
            flush();
        else
            current << words;
    }
    flush();
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

TFAbout::TFAbout(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFAbout>())
{
    ui->setupUi(this);
    // A tool window whose only button is the close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TFAbout::~TFAbout()
{
    if (FAbout == this)
        FAbout = nullptr;
}

void TFAbout::FormCreate()
{
    TFileVersionInfo info;
    info.ReadFileInfo();
    ui->LblVersion->setText(QStringLiteral("Versión: ") + info.VersionString(QStringLiteral("FileVersion")));
    ui->Label1->setText(QStringLiteral("Compilador: ") + CompilerVersion());
    ui->Label2->setText(QStringLiteral("Versión de Qt: ") + QString::fromLatin1(qVersion()));
    ui->Label3->setText(QStringLiteral("Plataforma gráfica: ") + QGuiApplication::platformName());
    ui->TxtLicense->setPlainText(ReflowParagraphs(LicenseText()));
    ui->PageControl1->setCurrentIndex(0);
}

void TFAbout::FormShow()
{
    if (FPanel)
        CenterControl(FPanel, this);
}

void TFAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from the task bar, and do
    // not re-centre the box.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}
