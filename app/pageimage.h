#pragma once
// The page image of the main window: shows one picture, scaled proportionally and centred when
// its size differs from the control's, and reports the mouse in its own client pixels. Sizes are
// logical pixels: a picture drawn for a high-density screen carries its device pixel ratio. A
// rectangle can be drawn over the picture without touching it (the rubber band and the marked
// rectangle); a move of that rectangle repaints only around its old and new outline, so it costs
// the same whatever the size of the page.

#include <QImage>
#include <QPen>
#include <QRectF>
#include <QWidget>

class TPageImage : public QWidget
{
    Q_OBJECT
public:
    explicit TPageImage(QWidget* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    // The picture's size in logical pixels (its pixels divided by its device pixel ratio).
    QSize pictureSize() const { return m_picture.deviceIndependentSize().toSize(); }
    // A new picture; the rectangle over the old one goes with it.
    void setPicture(const QImage& picture);

    // The outline drawn over the picture, in its logical pixels, with this pen; replaces any earlier one.
    void setOutline(const QRectF& rect, const QPen& pen);

signals:
    void mouseDown(Qt::MouseButton button, int x, int y);
    void mouseMove(int x, int y);
    void mouseUp(Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect pictureTarget() const;
    void updateAroundOutline();

    QImage m_picture;
    QRectF m_outline;
    QPen m_outlinePen = QPen(Qt::NoPen);
};
