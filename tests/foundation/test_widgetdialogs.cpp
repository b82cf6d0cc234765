// The real boxes of the running program, answered from a timer once they are open.
#include "widgetdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace
{

// Runs act on the modal box as soon as it is open.
void WhenOpen(const std::function<void(QDialog*)>& act)
{
    QTimer::singleShot(0, qApp, [act] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        act(qobject_cast<QDialog*>(QApplication::activeModalWidget()));
    });
}

// How wide a window's title needs its box to be: the text in bold, as title bars show it, and
// room for the title bar's buttons.
int TitleWidth(const QString& title)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + 100;
}

} // namespace

class TestWidgetDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every input box is wide enough to show its whole title and prompt, shows no empty line and
    // no resize handle, and gives back what was typed, or nothing when cancelled.
    void inputBox_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("accept");
        QTest::newRow("password, title only")
            << "Ingrese clave del token o certificado PFX:" << QString() << true << true;
        QTest::newRow("subject, cancelled") << "PDF Plumark - Materia del documento"
                                            << "Ingrese Materia:" << false << false;
    }
    void inputBox()
    {
        QFETCH(QString, title);
        QFETCH(QString, prompt);
        QFETCH(bool, masked);
        QFETCH(bool, accept);
        WidgetDialogs dialogs;
        int width = 0;
        int promptWidth = 0;
        bool promptShown = false;
        int fieldTop = 0;
        int topMargin = 0;
        bool fixedSize = false;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        WhenOpen([&](QDialog* box) {
            QVERIFY(box);
            width = box->width();
            auto* label = box->findChild<QLabel*>();
            promptWidth = label ? label->fontMetrics().horizontalAdvance(label->text()) : 0;
            promptShown = label && label->isVisible();
            auto* edit = box->findChild<QLineEdit*>();
            echo = edit->echoMode();
            fieldTop = edit->y();
            topMargin = box->layout()->contentsMargins().top();
            fixedSize = box->minimumSize() == box->maximumSize() && box->size() == box->minimumSize();
            edit->setText(QStringLiteral(" 1234 "));
            if (accept)
                box->accept();
            else
                box->reject();
        });
        const QString typed = dialogs.inputText({title, prompt, QString(), masked});
        QCOMPARE(typed, accept ? QStringLiteral(" 1234 ") : QString());
        QCOMPARE(echo, masked ? QLineEdit::Password : QLineEdit::Normal);
        QVERIFY2(width >= TitleWidth(title),
                 qPrintable(QStringLiteral("%1 < %2").arg(width).arg(TitleWidth(title))));
        QVERIFY2(width > QFontMetrics(QApplication::font()).horizontalAdvance(prompt),
                 qPrintable(QString::number(width)));
        QVERIFY(width > promptWidth);
        // A box without a prompt shows no empty line above its field.
        QCOMPARE(promptShown, !prompt.isEmpty());
        if (prompt.isEmpty())
            QCOMPARE(fieldTop, topMargin);
        // Not resizable, so that no window manager draws a resize handle on it.
        QVERIFY(fixedSize);
    }

    // Only the Yes button answers yes: Enter (No is the default), Escape and the close box say no,
    // and so does the box when the program closes it (a signing run that ended meanwhile).
    void question_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("Enter") << "Enter" << false;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("close box") << "close" << false;
        QTest::newRow("closed by the program") << "program" << false;
    }
    void question()
    {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        WidgetDialogs dialogs;
        QStringList seen;
        WhenOpen([&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            seen << box->windowTitle() << box->text() << QString::number(box->icon());
            if (how == QLatin1String("Yes"))
                box->button(QMessageBox::Yes)->click();
            else if (how == QLatin1String("No"))
                box->button(QMessageBox::No)->click();
            else if (how == QLatin1String("Enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (how == QLatin1String("Escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (how == QLatin1String("program"))
                dialogs.closeQuestion();
            else
                box->close();
        });
        dialogs.closeQuestion(); // none is open yet: nothing happens
        const QString text = QStringLiteral("El archivo \"a_signed.pdf\" ya existe.\n¿Desea reemplazarlo?");
        QCOMPARE(dialogs.question({text, QStringLiteral("DIZOVERE")}), yes);
        QCOMPARE(seen,
                 QStringList({QStringLiteral("DIZOVERE"), text, QString::number(QMessageBox::Question)}));
    }

    // Qt's own texts in the boxes read Spanish: the buttons of every box and the file dialog.
    void qtTextsInSpanish()
    {
        QVERIFY(InstallQtSpanish());
        WidgetDialogs dialogs;
        QStringList seen;
        const auto buttonsAndLabels = [&seen](QDialog* box) {
            QVERIFY(box);
            for (const QAbstractButton* b : box->findChildren<QAbstractButton*>())
                if (b->isVisible() && !b->text().isEmpty())
                    seen << b->text();
            for (const QLabel* l : box->findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty())
                    seen << l->text();
            box->reject();
        };
        WhenOpen(buttonsAndLabels);
        dialogs.inputText(
            {QStringLiteral("PDF Plumark"), QStringLiteral("Ingrese Materia:"), QString(), false});
        WhenOpen(buttonsAndLabels);
        dialogs.showMessage({QStringLiteral("Hecho."), QStringLiteral("DIZOVERE"), BoxIcon::Information});
        WhenOpen(buttonsAndLabels);
        dialogs.question({QStringLiteral("¿Desea reemplazarlo?"), QStringLiteral("DIZOVERE")});
        WhenOpen(buttonsAndLabels);
        dialogs.fileName({QStringLiteral("Abrir documento PDF"), QStringLiteral("Archivos PDF (*.pdf)"),
                          QDir::tempPath(), false});
        for (const char* english : {"OK", "&OK", "Cancel", "&Cancel", "&Yes", "Yes", "&Open", "Open",
                                    "Look in:", "File name:", "File &name:", "Files of type:"})
            QVERIFY2(!seen.contains(QLatin1String(english)), english);
        for (const char* spanish : {"Aceptar", "Cancelar", "&Sí", "&Abrir", "Ver en:", "&Nombre de fichero:"})
            QVERIFY2(seen.contains(QString::fromUtf8(spanish)), spanish);
    }
};

QTEST_MAIN(TestWidgetDialogs)
#include "test_widgetdialogs.moc"
