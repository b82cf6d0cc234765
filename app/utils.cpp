/*
 * Shared form helpers: field and panel colours set through palettes, required-field checks, window
 * placement within the screen's available area, the RUT field's key filter and exit step, and
 * event-filter objects that turn a widget's key, focus, paint and mouse events into signals. Each
 * filter object is a child of the widget it watches and is destroyed with it. The drag watch keeps
 * its callback, drop target and state in globals: InstallMouseHook starts a pointer watcher that
 * calls LowLevelMouseProc, which reports moves beyond GDragThreshold pixels, and RemoveMouseHook
 * destroys the watcher and clears the globals.
 */
#include "utils.h"

#include "dialogs.h"
#include "strutil.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QUrl>
#include <memory>
#include <typeinfo>
#include <utility>

// The forms' images live in the library's resources; a static library's resources must be
// registered by hand, and every form uses this file.
static int initResources()
{
    Q_INIT_RESOURCE(resources);
    return 0;
}
// Initialising this static runs the registration at program start, before main.
static const int s_resources = initResources();

QColor BgrColor(quint32 bgr)
{
    // The low byte is red: 0x0000FF gives pure red, and 0xFF0000 gives pure blue.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QColor FieldColor(const QWidget* field)
{
    return field->palette().color(QPalette::Base);
}

void SetFieldColor(QWidget* field, const QColor& color)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, color);
    // A combo box that cannot be typed into paints its face with the button colour.
    if (qobject_cast<QComboBox*>(field))
        p.setColor(QPalette::Button, color);
    field->setPalette(p);
}

QColor PanelColor(const QWidget* panel)
{
    return panel->palette().color(QPalette::Window);
}

void SetPanelColor(QWidget* panel, const QColor& color)
{
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, color);
    panel->setPalette(p);
    // A plain widget paints no Window colour unless it fills its background.
    panel->setAutoFillBackground(true);
}

