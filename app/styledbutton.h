#pragma once
// The program's drawn buttons: white bold text on a vertical blue gradient, a radial gradient of
// the button's own two colours under the pointer, and the same gradient darker while pressed.

#include <QtGlobal>

class QPushButton;

// The two colours of the gradient under the pointer, written $BBGGRR.
struct ButtonHover {
    quint32 center;
    quint32 edge;
};

namespace ButtonHovers
{
constexpr ButtonHover Accept{0x00FF80, 0x008000}; // light to dark green
constexpr ButtonHover Exit{0xFF4A4A, 0xAE0000};
} // namespace ButtonHovers

void StyleButton(QPushButton* button, ButtonHover hover);
