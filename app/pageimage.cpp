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
    if (m_picture.size() == size())
        return rect();
    QSize scaled = m_picture.size();
    scaled.scale(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

// Marks for repainting the strip that the outline's pen covers, and nothing inside or outside it.
void TPageImage::updateAroundOutline()
{
    if (m_outlinePen.style() == Qt::NoPen)
        return;
    if (m_picture.size() != size()) {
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
    // A picture that fills the control scaled (twice its size, say) still goes through the scaling.
    if (m_picture.size() == size()) {
        painter.drawImage(0, 0, m_picture);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    }
    if (m_outlinePen.style() == Qt::NoPen)
        return;
    // The outline is drawn in the picture's pixels, scaled with it.
    painter.translate(target.topLeft());
    painter.scale(qreal(target.width()) / m_picture.width(), qreal(target.height()) / m_picture.height());
    painter.setClipRect(QRect(QPoint(0, 0), m_picture.size()));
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
