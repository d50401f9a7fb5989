#pragma once

// What every Docs placement reader returns, where its font size came from, and what an
// unsuccessful Safari placement read proved.

#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

enum class GoogleDocsPlacementFontSizeSource {
    widthCalibration,             // the width of the text before the caret proved the size
    toolbarSelection,             // no reader produces it
    toolbarStyle,                 // the Chrome toolbar style
    hostTerminalParagraphMetric,  // the Chrome terminal paragraph proof
    pasteProofCache,              // learned from an earlier paste on the surface
    provisionalVisualSize,        // derived from the line height
    unresolved,
};

std::string_view name(GoogleDocsPlacementFontSizeSource source);
extern const std::array<GoogleDocsPlacementFontSizeSource, 7> allGoogleDocsPlacementFontSizeSources;
template <> struct RawValueCases<GoogleDocsPlacementFontSizeSource> {
    static constexpr const auto& all = allGoogleDocsPlacementFontSizeSources;
};

struct GoogleDocsPlacementExtraction {
    SuggestionPlacement placement;
    // Where the caret rectangle came from ("kixCurrentUserCursorCaret", "selectedTextMarkerRange"),
    // possibly with a suffix.
    std::string source;
    GoogleDocsPlacementFontSizeSource fontSizeSource = GoogleDocsPlacementFontSizeSource::unresolved;
    bool operator==(const GoogleDocsPlacementExtraction&) const = default;
};

enum class GoogleDocsNativePlacementRejectionReason {
    invalidSelection,
    missingCaretGeometry,
    caretOutsideComposeFrame,
    caretOutsideVisibleCanvas,
};

std::string_view name(GoogleDocsNativePlacementRejectionReason reason);
extern const std::array<GoogleDocsNativePlacementRejectionReason, 4> allGoogleDocsNativePlacementRejectionReasons;
template <> struct RawValueCases<GoogleDocsNativePlacementRejectionReason> {
    static constexpr const auto& all = allGoogleDocsNativePlacementRejectionReasons;
};

struct GoogleDocsNativePlacementRejection {
    GoogleDocsNativePlacementRejectionReason reason = GoogleDocsNativePlacementRejectionReason::invalidSelection;
    std::optional<double> caretLineHeight;
    std::optional<SuggestionRect> caretRect;
    bool operator==(const GoogleDocsNativePlacementRejection&) const = default;
};

}  // namespace corvaline
