#pragma once

#include "Platform/Accessibility/AXGeometry.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cmath>

namespace corvaline {

// Four finite components and a width and height above 0: neither the null nor the infinite
// rectangle, nor an empty one.
inline bool isFiniteNonEmpty(const SuggestionRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
           std::isfinite(rect.height) && rect.width > 0 && rect.height > 0;
}

inline bool isFiniteNonEmpty(const ax::Rect& rect) {
    return isFiniteNonEmpty(SuggestionRect{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
}

inline SuggestionRect suggestionRect(const ax::Rect& rect) {
    return SuggestionRect{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

}  // namespace corvaline
