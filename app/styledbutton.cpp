/*
 * Gives each button a style sheet with its rest gradient, hover and pressed radial gradients and a
 * white focus border, and lets Enter press it.
 */
#include "styledbutton.h"

#include "utils.h"

#include <QPushButton>

namespace
{

constexpr quint32 RestTop = 0xC18B6A;
constexpr quint32 RestBottom = 0xA36743;

// Style sheets take #RRGGBB; BgrColor has already turned the $BBGGRR constants around.
QString css(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

QString radial(const QColor& center, const QColor& edge)
{
    // With radius 0.75, the sides' midpoints, 0.5 from the centre, get two thirds of the way to
    // the edge colour.
    return QStringLiteral(
               "qradialgradient(cx:0.5, cy:0.5, radius:0.75, fx:0.5, fy:0.5, stop:0 %1, stop:1 %2)")
        .arg(css(center), css(edge));
}

} // namespace

void StyleButton(QPushButton* button, ButtonHover hover)
{
    const QColor center = BgrColor(hover.center);
    const QColor edge = BgrColor(hover.edge);
    const QColor bottom = BgrColor(RestBottom);
    // The border is the bottom colour at about 77% brightness (darker 130); pressing darkens the
    // hover pair to two thirds (darker 150).
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; font-family: \"Segoe UI Semibold\"; font-size: 13px;"
                       " font-weight: bold; border: 1px solid %1; border-radius: 4px; padding: 2px 8px;"
                       " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 %3); }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:pressed { background: %5; }"
                       "QPushButton:focus { border: 1px solid white; }")
            .arg(css(bottom.darker(130)), css(BgrColor(RestTop)), css(bottom), radial(center, edge),
                 radial(center.darker(150), edge.darker(150))));
    // Enter presses the focused button, as Space does; no button is a default button, so Enter
    // in an edit presses none.
    QObject::connect(new KeyboardPress(button, false), &KeyboardPress::Pressed, button,
                     &QAbstractButton::click);
}
