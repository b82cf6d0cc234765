#include "paintwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace
{

constexpr int kPollMs = 10;

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
        return true;
    default:
        return false;
    }
}

int LoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// One filter on the application for every TInputDrop alive. Input is dropped only at the event
// loop levels where the waits themselves deliver events: a box opened meanwhile runs a loop one
// level deeper and gets its input.
class InputDropFilter : public QObject
{
public:
    QList<int> levels;               // one per TInputDrop, and one per painting wait's loop
    QList<QPointer<QObject>> closes; // windows the user asked to close meanwhile

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool close = type == QEvent::Close && receiver->isWindowType() && event->spontaneous();
        if (!close && !IsUserInput(type))
            return false;
        if (!levels.contains(LoopLevel()))
            return false;
        if (close && !closes.contains(receiver))
            closes.append(receiver);
        event->ignore();
        return true;
    }
};

InputDropFilter* gFilter = nullptr;

void PushLevel(int level)
{
    if (!gFilter) {
        gFilter = new InputDropFilter;
        QCoreApplication::instance()->installEventFilter(gFilter);
    }
    gFilter->levels.append(level);
}

// After the last one: the filter goes, and each close asked meanwhile is asked again.
void PopLevel()
{
    gFilter->levels.removeLast();
    if (!gFilter->levels.isEmpty())
        return;
    const QList<QPointer<QObject>> closes = gFilter->closes;
    delete gFilter;
    gFilter = nullptr;
    // QWindow::close, asked when the code that waited has returned to the event loop.
    for (const QPointer<QObject>& window : closes)
        if (window)
            QMetaObject::invokeMethod(
                window, [window] { QMetaObject::invokeMethod(window, "close"); }, Qt::QueuedConnection);
}

// Input at one more loop level is dropped for the lifetime of the guard.
class DroppedLevel
{
public:
    explicit DroppedLevel(int level) { PushLevel(level); }
    ~DroppedLevel() { PopLevel(); }
    DroppedLevel(const DroppedLevel&) = delete;
    DroppedLevel& operator=(const DroppedLevel&) = delete;
};

} // namespace

TInputDrop::TInputDrop()
{
    if (!OnGuiThread())
        return;
    PushLevel(LoopLevel());
    m_active = true;
}

TInputDrop::~TInputDrop()
{
    if (!m_active)
        return;
    if (gFilter->levels.size() == 1) {
        // What came while nothing was delivered is delivered now, and its input dropped. Nothing
        // thrown may leave a destructor.
        try {
            QCoreApplication::processEvents();
        } catch (...) {
        }
    }
    PopLevel();
}

bool WaitPainting(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    if (done())
        return true;
    if (!OnGuiThread()) {
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(kPollMs);
        }
        return true;
    }
    const TInputDrop drop;
    bool finished = false;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kPollMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        finished = done();
        if (finished || deadline.hasExpired())
            loop.quit();
    });
    tick.start();
    // Input is delivered, and dropped, as it comes: held, it would pile up and act afterwards.
    const DroppedLevel loopLevel(LoopLevel() + 1);
    loop.exec();
    return finished;
}
