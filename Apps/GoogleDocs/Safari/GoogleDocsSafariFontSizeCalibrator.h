#pragma once

// Settles the font size of every Safari Docs placement and learns better sizes from the
// system's own pastes. After a one-line paste the caret's advance is the width of the pasted
// text at the document's size, so a size fitted to that advance is remembered per surface; later
// placements of the surface with the same font name and line height take it. Otherwise a
// width-calibrated size stands, else a provisional size derived from the line height.
//
// One calibrator lives as long as its Safari surface host. It belongs to the main thread: the
// surface reads call `resolve`, which only reads the cache, and the post-paste proof calls
// `recordPasteProof`, the only writer.

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsPlacementExtraction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvaline {

// Texts compare as strings (canonical equivalence), numbers exactly.
struct GoogleDocsSafariFontSizeProof {
    std::string text;  // the pasted text: never logged
    double caretDeltaX = 0;
    std::string fontName;
    double lineHeight = 0;
    double fontSize = 0;     // the size in force for the surface after this proof
    double sampleWidth = 0;  // the caret advance that size was fitted to
    // This paste's fit replaced the cache entry; false when an earlier, wider sample was kept.
    bool stored = false;
    bool operator==(const GoogleDocsSafariFontSizeProof& other) const;
};

// Exactly one of the two is present.
struct GoogleDocsSafariFontSizeProofOutcome {
    std::optional<GoogleDocsSafariFontSizeProof> proof;
    // "emptyText", "multilineText", "invalidCaretDelta", "differentLine", "missingLineHeight",
    // "missingFontName" or "widthFitUnavailable".
    std::optional<std::string> ignoredReason;

    static GoogleDocsSafariFontSizeProofOutcome proven(GoogleDocsSafariFontSizeProof proof);
    static GoogleDocsSafariFontSizeProofOutcome ignored(std::string reason);
    bool operator==(const GoogleDocsSafariFontSizeProofOutcome& other) const;
};

class GoogleDocsSafariFontSizeCalibrator final {
public:
    static constexpr int lineHeightToleranceULPs = 32;

    GoogleDocsSafariFontSizeCalibrator() = default;
    GoogleDocsSafariFontSizeCalibrator(const GoogleDocsSafariFontSizeCalibrator&) = delete;
    GoogleDocsSafariFontSizeCalibrator& operator=(const GoogleDocsSafariFontSizeCalibrator&) = delete;

    // Only the placement's font size and the extraction's size source can change.
    GoogleDocsPlacementExtraction resolve(const GoogleDocsPlacementExtraction& extraction, std::string_view surfaceID,
                                          std::optional<double> toolbarFontSize) const;
    // Learns from one consumed paste; a rejected proof leaves the cache as it was.
    GoogleDocsSafariFontSizeProofOutcome recordPasteProof(std::string_view surfaceID, std::string_view text,
                                                          const SuggestionPlacement& beforePlacement,
                                                          const SuggestionPlacement& afterPlacement);

    // The measurements behind the two operations.

    // The system font of the size when the name names no font; infinity when the size is not
    // positive and finite or the height is not.
    static double defaultLineHeight(std::string_view fontName, double fontSize);
    static std::optional<double> fontSizeMatchingDefaultLineHeight(std::string_view fontName, double targetLineHeight);
    // Never above the size whose default line height fills the line; a smaller toolbar size pulls
    // it down half way on a logarithmic scale.
    static std::optional<double> provisionalVisualFontSize(const SuggestionPlacement& placement,
                                                           std::optional<double> toolbarFontSize);
    // From the caret's minY over the line height (or the caret height).
    static std::optional<std::pair<double, double>> verticalRange(const SuggestionPlacement& placement);
    static double measuredWidth(std::string_view text, std::string_view fontName, double fontSize);
    // The fitted size must name a real font (no substitute) whose default line height stays
    // within the maximum.
    static std::optional<double> fontSizeMatchingWidth(std::string_view text, double targetWidth,
                                                       std::string_view fontName, double maximumLineHeight);

private:
    struct CachedFontSize {
        std::string fontName;
        double lineHeight = 0;
        double fontSize = 0;
        double sampleWidth = 0;
    };

    const CachedFontSize* cachedFontSize(std::string_view surfaceID) const;

    // Keyed by the surface identifier alone; entries are replaced, never removed.
    std::map<std::string, CachedFontSize> cachedFontSizes;
};

}  // namespace corvaline
