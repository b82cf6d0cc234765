/*
 * Implements the image control: loadPicture reads a regular file already shrunk to the control's
 * size in device pixels and hands it to the TPageImage base; paintEvent lets the base draw, then
 * strokes the frame pen on top. A left click, or Space or Enter after setKeyboardClick, emits
 * Click.
 */
#include "picturebox.h"

#include "handlers.h"
#include "regularfile.h"
#include "utils.h"

#include <QFile>
#include <QImageReader>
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

QImage ReadPicture(const QString& path, const QSize& bound)
{
    QFile file;
    QString why;
    if (!OpenRegularFile(path, file, why))
        return QImage();
    QImageReader reader(&file);
    const QSize size = reader.size();
    // A picture already within bound, or of unknown size, is read without scaling.
    if (size.isValid() && FittedSize(size, bound) != size)
        reader.setScaledSize(FittedSize(size, bound));
    return reader.read();
}

QSize FittedSize(const QSize& size, const QSize& bound)
{
    if (bound.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        return size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return size;
}

bool TPictureBox::loadPicture(const QString& path)
{
    const QImage image = ReadPicture(path, size() * devicePixelRatioF());
    if (image.isNull())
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
    // Example: a 2-pixel pen gives an inset of 1, so its stroke, centred on the outline, covers
    // the outer two pixels.
    const qreal inset = qMax<qreal>(m_frame.widthF(), 1) / 2;
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}
