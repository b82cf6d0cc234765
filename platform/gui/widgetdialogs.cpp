#include "widgetdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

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

QString WidgetDialogs::inputText(const InputBoxRequest& request)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), request.title, request.prompt,
                              request.masked ? QLineEdit::Password : QLineEdit::Normal, request.defaultText, &ok);
    return ok ? text : QString();
}

QString WidgetDialogs::fileName(const FileDialogRequest& request)
{
    if (request.save)
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), request.title, request.directory,
                                            request.filter);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), request.title, request.directory,
                                        request.filter);
}
