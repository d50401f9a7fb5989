#pragma once

// Rectangle tests of the Slack reads. Screen rectangles, origin at the top left, y down: "above"
// means a smaller y.

#include "Platform/Accessibility/AXGeometry.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvaline {

class SlackFrameGeometry final {
public:
    SlackFrameGeometry() = delete;

    static double minX(const SuggestionRect& rect) { return rect.x; }
    static double minY(const SuggestionRect& rect) { return rect.y; }
    static double maxX(const SuggestionRect& rect) { return rect.x + rect.width; }
    static double maxY(const SuggestionRect& rect) { return rect.y + rect.height; }
    static double midX(const SuggestionRect& rect) { return rect.x + rect.width / 2; }
    static double midY(const SuggestionRect& rect) { return rect.y + rect.height / 2; }

    // Present, four finite components, width and height above 0.
    static bool isUsable(const std::optional<SuggestionRect>& rect) { return rect && isFiniteNonEmpty(*rect); }

    static std::optional<SuggestionRect> frame(const std::optional<ax::Rect>& read) {
        if (!read) return std::nullopt;
        return suggestionRect(*read);
    }

    static double horizontalOverlap(const SuggestionRect& a, const SuggestionRect& b) {
        return std::min(maxX(a), maxX(b)) - std::max(minX(a), minX(b));
    }

    // The overlap is positive and covers at least half of the narrower rectangle.
    static bool overlapsHorizontallyByHalf(const SuggestionRect& a, const SuggestionRect& b) {
        const double overlap = horizontalOverlap(a, b);
        const double narrower = std::min(a.width, b.width);
        return overlap > 0 && narrower > 0 && overlap / narrower >= 0.5;
    }

    // Half-open, as screen containment is: the left and top edges belong to the rectangle.
    static bool containsPoint(const SuggestionRect& rect, double x, double y) {
        return x >= minX(rect) && x < maxX(rect) && y >= minY(rect) && y < maxY(rect);
    }
    static bool containsMidpoint(const SuggestionRect& rect, const SuggestionRect& other) {
        return containsPoint(rect, midX(other), midY(other));
    }

    static bool intersects(const SuggestionRect& a, const SuggestionRect& b) {
        return minX(a) < maxX(b) && minX(b) < maxX(a) && minY(a) < maxY(b) && minY(b) < maxY(a);
    }

    // 0 when the rectangles meet vertically, else the space between them.
    static double verticalGap(const SuggestionRect& a, const SuggestionRect& b) {
        if (maxY(a) < minY(b)) return minY(b) - maxY(a);
        if (maxY(b) < minY(a)) return minY(a) - maxY(b);
        return 0;
    }
};

}  // namespace corvaline
