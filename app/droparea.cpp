/*
 * Paints the drop zone: the setters repaint only on a real change, and each paint fills the
 * background and draws the caption before handing the painter to the paint signal.
 */
#include "droparea.h"

#include "handlers.h"
#include "utils.h"

#include <QPainter>

// The form's colours: silver on the light 3-D colour.
TDropArea::TDropArea(QWidget* parent)
    : QLabel(parent), m_color(BgrColor(FormColors::Light3D)), m_fontColor(BgrColor(0xC0C0C0))
{
}

void TDropArea::SetColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TDropArea::SetFontColor(const QColor& color)
{
    if (color == m_fontColor)
        return;
    m_fontColor = color;
    update();
}

void TDropArea::paintEvent(QPaintEvent*)
{
    RunGuarded([this] {
        QPainter canvas(this);
        canvas.fillRect(rect(), m_color);
        canvas.setPen(m_fontColor);
        canvas.setFont(font());
        canvas.drawText(contentsRect(), static_cast<int>(alignment()), text());
        // Emitted last, so whatever the window draws lies over the background and the caption.
        emit paint(canvas);
    });
}
