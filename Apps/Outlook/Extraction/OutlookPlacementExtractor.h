#pragma once

// Where ghost text goes in the Outlook message body: the caret's rectangle (from the text-marker
// selection, else from the empty range at the caret), checked against the body and the window,
// and the room left to its right. Every read reports an outcome naming the strategy used or why
// none was usable. Rectangles are screen rectangles, y down. Stateless; main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Outlook/Extraction/OutlookComposeReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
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

    using Candidate = OutlookFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    static OutlookPlacementExtraction extract(const Candidate& candidate, const OutlookTextRange& selectedRange,
                                              const Reader& reader);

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
};

}  // namespace corvaline
