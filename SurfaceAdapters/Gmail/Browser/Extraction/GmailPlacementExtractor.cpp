#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailPlacementExtractor.h"

#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"

#include <cmath>

namespace corvaline {

namespace {

bool allFinite(const SuggestionRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

// Closed intervals: a zero-width caret on the frame's edge still meets it.
bool intersects(const SuggestionRect& rect, const SuggestionRect& frame) {
    const auto a = rect.standardized();
    const auto b = frame.standardized();
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

}  // namespace

std::optional<std::string_view> GmailPlacementExtractor::caretRectRejectionReason(const SuggestionRect& rect,
                                                                                  const SuggestionRect& composeFrame) {
    if (!allFinite(rect) || !(rect.height > 0) || rect.width < 0) return "invalidRect";
    if (rect.width > rect.height) return "notCollapsedCaret";
    const double tolerance = SurfaceAdapterPlacementMetrics::frameTolerance(composeFrame, rect);
    const auto frame = composeFrame.standardized();
    const SuggestionRect grown{frame.x - tolerance, frame.y - tolerance, frame.width + 2 * tolerance,
                               frame.height + 2 * tolerance};
    if (!allFinite(grown) || !intersects(rect, grown)) return "outsideComposeFrame";
    return std::nullopt;
}

std::optional<SuggestionRect> GmailPlacementExtractor::acceptedCaretRect(const SuggestionRect& rect,
                                                                         const SuggestionRect& composeFrame) {
    if (!caretRectRejectionReason(rect, composeFrame)) return rect;
    if (!isFiniteNonEmpty(rect)) return std::nullopt;
    const SuggestionRect collapsed{rect.x, rect.y, 0, rect.height};
    if (!caretRectRejectionReason(collapsed, composeFrame)) return collapsed;
    return std::nullopt;
}

}  // namespace corvaline
