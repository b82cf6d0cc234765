#pragma once
// The main window's drop zone: a caption on a plain background, both in colours the window sets,
// and a paint signal after them, on which the window draws the rest. Its Tag holds the window's
// highlight state.

#include <QColor>
#include <QLabel>

class QPainter;

class TDropArea : public QLabel
{
    Q_OBJECT
public:
    explicit TDropArea(QWidget* parent = nullptr);

    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // The background; a change shows at the next paint, which it asks for.
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    // The caption's colour; likewise.
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& color);

signals:
    // After the background and the caption; canvas paints on the zone.
    void paint(QPainter& canvas);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_tag = 0;
    QColor m_color;
    QColor m_fontColor;
};
