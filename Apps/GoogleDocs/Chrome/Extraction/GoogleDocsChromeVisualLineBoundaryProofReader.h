#pragma once

// Decides from where the next visible character after the caret is drawn whether the caret
// stands at the end of a visual line or in the middle of one: drawn on another line, or back at
// the left, it is a line end; drawn to the right on the same line, mid-line. At most four bounds
// reads, every one 0.025 s.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTerminalBoundaryRead.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsChromeVisualLineBoundaryProofReader final {
public:
    GoogleDocsChromeVisualLineBoundaryProofReader() = delete;

    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;

    static constexpr float readTimeout = 0.025f;

    // Bounds of the next character, or the best failure seen.
    struct NextTextBounds {
        std::optional<SuggestionRect> rect;
        std::optional<SuggestionRect> failureRect;
        std::optional<std::string> source;
        std::optional<std::string> failureReason;
        bool operator==(const NextTextBounds&) const = default;
    };

    static GoogleDocsVisualBoundaryProof read(const Candidate& candidate, GoogleDocsTextRange selectedRange,
                                              std::string_view rawAXDocumentText,
                                              const std::optional<SuggestionPlacement>& placement,
                                              const AXReading<AXUIElement>& reader);

    // The first visible character that starts at or after the UTF-16 location: one with a scalar
    // that is neither White_Space nor U+00A0, U+200B or U+FEFF.
    static std::optional<GoogleDocsTextRange> nextVisibleTextRange(int64_t location, std::string_view text);

    static NextTextBounds nextTextBounds(GoogleDocsTextRange range, const Candidate& candidate,
                                         const SuggestionPlacement& placement, const AXReading<AXUIElement>& reader);

    // The placement's line height when usable; else the larger of the caret's and the bounds'
    // heights, at least 1.
    static double referenceLineHeight(const SuggestionPlacement& placement, const SuggestionRect& bounds);
    // Within 1.75 line heights (at least 4 points) of the caret, vertically.
    static bool isPlausible(const SuggestionRect& bounds, const SuggestionPlacement& placement);
    // The boundary kind from the next character's bounds.
    static GoogleDocsVisualBoundaryProof decided(GoogleDocsVisualBoundaryProof proof, const NextTextBounds& bounds,
                                                 const SuggestionPlacement& placement);
};

}  // namespace corvaline
