#pragma once
// A circular progress ring: a track in the background colour and, over it, an arc in the line
// colour that grows clockwise from the top as the value goes from its minimum to its maximum.

#include <QColor>
#include <QWidget>

class TProgressRing : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int lineWidth READ lineWidth WRITE setLineWidth)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
public:
    explicit TProgressRing(QWidget* parent = nullptr);

    int value() const { return m_value; }
    // Held between the minimum and the maximum.
    void setValue(int value);
    int minValue() const { return m_min; }
    void setMinValue(int value);
    int maxValue() const { return m_max; }
    void setMaxValue(int value);
    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int width);
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor& color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_value = 0;
    int m_min = 0;
    int m_max = 100;
    int m_lineWidth = 10;
    QColor m_lineColor = Qt::green;
    QColor m_backgroundColor = Qt::lightGray;
};
