#pragma once

// Why the Chrome placement refused a caret, and what it had measured by then.

#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeParagraphColumnProofReader.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalParagraphPlacementReader.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// In declaration order; `missingVisualFontSize` and `caretOutsideVisibleCanvas` are yielded by
// no check and kept for the readers of recorded reasons.
enum class GoogleDocsChromePlacementRejectionReason {
    invalidSelection,
    missingCaretGeometry,
    caretOutsideComposeFrame,
    toolbarStyleUnavailable,
    toolbarStyleDoesNotMatchCaretMetrics,
    missingVisualFontSize,
    terminalParagraphMetricAliasUnauthorized,
    unsupportedChromePlacementProfile,
    unsupportedChromeInlineStyle,
    missingPageContentFrame,
    missingHiddenDocumentFrame,
    invalidHiddenDocumentInlineWidth,
    unprovenChromePhysicalScale,
    unsupportedChromePageGeometry,
    missingNormalizedDocumentPrefix,
    currentLineReflowFailed,
    paragraphColumnProofRejected,
    terminalParagraphPlacementProofRejected,
    insufficientLineWidthForColumnProof,
    lineStartDoesNotMatchPhysicalProfile,
    textColumnOutsidePage,
    currentLineExceedsInlineWidth,
    caretOutsideVisibleCanvas,
};

std::string_view name(GoogleDocsChromePlacementRejectionReason reason);
extern const std::array<GoogleDocsChromePlacementRejectionReason, 23> allGoogleDocsChromePlacementRejectionReasons;
template <> struct RawValueCases<GoogleDocsChromePlacementRejectionReason> {
    static constexpr const auto& all = allGoogleDocsChromePlacementRejectionReasons;
};

// A field whose check did not run stays absent.
struct GoogleDocsChromePlacementRejection {
    GoogleDocsChromePlacementRejectionReason reason = GoogleDocsChromePlacementRejectionReason::invalidSelection;
    std::optional<double> caretLineHeight{};
    std::optional<double> hiddenInlineWidth{};
    std::optional<double> currentLineWidth{};
    std::optional<SuggestionRect> caretRect{};
    std::optional<SuggestionRect> pageFrame{};
    std::optional<double> inferredLineLeft{};
    std::optional<double> standardLineLeft{};
    std::optional<double> lineLeftError{};
    // The page geometry's diagnostic name, or "terminalParagraphMetricAlias".
    std::optional<std::string> physicalProfile{};
    std::optional<GoogleDocsChromeParagraphColumnProofRejection> paragraphColumnProofRejection{};
    std::optional<GoogleDocsChromeTerminalParagraphPlacementRejection> terminalParagraphProofRejection{};
    bool operator==(const GoogleDocsChromePlacementRejection&) const = default;
};

}  // namespace corvaline
