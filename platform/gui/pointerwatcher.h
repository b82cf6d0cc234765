#pragma once
// The pointer over the whole screen, not only over our own windows: what the global drag watch
// needs. On X11 the left button's presses and releases come from the XInput2 raw events that the
// server sends to a client that selects them on the root window, whatever window the pointer is
// over and whatever client has grabbed it. Raw events carry no position, so the position and the
// button's state are asked of the server at each press or release, and every 50 ms while the
// left button is held. With the button up the program does nothing at all as the pointer moves.
//
// Other displays (offscreen, Wayland) give no such view: there is no watcher.

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <memory>

struct xcb_connection_t;

enum class TPointerAction { Press, Move, Release };

class TPointerWatcher : public QObject, public QAbstractNativeEventFilter
{
public:
    // What the pointer did, where it is now (screen pixels) and whether the left button is down
    // now. Press and Release are the left button's; Move comes only while it is down, when the
    // pointer has moved since the last look.
    using Handler = std::function<void(TPointerAction action, QPoint screenPos, bool leftButtonDown)>;

    // Starts watching; nullptr where the display offers no view of the whole screen.
    static std::unique_ptr<TPointerWatcher> Start(Handler handler);
    ~TPointerWatcher() override;
    TPointerWatcher(const TPointerWatcher&) = delete;
    TPointerWatcher& operator=(const TPointerWatcher&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    TPointerWatcher(xcb_connection_t* connection, quint32 root, quint8 opcode, Handler handler);
    // Asks the server where the pointer is and reports what changed since the last look.
    void Sync();

    xcb_connection_t* m_connection;
    quint32 m_root;
    quint8 m_opcode;
    Handler m_handler;
    bool m_leftDown = false;
    QPoint m_lastPos;
    QTimer m_poll; // while the left button is held
};

// Whether the left button is down now, wherever the pointer is (on X11 asked of the server;
// elsewhere as Qt last saw it).
bool LeftButtonDown();

// Sent to one of our windows when a press of the left button lands on its title bar: the start
// of a move by the title bar. X11 tells a client nothing of presses on the frame that the window
// manager draws, so the watcher, which sees them, tells the window.
QEvent::Type SystemMoveEventType();
