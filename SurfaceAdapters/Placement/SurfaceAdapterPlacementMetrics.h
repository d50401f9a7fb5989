#pragma once

// Geometric acceptance of a caret or line rectangle against the compose frame. Rectangles are
// screen rectangles with the origin at the top left.

#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

class SurfaceAdapterPlacementMetrics final {
public:
    SurfaceAdapterPlacementMetrics() = delete;

    // Not the null or infinite rectangle: four finite components, width and height not negative.
    static bool rectIsFinite(const SuggestionRect& rect);
    static double frameTolerance(const SuggestionRect& composeFrame, const SuggestionRect& rect);
    static bool acceptsCollapsedCaretRect(const SuggestionRect& caret, const SuggestionRect& composeFrame,
                                          const SuggestionRect& lineRect);
    static bool acceptsInlineLineRect(const SuggestionRect& line, const SuggestionRect& composeFrame);

    // The height slack of a compose frame: an eighth of its height, clamped to [1, 2].
    static double heightSlack(double frameHeight);
};

class SurfaceAdapterSurfaceID final {
public:
    SurfaceAdapterSurfaceID() = delete;

    // Trimmed of white space and newlines; absent when nothing is left.
    static std::optional<std::string> normalized(std::string_view identifier);
};

}  // namespace corvaline
