#pragma once

// The displays of the desktop, as the simulated desktop arranges them (tests set them).

#include "Platform/Desktop/DesktopGeometry.h"

#include <optional>
#include <vector>

namespace corvaline::desktop {

struct Screen {
    Rect frame{};         // desktop coordinates; the main display's origin is (0, 0)
    Rect visibleFrame{};  // the frame without the menu bar and the dock
    double backingScaleFactor = 1;
    bool operator==(const Screen&) const = default;
};

class Screens final {
public:
    Screens() = delete;

    // Every screen, the main display first.
    static std::vector<Screen> all();
    // The main screen (the first); absent without screens.
    static std::optional<Screen> main();
    // The main display's bounds in accessibility coordinates (origin at its top left, y down);
    // absent without screens.
    static std::optional<Rect> mainDisplayBounds();
};

}  // namespace corvaline::desktop
