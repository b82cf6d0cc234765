#pragma once
// The page image of the main window: shows one picture, scaled proportionally and centred when
// its size differs from the control's, and reports the mouse in its own client pixels.

#include <QImage>
#include <QWidget>

class TPageImage : public QWidget
{
    Q_OBJECT
public:
    explicit TPageImage(QWidget* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    void setPicture(const QImage& picture);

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
    QImage m_picture;
};
