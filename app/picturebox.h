#pragma once
// An image control: its picture centred and scaled to fit with its proportions kept, smoothly,
// and a frame drawn over it. Whoever decides the frame does so as the control is about to paint
// (Painting), the way the classic toolkit's OnPaint handlers drew on an image's canvas.

#include "pageimage.h"

#include <QPen>

class TPictureBox : public TPageImage
{
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent = nullptr);

    // Shows the picture of a file; false, with the picture unchanged, when it cannot be read.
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
