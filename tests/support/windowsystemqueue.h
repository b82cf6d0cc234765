#pragma once
// Input queued the way the window system queues a person's: into Qt's window-system queue, from
// which the event loop takes it when it next takes user input (a loop that excludes user input
// holds it there). QTest's own functions deliver at once, which no person can. A target that
// includes this links Qt6::GuiPrivate.

#include <QPointF>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace WindowSystemQueue
{

using Async = QWindowSystemInterface::AsynchronousDelivery;

// Where a point of widget lies in its window, which the window system speaks of.
inline QPointF InWindow(const QWidget* widget, QPoint at)
{
    return QPointF(widget->mapTo(widget->window(), at));
}

inline void Press(QWidget* widget, QPoint at, Qt::MouseButtons held)
{
    QWindowSystemInterface::handleMouseEvent<Async>(widget->window()->windowHandle(), InWindow(widget, at),
                                                    QPointF(widget->mapToGlobal(at)), held, Qt::LeftButton,
                                                    QEvent::MouseButtonPress);
}

inline void Move(QWidget* widget, QPoint at)
{
    QWindowSystemInterface::handleMouseEvent<Async>(widget->window()->windowHandle(), InWindow(widget, at),
                                                    QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                                                    Qt::NoButton, QEvent::MouseMove);
}

inline void Release(QWidget* widget, QPoint at)
{
    QWindowSystemInterface::handleMouseEvent<Async>(widget->window()->windowHandle(), InWindow(widget, at),
                                                    QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                                                    Qt::LeftButton, QEvent::MouseButtonRelease);
}

// A left click in the middle of widget.
inline void Click(QWidget* widget)
{
    const QPoint middle = widget->rect().center();
    Press(widget, middle, Qt::LeftButton);
    Release(widget, middle);
}

// A left-button drag across widget.
inline void Drag(QWidget* widget, QPoint from, QPoint to)
{
    Press(widget, from, Qt::LeftButton);
    Move(widget, to);
    Release(widget, to);
}

// A key pressed and released in window's focus; text is what it types.
inline void Key(QWidget* window, int key, const QString& text = QString())
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<Async>(window->window()->windowHandle(), type, key,
                                                      Qt::NoModifier, text);
}

// The wheel turned steps notches towards the user over the middle of widget.
inline void Wheel(QWidget* widget, int steps)
{
    const QPoint middle = widget->rect().center();
    QWindowSystemInterface::handleWheelEvent(widget->window()->windowHandle(), InWindow(widget, middle),
                                             QPointF(widget->mapToGlobal(middle)), QPoint(),
                                             QPoint(0, -120 * steps));
}

// The window manager's close box.
inline void Close(QWidget* window)
{
    QWindowSystemInterface::handleCloseEvent<Async>(window->window()->windowHandle());
}

} // namespace WindowSystemQueue
