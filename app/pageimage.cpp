#include "pageimage.h"

#include <QMouseEvent>
#include <QPainter>

TPageImage::TPageImage(QWidget* parent) : QWidget(parent) {}

void TPageImage::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void TPageImage::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    if (m_picture.size() == size()) {
        painter.drawImage(0, 0, m_picture);
        return;
    }
    QSize scaled = m_picture.size();
    scaled.scale(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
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