namespace
{

enum class FieldKind { None, Edit, Combo, Memo, RichMemo };

// By the exact class: a widget of a class derived from one of these is not a field.
FieldKind fieldKind(const QWidget* w)
{
    const std::type_info& type = typeid(*w);
    if (type == typeid(QLineEdit))
        return FieldKind::Edit;
    if (type == typeid(QComboBox))
        return FieldKind::Combo;
    if (type == typeid(QPlainTextEdit))
        return FieldKind::Memo;
    if (type == typeid(QTextEdit))
        return FieldKind::RichMemo;
    return FieldKind::None;
}

// The form's own controls: named in its form, not the parts Qt builds inside a combo box, a spin
// box or a scroll area.
bool isFormControl(const QWidget* w, const QWidget* owner)
{
    const QString name = w->objectName();
    // Widgets with no name, or with a name beginning "qt_", are never form controls.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return false;
    // A field inside a combo box or spin box below the owner, such as its own line edit, is
    // skipped.
    for (const QWidget* p = w->parentWidget(); p && p != owner; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
            return false;
    return true;
}

bool comboFails(const QComboBox* combo)
{
    const QString text = combo->currentText();
    if (IsBlank(text))
        return true;
    const QString trimmed = Trim(text);
    // Beyond being non-blank, the trimmed text must equal an item, case ignored; a typed value not
    // in the list fails.
    for (int i = 0; i < combo->count(); ++i)
        if (QString::compare(trimmed, combo->itemText(i), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

bool fieldFails(QWidget* w, FieldKind kind)
{
    switch (kind) {
    case FieldKind::Edit:
        return IsBlank(static_cast<QLineEdit*>(w)->text());
    case FieldKind::Combo:
        return comboFails(static_cast<QComboBox*>(w));
    case FieldKind::Memo:
        return IsBlank(static_cast<QPlainTextEdit*>(w)->toPlainText());
    case FieldKind::RichMemo:
        return IsBlank(static_cast<QTextEdit*>(w)->toPlainText());
    case FieldKind::None:
        break;
    }
    return false;
}

} // namespace

bool ValidateRequiredControls(QWidget* Owner, const QStringList& Names, bool OnlyListed,
                              QWidget** FirstFailed)
{
    QWidget* first = nullptr;
    QPoint firstAt;
    const QList<QWidget*> children = Owner->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const FieldKind kind = fieldKind(w);
        if (kind == FieldKind::None || !isFormControl(w, Owner))
            continue;
        // OnlyListed true checks only the named fields, and false checks every field but those;
        // names compare case-insensitively.
        if (Names.contains(w->objectName(), Qt::CaseInsensitive) != OnlyListed)
            continue;
        if (fieldFails(w, kind)) {
            // Each failing field is coloured, not just the first.
            SetFieldColor(w, BgrColor(FormColors::Required));
            // Children come in the order they were made, which need not be the order on the form.
            const QPoint at = w->mapTo(Owner, QPoint());
            // Top to bottom, then left to right: a field at y 20, x 200 comes before one at y 40,
            // x 10.
            if (!first || std::make_pair(at.y(), at.x()) < std::make_pair(firstAt.y(), firstAt.x())) {
                first = w;
                firstAt = at;
            }
        }
    }
    if (FirstFailed)
        *FirstFailed = first;
    // FirstFailed is set to null when nothing failed.
    return first == nullptr;
}

void RestoreFieldColor(QWidget* field, const QString& text)
{
    // Blank text leaves the colour as it is, so a required colour stays until text is typed.
    if (!IsBlank(text))
        SetFieldColor(field, BgrColor(FormColors::Field));
}

// The screen's area free of panels, where windows go: the window's screen, the primary one
// before it is shown on one.
static QRect AvailableArea(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void CenterControl(QWidget* Reference, QWidget* Control)
{
    // A window is placed by its frame; a child by its geometry within its parent.
    const auto outer = [](const QWidget* w) { return w->isWindow() ? w->frameGeometry() : w->geometry(); };
    const QRect ref = outer(Reference);
    // Example: a reference frame at x 100, width 800, and a control 300 wide give x = 100 + 400 -
    // 150 = 350.
    Control->move(ref.left() + ref.width() / 2 - outer(Control).width() / 2, Control->y());
    Control->move(Control->x(), ref.top() + ref.height() / 2 - outer(Control).height() / 2);
    const QRect available = AvailableArea(Reference);
    // Children are never pulled onto the screen, and windows are not either when no screen area is
    // known.
    if (!Control->isWindow() || available.isEmpty())
        return;
    // The frame the window occupies: its position, with the client size grown by the frame
    // margins.
    const QRect frame(Control->pos(), Control->size().grownBy(FrameMargins(Control)));
    const QPoint kept = KeepFrameOnScreen(frame, available);
    if (kept != Control->pos())
        Control->move(kept);
}

void CenterOnScreen(QWidget* window)
{
    const QRect available = AvailableArea(window);
    if (available.isEmpty())
        return;
    QRect frame(QPoint(), window->size().grownBy(FrameMargins(window)));
    frame.moveCenter(available.center());
    window->move(KeepFrameOnScreen(frame, available));
}

QPoint KeepFrameOnScreen(const QRect& frame, const QRect& available)
{
    // The far edges first, then the near ones, which win when the frame is too large.
    const int x = qMax(qMin(frame.left(), available.right() + 1 - frame.width()), available.left());
    const int y = qMax(qMin(frame.top(), available.bottom() + 1 - frame.height()), available.top());
    return QPoint(x, y);
}

QMargins FrameMargins(const QWidget* window)
{
    // A frameless window has nothing around its client area.
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return QMargins();
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // Only a shown window's frame geometry is real; a frame equal to the client area falls through
    // to the estimate.
    if (window->isVisible() && frame != client)
        return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                        frame.right() - client.right(), frame.bottom() - client.bottom());
    // Not shown yet: about what desktops draw, a title bar and thin edges.
    const QStyle* style = window->style();
    const int edge = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QMargins(edge, title + edge, edge, edge);
}

void FitToScreen(QWidget* window, const QSize& minimum, const QSize& preferred)
{
    // The largest client size that, with its frame, fits the available area.
    const QSize room = AvailableArea(window).size().shrunkBy(FrameMargins(window));
    // Without a screen the room is invalid, and both sizes apply as given.
    window->setMinimumSize(room.isValid() ? minimum.boundedTo(room) : minimum);
    window->resize(room.isValid() ? preferred.boundedTo(room) : preferred);
    CenterOnScreen(window);
}

void OpenWithShell(const QString& Path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

void RutKeyFilter(QChar& Key)
{
    // Enter ('\r') is rejected too; a rejected key becomes the null character, which EditEvents
    // takes as consumed.
    const bool passes = Key == QLatin1Char('\b') || (Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) ||
                        Key == QLatin1Char('K') || Key == QLatin1Char('k');
    if (!passes)
        Key = QChar();
}

void RutFieldExit(QLineEdit* Field, RutFieldStyle Style)
{
    if (IsBlank(Field->text()))
        return;
    // Formatted first because IsValidRut reads the dashed form: "123456785" becomes
    // "12.345.678-5".
    Field->setText(FormatRut(Trim(Field->text())));
    if (IsValidRut(Field->text())) {
        // Example: "12.345.678-5" becomes "12345678-5".
        if (Style == RutFieldStyle::WithoutDots)
            Field->setText(Field->text().remove(QLatin1Char('.')));
        // A valid RUT is locked against editing.
        Field->setEnabled(false);
        return;
    }
    Dialogs::ShowMessage(QStringLiteral("El RUN ingresado es inválido."), QStringLiteral("DIZOVERE"),
                         BoxIcon::Error);
    Field->clear();
    Field->setFocus();
}

EditEvents::EditEvents(QLineEdit* edit) : QObject(edit)
{
    edit->installEventFilter(this);
}

namespace
{

// The character a key press types, or the null character for keys that type none.
QChar typedCharacter(const QKeyEvent* e)
{
    // Shift is not in the list, so capitals still type.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QChar();
    switch (e->key()) {
    case Qt::Key_Backspace:
        return QLatin1Char('\b');
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QLatin1Char('\r');
    case Qt::Key_Escape: // left to the window: a dialog closes on it
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return QChar();
    default:
        // Only the first character of the event's text counts.
        return e->text().isEmpty() ? QChar() : e->text().at(0);
    }
}

} // namespace

bool EditEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        QChar key = typedCharacter(static_cast<QKeyEvent*>(event));
        if (key.isNull())
            return false;
        Q_EMIT KeyPress(key);
        // A handler that makes the key null consumes the press; any other value, even a changed
        // one, lets the original event through unchanged.
        return key.isNull();
    }
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Losing the focus to another window, a popup or the menu bar does not count as leaving
        // the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::MenuBarFocusReason) {
            // The edit finishes losing the focus first, so that the handler may give it back.
            watched->event(event);
            Q_EMIT Exit();
            // True because the event was already delivered above.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

KeyboardPress::KeyboardPress(QWidget* control, bool withSpace) : QObject(control), m_withSpace(withSpace)
{
    control->installEventFilter(this);
}

bool KeyboardPress::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* e = static_cast<QKeyEvent*>(event);
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool space = m_withSpace && e->key() == Qt::Key_Space;
    // Any modifier but the keypad flag lets the key through unhandled, so Ctrl+Enter and
    // Shift+Space are not presses.
    if ((!enter && !space) || (e->modifiers() & ~Qt::KeypadModifier))
        return false;
    // Repeats are swallowed with no signal, so holding the key presses once.
    if (!e->isAutoRepeat())
        Q_EMIT Pressed();
    return true;
}

FocusFrame::FocusFrame(QWidget* panel, const QPen& pen, int inset)
    : QObject(panel), m_pen(pen), m_inset(inset)
{
    panel->installEventFilter(this);
}

bool FocusFrame::eventFilter(QObject* watched, QEvent* event)
{
    auto* panel = static_cast<QWidget*>(watched);
    if (event->type() != QEvent::Paint || !panel->hasFocus())
        return QObject::eventFilter(watched, event);
    // The panel paints itself first; the frame goes on top.
    watched->event(event);
    QPainter painter(panel);
    painter.setPen(m_pen);
    // Example: a 100x50 panel with inset 9 outlines x 9 to 90 and y 9 to 40, 9 pixels in from each
    // edge.
    painter.drawRect(panel->rect().adjusted(m_inset, m_inset, -m_inset - 1, -m_inset - 1));
    return true;
}

MouseEvents::MouseEvents(QWidget* widget) : QObject(widget)
{
    widget->installEventFilter(this);
}

bool MouseEvents::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Every press and double click is consumed, so the widget never sees it; only a left press
        // arms a click.
        m_pressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        Q_EMIT MouseDown();
        return true;
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const bool click = m_pressed && e->button() == Qt::LeftButton &&
                           static_cast<QWidget*>(watched)->rect().contains(e->position().toPoint());
        m_pressed = false;
        // As the classic toolkit does: the click, then the release.
        if (click)
            Q_EMIT Click();
        Q_EMIT MouseUp();
        return true;
    }
    case QEvent::Enter:
        Q_EMIT MouseEnter();
        break;
    case QEvent::Leave:
        Q_EMIT MouseLeave();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- the global drag watch

THookHandle GMouseHook = 0;
TMouseDragEvent GOnMouseDrag;
QPointer<QWidget> GDropTarget;
QPoint GDragStart(0, 0);
bool GDragging = false;
int GDragThreshold = 5;

namespace
{
std::unique_ptr<TPointerWatcher> s_mouseWatcher;
}

THookHandle InstallMouseHook(TMouseDragEvent OnMouseDrag, QWidget* DropTarget)
{
    GOnMouseDrag = std::move(OnMouseDrag);
    GDropTarget = DropTarget;
    // A second install replaces the callback and target, and the previous watcher is destroyed
    // when the pointer is reassigned.
    s_mouseWatcher = TPointerWatcher::Start(&LowLevelMouseProc);
    // The handle is the watcher's address, or 0 when Start gives none.
    GMouseHook = reinterpret_cast<THookHandle>(s_mouseWatcher.get());
    return GMouseHook;
}

void RemoveMouseHook()
{
    if (GMouseHook != 0) {
        s_mouseWatcher.reset();
        GMouseHook = 0;
    }
    // Cleared even when no hook was installed.
    GOnMouseDrag = nullptr;
    GDropTarget = nullptr;
}

void LowLevelMouseProc(TPointerAction Action, QPoint Point, bool LeftDown)
{
    switch (Action) {
    case TPointerAction::Press:
        // Each press starts a possible drag from its point.
        GDragging = false;
        GDragStart = Point;
        break;
    case TPointerAction::Move:
        if (!LeftDown)
            break;
        // Every move beyond the threshold reports, not only the first; one back within it does not.
        if (qAbs(Point.x() - GDragStart.x()) > GDragThreshold ||
            qAbs(Point.y() - GDragStart.y()) > GDragThreshold) {
            GDragging = true;
            const bool inside = PointInControl(Point, GDropTarget);
            if (GOnMouseDrag)
                GOnMouseDrag(true, inside);
        }
        break;
    case TPointerAction::Release:
        if (GDragging) {
            GDragging = false;
            if (GOnMouseDrag)
                GOnMouseDrag(false, false);
        }
        break;
    }
}

bool PointInControl(QPoint Point, const QWidget* Control)
{
    if (!Control)
        return false;
    // A control's pos is in its parent's coordinates, or in the screen's for a window, so Point is
    // tested in those coordinates.
    return QRect(Control->pos(), Control->size()).contains(Point);
}

WaitCursor::WaitCursor()
{
    // Override cursors stack, and the destructor restores the one pushed here, so nested
    // WaitCursors unwind in order.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}
