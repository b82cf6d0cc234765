#pragma once
// An image control: its picture centred and scaled to fit with its proportions kept, smoothly,
// and a frame drawn over it. Whoever decides the frame does so as the control is about to paint
// (Painting), the way the classic toolkit's OnPaint handlers drew on an image's canvas.

#include "pageimage.h"

#include <QPen>

// The picture of a regular file (nothing else is opened, so nothing waits), read no larger than
// bound with its proportions kept when bound is valid: a picture of thousands of pixels a side
// costs what it shows, not what it holds. A smaller one is read as it is. A null image when the
// file cannot be read as a picture.
QImage ReadPicture(const QString& path, const QSize& bound = QSize());

// The size ReadPicture reads a picture of size at: within bound with its proportions kept (at
// least a pixel a side), or its own when it fits or bound is not valid.
QSize FittedSize(const QSize& size, const QSize& bound);

class TPictureBox : public TPageImage
{
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent = nullptr);

    // Shows the picture of a file, read no larger than the control shows it; false, with the
    // picture unchanged, when it cannot be read.
    bool loadPicture(const QString& path);

    // Makes the control reachable by Tab, with a focus frame, and takes Space and Enter as a click.
    void setKeyboardClick();

    // The frame drawn inside the edge; Qt::NoPen for none.
    const QPen& frame() const { return m_frame; }
    void setFrame(const QPen& pen);

Q_SIGNALS:
    // Sent before each paint.
    void Painting();
    // A left-button click on the control.
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPen m_frame = QPen(Qt::NoPen);
};
