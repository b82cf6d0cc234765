#pragma once
// Colours are written $BBGGRR in the program's palette (red in the low byte).

#include <QColor>

inline QColor ColorFromBGR(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
