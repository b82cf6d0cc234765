#pragma once
// For code under test that opens a window modally (QDialog::exec) and waits for it: every modal
// window is handed to a look, if any, and then closed as soon as it is open, so that the test goes
// on. Counts the windows it saw. Active for its lifetime.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <utility>

class ModalCloser
{
public:
    explicit ModalCloser(std::function<void(QWidget*)> look = {}) : m_look(std::move(look))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QPointer<QWidget> window = QApplication::activeModalWidget();
            if (!window || !window->isVisible())
                return;
            ++m_seen;
            if (m_look)
                m_look(window);
            if (!window || !window->isVisible())
                return;
            // As a window manager does, the window under the closed one becomes active again.
            QPointer<QWidget> under = Under(window);
            window->close();
            if (under)
                under->activateWindow();
        });
        m_timer.start(5);
    }

    int seen() const { return m_seen; }

private:
    // The window a modal one stands over: its parent's, or the one it is kept over.
    static QWidget* Under(QWidget* window)
    {
        if (window->parentWidget())
            return window->parentWidget()->window();
        const QWindow* over = window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (over && top->windowHandle() == over)
                return top;
        return nullptr;
    }

    std::function<void(QWidget*)> m_look;
    QTimer m_timer;
    int m_seen = 0;
};
