#pragma once

#include "Platform/Desktop/Screens.h"

#include <optional>

namespace corvaline {

class AppKitGhostTextOverlayLayout final {
public:
    AppKitGhostTextOverlayLayout() = delete;

    // The first screen holding the point (desktop coordinates), else the nearest one (the
    // earlier on ties); absent without screens.
    static std::optional<desktop::Screen> screen(desktop::Point containing);
};

}  // namespace corvaline
