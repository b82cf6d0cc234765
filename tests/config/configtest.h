#pragma once
// What the configuration form's tests share: a fresh installation folder with an account, a
// dialog recorder, the profile list, and the form's controls by name.

#include "configform.h"
#include "dialogrecorder.h"
#include "globalvars.h"
#include "installfixture.h"
#include "pdfwriter.h"
#include "storetest.h"
#include "strutil.h"
#include "utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace ConfigTest
{

const int kUser = 7;
const QString kPassword = QStringLiteral("clave ñandú");

inline QStringList Items(const char* combo)
{
    QStringList items;
    for (int i = 0; i < Combo(combo)->count(); ++i)
        items << Combo(combo)->itemText(i);
    return items;
}

// The fields painted with the required colour, in the order of the form.
inline QStringList RedFields()
{
    QStringList names;
    for (QWidget* w : FConfig->findChildren<QWidget*>()) {
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
        if (field && !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) &&
            FieldColor(w) == BgrColor(FormColors::Required))
            names << w->objectName();
    }
    return names;
}

// The colour of the frame of a method image, as it is painted.
inline QColor FrameColour(const char* image)
{
    return Picture(image)->grab().toImage().pixelColor(2, 2);
}

// The preview shows the blank picture: the field colour inside a thin frame.
inline bool PreviewBlank()
{
    const QImage picture = Picture("Image1")->picture();
    return picture.size() == Picture("Image1")->size() &&
           picture.pixelColor(picture.width() / 2, picture.height() / 2) == BgrColor(FormColors::Field) &&
           picture.pixelColor(0, 0) == BgrColor(FormColors::TitlePanel);
}

// The signature image the form holds, as it hands it to the shared state.
inline QString SignImageFile()
{
    if (IsBlank(Combo("CmbCertificacion")->currentText()))
        Combo("CmbCertificacion")->setCurrentIndex(0);
    FConfig->SetLocalConfig();
    return GSignatureImage;
}

inline bool WritePng(const QString& path, const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// A file's permission bits; 0 when it is missing.
inline mode_t Mode(const QString& path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A temporary installation with the account kUser (RUT 12345678-5) logged in, a document loaded
// and its rectangle marked.
struct Fixture {
    InstallFixture install{QStringLiteral("instalación plumark")};
    DialogRecorder dialogs;
    QStringList localConfig;

    Fixture()
    {
        Sql(QStringLiteral("INSERT INTO usuarios(cod_usuario, rut, dv, nombres, usuario, clave) "
                           "VALUES(%1, '12345678', '5', 'Ana', 'ana', 'x');")
                .arg(kUser));
        QDir().mkpath(install.path(QStringLiteral("docs")));
        localConfig.clear();
        GLocalConfig = &localConfig;
        GCodUsuario = kUser;
        GUserPassword = kPassword;
        GUserPasswordHash = QStringLiteral("x");
        GSignMethod = stNone;
        GSourceFile = install.path(QStringLiteral("docs/contrato.pdf"));
        GOutputFile = install.path(QStringLiteral("docs/contrato_signed.pdf"));
        GLlx = 10;
        GLly = 20;
        GUrx = 110;
        GUry = 70;
        GSignPage = 2;
    }
    ~Fixture()
    {
        delete FConfig;
        GLocalConfig = nullptr;
    }
    QString doc(const QString& name) const { return install.path(QStringLiteral("docs/") + name); }

    // A new form, shown (not modal) and active.
    static TFConfig* Open()
    {
        auto* form = new TFConfig();
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form);
        return form;
    }
};

} // namespace ConfigTest
