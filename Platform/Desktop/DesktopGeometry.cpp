#include "Platform/Desktop/DesktopGeometry.h"

namespace corvaline::desktop {

Color Color::white(double white, double alpha) { return Color{white, white, white, alpha}; }

Color Color::clear() { return Color{0, 0, 0, 0}; }

Color Color::placeholderText() { return Color{0, 0, 0, 0.55}; }

}  // namespace corvaline::desktop
