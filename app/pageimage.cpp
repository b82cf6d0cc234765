#include "pageimage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

TPageImage::TPageImage(QWidget* parent) : QWidget(parent) {}

void TPageImage::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_outlinePen = QPen(Qt::NoPen);
    update();
}

void TPageImage::setOutline(const QRectF& rect, const QPen& pen)
{
    updateAroundOutline();
    m_outline = rect;
    m_outlinePen = pen;
    updateAroundOutline();
}

// Where the picture is drawn: all of the control, or scaled into its middle.
QRect TPageImage::pictureTarget() const
{
    if (pictureSize() == size())
        return rect();
    QSize scaled = pictureSize();
    scaled.scale(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

// Marks for repainting the strip that the outline's pen covers, and nothing inside or outside it.
void TPageImage::updateAroundOutline()
{
    if (m_outlinePen.style() == Qt::NoPen)
        return;
    if (pictureSize() != size()) {
        update();
        return;
    }
    const qreal margin = m_outlinePen.widthF() / 2 + 2;
    const QRect outer = m_outline.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    const QRectF inner = m_outline.adjusted(margin, margin, -margin, -margin);
    QRegion strip(outer);
    if (inner.isValid())
        strip -= inner.toRect();
    update(strip);
}

void TPageImage::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    const QRect target = pictureTarget();
    // A picture of the control's size drawn at the screen's density goes pixel for pixel; any
    // other (twice the control's size, say) through the scaling.
    if (pictureSize() == size() && m_picture.devicePixelRatio() == 1) {
        painter.drawImage(0, 0, m_picture);
    } else {
        if (pictureSize() != size() || m_picture.devicePixelRatio() != devicePixelRatioF())
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(target), m_picture, QRectF(m_picture.rect()));
    }
    if (m_outlinePen.style() == Qt::NoPen)
        return;
    // The outline is drawn in the picture's logical pixels, scaled with it.
    const QSize logical = pictureSize();
    painter.translate(target.topLeft());
    painter.scale(qreal(target.width()) / logical.width(), qreal(target.height()) / logical.height());
    painter.setClipRect(QRect(QPoint(0, 0), logical));
    painter.setPen(m_outlinePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_outline);
}

void TPageImage::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    emit mouseDown(event->button(), p.x(), p.y());
}

void TPageImage::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    emit mouseMove(p.x(), p.y());
}

void TPageImage::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    emit mouseUp(event->button(), p.x(), p.y());
}
