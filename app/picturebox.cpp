#include "picturebox.h"

#include "handlers.h"
#include "utils.h"

#include <QPainter>

TPictureBox::TPictureBox(QWidget* parent) : TPageImage(parent)
{
    connect(new MouseEvents(this), &MouseEvents::Click, this, &TPictureBox::Click);
}

void TPictureBox::setKeyboardClick()
{
    setFocusPolicy(Qt::StrongFocus);
    // Inside the frame, on the picture, where it shows over either frame colour.
    new FocusFrame(this, QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine), 9);
    connect(new KeyboardPress(this, true), &KeyboardPress::Pressed, this, &TPictureBox::Click);
}

bool TPictureBox::loadPicture(const QString& path)
{
    QImage image;
    if (!image.load(path))
        return false;
    setPicture(image);
    return true;
}

void TPictureBox::setFrame(const QPen& pen)
{
    if (pen == m_frame)
        return;
    m_frame = pen;
    update();
}

void TPictureBox::paintEvent(QPaintEvent* event)
{
    RunGuarded([this] { Q_EMIT Painting(); });
    TPageImage::paintEvent(event);
    if (m_frame.style() == Qt::NoPen)
        return;
    QPainter painter(this);
    painter.setPen(m_frame);
    painter.setBrush(Qt::NoBrush);
    // The whole width of the pen lies inside the control, on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = qMax<qreal>(m_frame.widthF(), 1) / 2;
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}
