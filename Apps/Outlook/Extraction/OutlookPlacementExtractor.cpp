#include "Apps/Outlook/Extraction/OutlookPlacementExtractor.h"

#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <utility>

namespace corvaline {

namespace {

using Extractor = OutlookPlacementExtractor;
using Outcome = OutlookPlacementExtraction::Outcome;

std::optional<SuggestionPlacement> buildPlacement(const SuggestionRect& caret, const SuggestionRect& placementFrame,
                                                  const AXUIElement& element, const Extractor::Reader& reader) {
    return SurfacePlacementRules::placement(caret, placementFrame, element, reader, Extractor::placementReadTimeout);
}

OutlookPlacementExtraction placed(const SuggestionRect& caret, const Extractor::PlacementBounds& bounds,
                                  const AXUIElement& element, const Extractor::Reader& reader, Outcome strategy) {
    auto placement = buildPlacement(caret, bounds.placementFrame, element, reader);
    if (!placement) return {.placement = std::nullopt, .outcome = Outcome::noRemainingInlineWidth};
    return {.placement = std::move(placement), .outcome = strategy};
}

}  // namespace

std::string_view name(OutlookPlacementExtraction::Outcome outcome) {
    using Outcome = OutlookPlacementExtraction::Outcome;
    switch (outcome) {
        case Outcome::marker: return "marker";
        case Outcome::range: return "range";
        case Outcome::selectionNotCollapsed: return "selectionNotCollapsed";
        case Outcome::invalidPlacementBounds: return "invalidPlacementBounds";
        case Outcome::geometryUnavailable: return "geometryUnavailable";
        case Outcome::invalidRect: return "invalidRect";
        case Outcome::notCollapsedCaret: return "notCollapsedCaret";
        case Outcome::outsideComposeFrame: return "outsideComposeFrame";
        case Outcome::outsideWindowFrame: return "outsideWindowFrame";
        case Outcome::noRemainingInlineWidth: return "noRemainingInlineWidth";
    }
    return "";
}

OutlookPlacementExtraction OutlookPlacementExtractor::extract(const Candidate& candidate,
                                                              const OutlookTextRange& selectedRange,
                                                              const Reader& reader) {
    if (selectedRange.length != 0) return {.placement = std::nullopt, .outcome = Outcome::selectionNotCollapsed};
    const auto resolution = placementBoundsResolution(candidate.frame, candidate.windowFrame);
    if (!resolution.bounds) return {.placement = std::nullopt, .outcome = resolution.rejection};
    const auto& bounds = *resolution.bounds;

    std::optional<Outcome> markerRejection;
    if (const auto marker = reader.selectedTextMarkerRangeBounds(candidate.element, placementReadTimeout)) {
        const auto caret = caretResolution(suggestionRect(*marker), bounds);
        if (caret.caret) return placed(*caret.caret, bounds, candidate.element, reader, Outcome::marker);
        markerRejection = caret.rejection;
    }
    const auto range = reader.boundsForTextRange(ax::Range{selectedRange.location, 0}, candidate.element,
                                                 placementReadTimeout);
    if (!range) return {.placement = std::nullopt, .outcome = markerRejection.value_or(Outcome::geometryUnavailable)};
    const auto caret = caretResolution(suggestionRect(*range), bounds);
    if (caret.caret) return placed(*caret.caret, bounds, candidate.element, reader, Outcome::range);
    return {.placement = std::nullopt, .outcome = caret.rejection};
}

OutlookPlacementExtractor::PlacementBoundsResolution OutlookPlacementExtractor::placementBoundsResolution(
    const SuggestionRect& composeFrame, const std::optional<SuggestionRect>& windowFrame) {
    if (!isFiniteNonEmpty(composeFrame)) return {.bounds = std::nullopt, .rejection = Outcome::invalidPlacementBounds};
    if (!windowFrame) {
        return {.bounds = PlacementBounds{.composeFrame = composeFrame, .placementFrame = composeFrame},
                .rejection = Outcome::invalidPlacementBounds};
    }
    if (!isFiniteNonEmpty(*windowFrame)) return {.bounds = std::nullopt, .rejection = Outcome::invalidPlacementBounds};
    const double left = std::max(composeFrame.x, windowFrame->x);
    const double top = std::max(composeFrame.y, windowFrame->y);
    const double right = std::min(composeFrame.x + composeFrame.width, windowFrame->x + windowFrame->width);
    const double bottom = std::min(composeFrame.y + composeFrame.height, windowFrame->y + windowFrame->height);
    const SuggestionRect clipped{left, top, right - left, bottom - top};
    if (!isFiniteNonEmpty(clipped)) return {.bounds = std::nullopt, .rejection = Outcome::outsideWindowFrame};
    return {.bounds = PlacementBounds{.composeFrame = composeFrame, .placementFrame = clipped, .windowFrame = windowFrame},
            .rejection = Outcome::invalidPlacementBounds};
}

std::optional<OutlookPlacementExtractor::Outcome> OutlookPlacementExtractor::caretRectRejectionReason(
    const SuggestionRect& rect, const PlacementBounds& bounds) {
    if (const auto shared = SurfacePlacementRules::caretRectRejectionReason(rect, bounds.composeFrame)) {
        return fromRawValue<Outcome>(*shared).value_or(Outcome::invalidRect);
    }
    if (const auto& window = bounds.windowFrame) {
        const bool inside = rect.x >= window->x && rect.x + rect.width <= window->x + window->width &&
                            rect.y >= window->y && rect.y + rect.height <= window->y + window->height;
        if (!inside) return Outcome::outsideWindowFrame;
    }
    return std::nullopt;
}

OutlookPlacementExtractor::CaretResolution OutlookPlacementExtractor::caretResolution(const SuggestionRect& rect,
                                                                                      const PlacementBounds& bounds) {
    const auto first = caretRectRejectionReason(rect, bounds);
    if (!first) return {.caret = rect};
    if (!isFiniteNonEmpty(rect)) return {.caret = std::nullopt, .rejection = *first};
    const SuggestionRect collapsed{rect.x, rect.y, 0, rect.height};
    const auto second = caretRectRejectionReason(collapsed, bounds);
    if (!second) return {.caret = collapsed};
    return {.caret = std::nullopt, .rejection = *second};
}

}  // namespace corvaline
