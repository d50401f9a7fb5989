#pragma once

// The caret-rectangle check every Docs caret read uses, and Safari's placement: Safari exposes no
// font metrics for the text around the caret, only the caret's bounds, the plain document text
// and the page, so the size of the "Arial" text is proven from geometry alone when it can be.
//
// The width calibration rests on one observation: the caret's distance from the canvas's left
// edge is the drawn width of the text on the caret's visual line, and that text is a tail of the
// paragraph before the caret. A size is accepted only when a tail's width matches the distance,
// the size's default line height is plausible for the caret height, and a word wrap of the
// whole paragraph prefix at that size puts exactly that tail on the last line. The calibration
// is a pure function of its arguments and of the desktop's text metrics; it reads nothing.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsPlacementExtraction.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// A tail of the paragraph text before the caret.
struct GoogleDocsFontCalibrationSuffix {
    std::string text;
    bool startsAtParagraphStart = false;
    bool operator==(const GoogleDocsFontCalibrationSuffix&) const = default;
};

struct GoogleDocsFontCalibrationSuffixes {
    std::vector<GoogleDocsFontCalibrationSuffix> suffixes;  // earliest start first
    // The tail that begins at the start of the word the caret is in.
    std::optional<std::size_t> currentTokenStartIndex;
    // Exactly the most starts kept were collected (not more cut down to them).
    bool isExactWindow = false;
    bool operator==(const GoogleDocsFontCalibrationSuffixes&) const = default;
};

// A tail whose width, line height and wrap agree with the caret.
struct GoogleDocsFontCalibrationCandidate {
    std::size_t suffixIndex = 0;
    bool startsAtParagraphStart = false;
    double fontSize = 0;
    double defaultLineHeight = 0;
    double lineHeightError = 0;
    bool operator==(const GoogleDocsFontCalibrationCandidate&) const = default;
};

class GoogleDocsNativePlacementExtractor final {
public:
    GoogleDocsNativePlacementExtractor() = delete;

    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;

    static constexpr std::string_view calibrationFontName = "Arial";
    static constexpr double largestCollapsedCaretWidth = 3;
    static constexpr float readTimeout = 0.025f;
    static constexpr std::size_t maximumCalibrationStarts = 80;
    static constexpr std::size_t maximumCurrentWordLength = 80;
    static constexpr double neighbouringLineHeightErrorTolerance = 0.25;

    // Absent for a usable caret in the compose field; otherwise "invalidRect",
    // "outsideVerticalBounds", "outsideHorizontalBounds" or "notCollapsedCaret".
    static std::optional<std::string> caretRectRejectionReason(const SuggestionRect& caretRect,
                                                               const SuggestionRect& composeFrame);

    // `caretRect` arrives collapsed: zero width, the caret's minX, minY and height. Reads only the
    // page-content frame, which bounds the visible canvas; a failed read leaves the compose frame
    // as the canvas. On failure `rejection` is overwritten; on success it is left as it was.
    static std::optional<GoogleDocsPlacementExtraction> buildExtraction(
        const SuggestionRect& caretRect, const Candidate& candidate, GoogleDocsTextRange selectedRange,
        const std::optional<std::string>& documentText, std::optional<GoogleDocsNativePlacementRejection>& rejection,
        const AXReading<AXUIElement>& reader, std::string_view source);

    // The placement once the canvas is known: the canvas check, then the width calibration.
    static std::optional<GoogleDocsPlacementExtraction> extractionOnCanvas(
        const SuggestionRect& caretRect, const SuggestionRect& composeFrame, const SuggestionRect& canvas,
        GoogleDocsTextRange selectedRange, const std::optional<std::string>& documentText,
        std::optional<GoogleDocsNativePlacementRejection>& rejection, std::string_view source);

    // The "Arial" size proven for a collapsed caret on the canvas, or none.
    static std::optional<double> calibratedFontSize(const std::optional<std::string>& documentText,
                                                    GoogleDocsTextRange selectedRange, const SuggestionRect& caretRect,
                                                    const SuggestionRect& canvas);

    // The steps of the calibration, each a pure function.

    // The text before the caret back to the last line break; absent for a location outside the
    // text (or inside one scalar's encoding).
    static std::optional<std::string> paragraphPrefixBeforeCaret(std::string_view text, GoogleDocsTextRange selectedRange);
    // Appends a start unless one with the same offset is present; reports whether it appended.
    static bool appendCalibrationStart(std::size_t start, std::vector<std::size_t>& starts);
    static GoogleDocsFontCalibrationSuffixes calibrationSuffixes(std::string_view prefix, bool allowsRecentSuffixWindow);
    // The system font of the size when the name names no font; infinity for an unusable size.
    static double measuredWidth(std::string_view text, std::string_view fontName, double fontSize);
    static std::optional<double> fontSizeMatchingWidth(std::string_view text, double targetWidth,
                                                       std::string_view fontName, double lineHeight);
    static bool isPlausibleCalibratedFont(double defaultLineHeight, double observedLineHeight);
    // The last line of `text` wrapped greedily at `lineWidth`, words wider than the line broken
    // inside themselves.
    static std::string wrappedLineSuffix(std::string_view text, std::string_view fontName, double fontSize,
                                         double lineWidth);
    static std::optional<double> selectedExactWindowCalibrationFontSize(
        const std::vector<GoogleDocsFontCalibrationCandidate>& candidates, std::optional<std::size_t> currentTokenStartIndex,
        double observedLineHeight);
    // The choice among the consistent tails whose line height fits the caret best (within the
    // neighbouring tolerance of the best fit).
    static std::optional<double> chosenCalibrationFontSize(const std::vector<GoogleDocsFontCalibrationCandidate>& consistent,
                                                           const GoogleDocsFontCalibrationSuffixes& suffixes,
                                                           std::string_view prefix, double observedLineHeight,
                                                           double lineWidth);

private:
    static GoogleDocsNativePlacementRejection rejectionFor(GoogleDocsNativePlacementRejectionReason reason,
                                                           const SuggestionRect& caretRect);
};

}  // namespace corvaline
