#pragma once

// Where ghost text goes in the Outlook message body: the caret's rectangle (from the text-marker
// selection, else from the empty range at the caret), checked against the body and the window,
// and the room left to its right. Every read reports an outcome naming the strategy used or why
// none was usable. Rectangles are screen rectangles, y down. Stateless; main thread.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Outlook/NativeMac/Extraction/OutlookComposeReading.h"
#include "SurfaceProductContracts/Common/RawValueEnumeration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace corvaline {

struct OutlookPlacementExtraction {
    enum class Outcome {
        marker,
        range,
        selectionNotCollapsed,
        invalidPlacementBounds,
        geometryUnavailable,
        invalidRect,
        notCollapsedCaret,
        outsideComposeFrame,
        outsideWindowFrame,
        noRemainingInlineWidth,
    };

    std::optional<SuggestionPlacement> placement{};
    Outcome outcome = Outcome::geometryUnavailable;
    bool operator==(const OutlookPlacementExtraction&) const = default;
};

std::string_view name(OutlookPlacementExtraction::Outcome outcome);
template <> struct RawValueCases<OutlookPlacementExtraction::Outcome> {
    using Outcome = OutlookPlacementExtraction::Outcome;
    static constexpr std::array all{Outcome::marker,
                                    Outcome::range,
                                    Outcome::selectionNotCollapsed,
                                    Outcome::invalidPlacementBounds,
                                    Outcome::geometryUnavailable,
                                    Outcome::invalidRect,
                                    Outcome::notCollapsedCaret,
                                    Outcome::outsideComposeFrame,
                                    Outcome::outsideWindowFrame,
                                    Outcome::noRemainingInlineWidth};
};

class OutlookPlacementExtractor final {
public:
    using Outcome = OutlookPlacementExtraction::Outcome;

    static constexpr float placementReadTimeout = 0.05f;

    template <class Element>
    static OutlookPlacementExtraction extract(const OutlookFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                                              const OutlookTextRange& selectedRange, const AXReading<Element>& reader) {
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

    // Where a placement may lie: the body, clipped to its window when the window is known.
    struct PlacementBounds {
        SuggestionRect composeFrame;
        SuggestionRect placementFrame;
        std::optional<SuggestionRect> windowFrame{};
    };
    struct PlacementBoundsResolution {
        std::optional<PlacementBounds> bounds{};
        Outcome rejection = Outcome::invalidPlacementBounds;
    };
    static PlacementBoundsResolution placementBoundsResolution(const SuggestionRect& composeFrame,
                                                               const std::optional<SuggestionRect>& windowFrame);

    // The first of invalidRect, notCollapsedCaret, outsideComposeFrame and outsideWindowFrame that
    // applies; absent for a usable caret.
    static std::optional<Outcome> caretRectRejectionReason(const SuggestionRect& rect, const PlacementBounds& bounds);

    struct CaretResolution {
        std::optional<SuggestionRect> caret{};
        Outcome rejection = Outcome::invalidRect;
    };
    // The rectangle as read when usable; a rejected one with a size is tried once more collapsed
    // to its left edge.
    static CaretResolution caretResolution(const SuggestionRect& rect, const PlacementBounds& bounds);

private:
    template <class Element>
    static OutlookPlacementExtraction placed(const SuggestionRect& caret, const PlacementBounds& bounds,
                                             const Element& element, const AXReading<Element>& reader,
                                             Outcome strategy) {
        auto placement = buildPlacement(caret, bounds.placementFrame, element, reader);
        if (!placement) return {.placement = std::nullopt, .outcome = Outcome::noRemainingInlineWidth};
        return {.placement = std::move(placement), .outcome = strategy};
    }

    template <class Element>
    static std::optional<SuggestionPlacement> buildPlacement(const SuggestionRect& caret,
                                                             const SuggestionRect& placementFrame,
                                                             const Element& element, const AXReading<Element>& reader) {
        return SurfacePlacementRules::placement(caret, placementFrame, element, reader, placementReadTimeout);
    }
};

}  // namespace corvaline
