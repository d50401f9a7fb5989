#pragma once

// Where ghost text goes in Slack's composer: the collapsed caret, measured by the first source
// that gives an acceptable rectangle, and the composer's font near it. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Slack/Compose/SlackComposeTextRange.h"
#include "Apps/Slack/Diagnostics/SlackTextStyleResolutionReport.h"
#include "Apps/Slack/Extraction/Focus/SlackFocusedEditableFinder.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// A placement with the account of how its font was chosen.
struct SlackGhostPlacementExtraction {
    SuggestionPlacement placement;
    SlackTextStyleResolutionReport textStyleReport;
    bool operator==(const SlackGhostPlacementExtraction&) const = default;
};

class SlackGhostPlacementExtractor final {
public:
    SlackGhostPlacementExtractor() = delete;

    static constexpr float readTimeout = 0.05f;

    using Candidate = SlackFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    static std::optional<SuggestionPlacement> extract(const Candidate& candidate,
                                                      const SlackComposeTextRange& selectedRange,
                                                      const Reader& reader);

    static std::optional<SlackGhostPlacementExtraction> extraction(const Candidate& candidate,
                                                                   const SlackComposeTextRange& selectedRange,
                                                                   const Reader& reader);

    // The shared caret test: "invalidRect" (null, infinite, a non-finite component, no height or
    // a negative width), "notCollapsedCaret", "outsideComposeFrame".
    static std::optional<std::string_view> caretRectRejectionReason(const SuggestionRect& rect,
                                                                    const SuggestionRect& composeFrame) {
        return SurfacePlacementRules::caretRectRejectionReason(rect, composeFrame);
    }

    struct ResolvedTextStyle {
        std::optional<std::string> fontName;
        double fontSize = 0;
        SlackTextStyleResolutionReport report;
    };
    struct TextStyle {
        std::optional<std::string> fontName;
        std::optional<double> fontSize;
        std::string source;
    };
    // Fills what the style lacks: the size fitted to the caret height, else the system size; the
    // system font's name.
    static ResolvedTextStyle resolvedTextStyle(const std::optional<TextStyle>& style, double observedLineHeight);
};

}  // namespace corvaline
