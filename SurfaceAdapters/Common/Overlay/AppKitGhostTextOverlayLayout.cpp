#include "SurfaceAdapters/Common/Overlay/AppKitGhostTextOverlayLayout.h"

#include <algorithm>

namespace corvaline {

std::optional<desktop::Screen> AppKitGhostTextOverlayLayout::screen(desktop::Point containing) {
    const auto screens = desktop::Screens::all();
    for (const auto& screen : screens) {
        if (screen.frame.contains(containing)) return screen;
    }
    std::optional<desktop::Screen> nearest;
    double best = 0;
    for (const auto& screen : screens) {
        const auto& frame = screen.frame;
        const double dx = std::max({frame.minX() - containing.x, 0.0, containing.x - frame.maxX()});
        const double dy = std::max({frame.minY() - containing.y, 0.0, containing.y - frame.maxY()});
        const double distance = dx * dx + dy * dy;
        if (!nearest || distance < best) {
            nearest = screen;
            best = distance;
        }
    }
    return nearest;
}

}  // namespace corvaline
