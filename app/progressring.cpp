/*
 * Stores the ring's range, value and pen settings, repaints on each change, and draws a full
 * track, then an arc proportional to where the value lies in the range.
 */
#include "progressring.h"

#include "handlers.h"

#include <QPainter>

TProgressRing::TProgressRing(QWidget* parent) : QWidget(parent) {}

void TProgressRing::setValue(int value)
{
    // qBound needs its bounds ordered, so a maximum below the minimum is raised to it: with 0 and
    // -5, every value becomes 0.
    m_value = qBound(m_min, value, qMax(m_min, m_max));
    update();
}

void TProgressRing::setMinValue(int value)
{
    m_min = value;
    // Re-clamps the stored value to the new range.
    setValue(m_value);
}

void TProgressRing::setMaxValue(int value)
{
    m_max = value;
    setValue(m_value);
}

void TProgressRing::setLineWidth(int width)
{
    m_lineWidth = qMax(1, width);
    update();
}

void TProgressRing::setLineColor(const QColor& color)
{
    m_lineColor = color;
    update();
}

void TProgressRing::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void TProgressRing::paintEvent(QPaintEvent*)
{
    RunGuarded([this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The ring's outer edge stays one pixel inside the widget, within a round window's edge.
        const int side = qMin(width(), height());
        const qreal inset = m_lineWidth / 2.0 + 1;
        const QRectF ring = QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side)
                                .adjusted(inset, inset, -inset, -inset);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_backgroundColor, m_lineWidth));
        painter.drawEllipse(ring);
        // An empty or inverted range draws only the track.
        const int range = m_max - m_min;
        if (range <= 0 || m_value <= m_min)
            return;
        // Qt's angles are in sixteenths of a degree, counter-clockwise from three o'clock.
        const int span = -qRound(360.0 * 16 * (m_value - m_min) / range);
        painter.setPen(QPen(m_lineColor, m_lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawArc(ring, 90 * 16, span);
    });
}
