#include "Platform/Desktop/Screens.h"

#include "Platform/Desktop/SimulatedDesktop.h"

namespace corvaline::desktop {

std::vector<Screen> Screens::all() { return SimulatedDesktop::shared().screens(); }

std::optional<Screen> Screens::main() {
    const auto screens = all();
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

std::optional<Rect> Screens::mainDisplayBounds() {
    const auto screen = main();
    if (!screen) return std::nullopt;
    return Rect{{0, 0}, screen->frame.size};
}

}  // namespace corvaline::desktop
