#pragma once
// Form utilities shared by the windows: colours written $BBGGRR, the required-field check and the
// colour-restoring change handlers, centring, opening a path with the desktop, the RUT routines
// and the RUT field's key filter and exit step, and the global drag watch.

#include "pointerwatcher.h"

#include "rut.h"

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPen>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QWidget;

// A colour written $BBGGRR (red in the low byte), as the forms' colours are given.
QColor BgrColor(quint32 bgr);

namespace FormColors
{
constexpr quint32 Field = 0xF5EFE9;         // edits and combo boxes
constexpr quint32 Required = 0x004242FF;    // a required field left blank
constexpr quint32 FieldLabel = 0xECE0D5;    // field labels and panels
constexpr quint32 TitlePanel = 0xC09772;    // title labels and frame panels
constexpr quint32 ActiveCaption = 0xD1B499; // the classic desktop's active title bar colour
constexpr quint32 Light3D = 0xE3E3E3;       // the classic desktop's light edge of 3-D elements
} // namespace FormColors

// The background colour of an edit, combo box or text editor, as the checks paint it.
QColor FieldColor(const QWidget* field);
void SetFieldColor(QWidget* field, const QColor& color);
// The background colour of a panel or label.
QColor PanelColor(const QWidget* panel);
void SetPanelColor(QWidget* panel, const QColor& color);

// Checks the text fields among Owner's named children (QLineEdit, QComboBox, QPlainTextEdit and
// QTextEdit by their exact class): with OnlyListed, those named in Names; otherwise those not
// named there (names compare without regard to case). Every field that fails, blank or (a combo
// box) matching none of its items, is painted with the required colour. True when none failed.
// FirstFailed, when given, receives the failing field that comes first on the form (the topmost,
// then the leftmost), or nullptr.
bool ValidateRequiredControls(QWidget* Owner, const QStringList& Names, bool OnlyListed,
                              QWidget** FirstFailed = nullptr);

// The change handler every checked field shares: a non-blank text returns the field to the
// normal field colour; a blank one leaves its colour alone.
void RestoreFieldColor(QWidget* field, const QString& text);

// Moves Control so that its centre lies over Reference's centre (windows by their frames). A
// window is then kept on its screen's available area (KeepFrameOnScreen).
void CenterControl(QWidget* Reference, QWidget* Control);

// Places a window in the middle of its screen's available area (the primary screen's before it
// is shown on one), kept on that area.
void CenterOnScreen(QWidget* window);

// Where a window's frame goes so that it lies on the available area, moved as little as needed;
// a frame larger than the area starts at the area's top left corner, so that its title bar and
// menu stay on the screen whatever does not fit.
QPoint KeepFrameOnScreen(const QRect& frame, const QRect& available);

// The window manager's frame around a window: as measured once it is shown, an allowance taken
// from the style before that (the frame is not known until the window is on the screen).
QMargins FrameMargins(const QWidget* window);

// Gives a window its minimum and preferred client sizes, each cut to what its screen can show,
// and centres it there.
void FitToScreen(QWidget* window, const QSize& minimum, const QSize& preferred);

// Asks the desktop to open a folder or a file; failures go unreported.
void OpenWithShell(const QString& Path);

// The key filter of a RUT field: backspace, digits and K pass, any other character is
// discarded (set to the null character).
void RutKeyFilter(QChar& Key);

// What a valid RUT looks like once its field is left.
enum class RutFieldStyle {
    Formatted,  // 12.345.678-5
    WithoutDots // 12345678-5
};
// The exit step of a RUT field: formats what was typed; a valid RUT stays, in the given style, in
// the field, which is then locked; anything else is refused with a box, emptied and refocused.
void RutFieldExit(QLineEdit* Field, RutFieldStyle Style);

// The hourglass while something slow runs on the GUI thread (the page tools, decoding a large
// picture); the default cursor again when it goes out of scope.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Turns an edit's typed characters and its loss of focus into OnKeyPress and OnExit calls.
// Owned by the edit. Characters are what a user types: editing keys (arrows, Delete, Tab),
// Escape and shortcuts with Ctrl or Alt are not characters. Focus lost to another application, a popup
// menu or the menu bar is not an exit.
class EditEvents : public QObject
{
    Q_OBJECT
public:
    explicit EditEvents(QLineEdit* edit);

Q_SIGNALS:
    // A handler may set key to the null character to discard it.
    void KeyPress(QChar& key);
    void Exit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Presses a control from the keyboard while it has the focus: Enter (either key) and, with
// withSpace, Space too (a push button takes Space by itself). Owned by the control.
class KeyboardPress : public QObject
{
    Q_OBJECT
public:
    KeyboardPress(QWidget* control, bool withSpace);

Q_SIGNALS:
    void Pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_withSpace;
};

// Shows that a panel has the keyboard focus: a frame inset pixels inside its edge (a dotted white
// line just inside it unless told otherwise), drawn over what the panel paints itself. Owned by
// the panel.
class FocusFrame : public QObject
{
    Q_OBJECT
public:
    explicit FocusFrame(QWidget* panel, const QPen& pen = QPen(Qt::white, 1, Qt::DotLine), int inset = 1);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPen m_pen;
    int m_inset;
};

// Turns the mouse on a panel, image or label into OnMouseDown, OnMouseUp, OnMouseEnter,
// OnMouseLeave and OnClick calls. Owned by the widget. Presses and releases stop here, so that a
// press on a label inside a panel is not seen by the panel as well.
class MouseEvents : public QObject
{
    Q_OBJECT
public:
    explicit MouseEvents(QWidget* widget);

Q_SIGNALS:
    void MouseDown();
    void MouseUp();
    void MouseEnter();
    void MouseLeave();
    // A left-button release inside the widget after a press on it; comes before its MouseUp.
    void Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_pressed = false;
};

// ---- the global drag watch: every left-button drag on the screen, reported with whether the
// pointer is inside one control (the main window), so that its drop zone can light up.

// Dragging, and inside the drop target.
using TMouseDragEvent = std::function<void(bool dragging, bool inside)>;
// The installed watch; 0 when none.
using THookHandle = quintptr;

extern THookHandle GMouseHook;
extern TMouseDragEvent GOnMouseDrag;
extern QPointer<QWidget> GDropTarget;
extern QPoint GDragStart;  // where the left button was last pressed (screen pixels)
extern bool GDragging;     // a drag beyond the threshold is in progress
extern int GDragThreshold; // pixels the pointer must move on either axis, strictly more, to drag

// Records the callback and the control and starts the watch; the handle, 0 where the display
// offers no view of the whole screen (offscreen, Wayland): then nothing is ever reported.
THookHandle InstallMouseHook(TMouseDragEvent OnMouseDrag, QWidget* DropTarget);
// Stops the watch, and forgets the callback and the control, so that nothing reaches them after.
void RemoveMouseHook();
// What the watch does with each left-button press and release and each pointer move: the
// screen point and whether the left button is down now.
void LowLevelMouseProc(TPointerAction Action, QPoint Point, bool LeftDown);
// Whether the screen point lies within the control's position and size as Qt reports them (for a
// window: its frame's corner on the screen and its client size); right and bottom edges outside.
bool PointInControl(QPoint Point, const QWidget* Control);
