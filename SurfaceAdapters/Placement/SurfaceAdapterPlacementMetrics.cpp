#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"

#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

namespace {

bool hasArea(const SuggestionRect& rect) { return rect.width > 0 && rect.height > 0; }

double top(const SuggestionRect& rect) { return rect.y; }
double bottom(const SuggestionRect& rect) { return rect.y + rect.height; }
double left(const SuggestionRect& rect) { return rect.x; }
double right(const SuggestionRect& rect) { return rect.x + rect.width; }

bool withinEdges(const SuggestionRect& rect, const SuggestionRect& frame, double reference) {
    const double tolerance = std::min(reference, std::max(0.25 * frame.height, 2.0));
    return left(rect) >= left(frame) - tolerance && right(rect) <= right(frame) + tolerance &&
           bottom(rect) >= top(frame) - tolerance && top(rect) <= bottom(frame) + tolerance;
}

}  // namespace

bool SurfaceAdapterPlacementMetrics::rectIsFinite(const SuggestionRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height) &&
           rect.width >= 0 && rect.height >= 0;
}

double SurfaceAdapterPlacementMetrics::frameTolerance(const SuggestionRect& composeFrame, const SuggestionRect& rect) {
    if (!std::isfinite(composeFrame.height) || !(composeFrame.height > 0) || !std::isfinite(rect.height) ||
        !(rect.height > 0)) {
        return 0;
    }
    return std::min(2 * rect.height, composeFrame.height);
}

double SurfaceAdapterPlacementMetrics::heightSlack(double frameHeight) {
    const double eighth = 0.125 * frameHeight;
    return eighth < 2 ? std::max(eighth, 1.0) : 2.0;
}

bool SurfaceAdapterPlacementMetrics::acceptsInlineLineRect(const SuggestionRect& line,
                                                           const SuggestionRect& composeFrame) {
    if (!rectIsFinite(line) || !hasArea(line) || !rectIsFinite(composeFrame) || !hasArea(composeFrame)) return false;
    if (line.height > 1.25 * composeFrame.height + heightSlack(composeFrame.height)) return false;
    return withinEdges(line, composeFrame, line.height);
}

bool SurfaceAdapterPlacementMetrics::acceptsCollapsedCaretRect(const SuggestionRect& caret,
                                                               const SuggestionRect& composeFrame,
                                                               const SuggestionRect& lineRect) {
    if (!rectIsFinite(caret) || caret.width != 0 || !(caret.height > 0)) return false;
    if (!rectIsFinite(composeFrame) || !hasArea(composeFrame)) return false;
    if (caret.height > 1.25 * composeFrame.height + heightSlack(composeFrame.height)) return false;
    return withinEdges(caret, composeFrame, std::max(lineRect.height, caret.height));
}

std::optional<std::string> SurfaceAdapterSurfaceID::normalized(std::string_view identifier) {
    const auto trimmed = text::trimmingWhiteSpaceAndNewlines(identifier);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace corvaline
