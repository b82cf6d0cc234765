#include "widgetdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <utility>

bool InstallQtSpanish()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void WidgetDialogs::showMessage(const MessageBoxRequest& request)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (request.icon) {
    case BoxIcon::Error:
        icon = QMessageBox::Critical;
        break;
    case BoxIcon::Warning:
        icon = QMessageBox::Warning;
        break;
    case BoxIcon::Information:
        icon = QMessageBox::Information;
        break;
    }
    QMessageBox box(icon, request.caption, request.text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

namespace
{

// Room in a title bar beside its text: the window manager's buttons and margins.
constexpr int kTitleBarButtons = 100;

// A box as wide as its title needs: title bars show the caption in bold.
int TitleWidth(const QString& title)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarButtons;
}

} // namespace

QString WidgetDialogs::inputText(const InputBoxRequest& request)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(request.prompt);
    dialog.setTextEchoMode(request.masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(request.defaultText);
    // A question asked in the title alone leaves the prompt's label empty: hidden, it takes no
    // line above the field.
    if (request.prompt.isEmpty())
        if (auto* label = dialog.findChild<QLabel*>())
            label->hide();
    // The layout fits the prompt; the title, which may be the box's only text, must fit too.
    // The size is fixed: the layout would leave the width free, and a window manager then draws a
    // resize handle along the bottom edge.
    const QSize fits = dialog.sizeHint(); // lays the box out
    if (QLayout* layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    dialog.setFixedSize(qMax(fits.width(), TitleWidth(request.title)), fits.height());
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

bool WidgetDialogs::question(const QuestionRequest& request)
{
    QMessageBox box(QMessageBox::Question, request.caption, request.text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // Enter, Escape and the close box all keep things as they are.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    const QPointer<QMessageBox> outer = std::exchange(m_question, &box);
    const int answer = box.exec();
    m_question = outer;
    return answer == QMessageBox::Yes;
}

void WidgetDialogs::closeQuestion()
{
    if (m_question)
        m_question->done(QMessageBox::No);
}

QString WidgetDialogs::fileName(const FileDialogRequest& request)
{
    if (request.save)
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), request.title, request.directory,
                                            request.filter);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), request.title, request.directory,
                                        request.filter);
}
