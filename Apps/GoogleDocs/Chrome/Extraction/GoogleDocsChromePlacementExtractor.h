#pragma once

// Where the next character of a Docs document in Chrome will be drawn, in which font, and how
// much room is left on its line, from the caret element, the page frame, the hidden text area's
// width and the toolbar's text style. Chrome says none of this directly, so only two set-ups are
// placed and every other one is refused with the check that failed:
// - Arial 10 points at 100 %, plain, on one of two known page geometries: the caret's paragraph
//   is reflowed locally at the hidden text area's width, the line's start must sit on the
//   page's text column, and the paragraph's own line fragments must confirm the reflowed line
//   (the paragraph column proof), which also gives the column's right edge;
// - Calibri 11 points at 100 %, plain, with the caret at an authorized end of the document's last
//   paragraph: the terminal paragraph proof places it with Arial as the renderer font.
// Stateless and synchronous; every read takes 0.025 s and nothing is retried here.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementRejection.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyle.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsPlacementExtraction.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// One page geometry the Arial set-up is placed on.
struct GoogleDocsChromePhysicalPlacementProfile {
    std::string_view diagnosticName;
    double pageWidth = 0;
    double textColumnInset = 0;  // from the page's left edge to the text column's
    double minimumLineWidthForColumnProof = 0;
    bool operator==(const GoogleDocsChromePhysicalPlacementProfile&) const = default;
};

// The caret's visual line as the local reflow sees it.
struct GoogleDocsCurrentVisualLineMetrics {
    double currentLineWidth = 0;
    int64_t currentLineUTF16Length = 0;       // from the line's start to the caret
    int64_t paragraphCaretUTF16Location = 0;  // the caret's offset in its paragraph
    bool operator==(const GoogleDocsCurrentVisualLineMetrics&) const = default;
};

class GoogleDocsChromePlacementExtractor final {
public:
    GoogleDocsChromePlacementExtractor() = delete;

    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;
    using RectRead = std::function<std::optional<SuggestionRect>()>;

    static constexpr std::string_view terminalMetricAliasHostFontName = "Calibri";
    static constexpr std::string_view terminalMetricAliasRendererFontName = "Arial";
    static constexpr std::string_view terminalMetricAliasProfileName = "terminalParagraphMetricAlias";
    static constexpr std::string_view terminalMetricAliasSourceSuffix = "+terminalParagraphMetricAlias";
    static constexpr std::string_view caretElementSource = "kixCurrentUserCursorCaret";
    static constexpr std::string_view selectedTextMarkerRangeSource = "selectedTextMarkerRange";
    static constexpr std::string_view supportedFontName = "Arial";
    static constexpr double supportedPointSize = 10;
    static constexpr double terminalMetricAliasPointSize = 11;
    static constexpr double styleTolerance = 0.001;
    static constexpr double provenHiddenInlineWidth = 625;
    static constexpr double hiddenInlineWidthTolerance = 0.25;
    static constexpr double pageWidthTolerance = 0.25;
    static constexpr double lineLeftTolerance = 1.25;
    static constexpr double columnRightInset = 0.5;
    static constexpr double columnPageTolerance = 0.25;
    static constexpr double lineWidthTolerance = 0.25;
    static constexpr float readTimeout = 0.025f;

    // The reported range must be a caret. The caret comes from the caret element, else from the
    // selected text-marker range; the first one that passes the caret check is used, and the
    // caret range is the document's when one is given. `rejection` is cleared first and set
    // exactly when nothing is returned.
    static std::optional<GoogleDocsPlacementExtraction> extract(
        const Candidate& candidate, GoogleDocsTextRange selectedRange,
        const std::optional<std::string>& documentText, const std::optional<GoogleDocsTextRange>& documentSelectedRange,
        const std::optional<GoogleDocsChromeToolbarTextStyle>& toolbarTextStyle,
        const std::optional<std::string>& authorizedTerminalMarkerIdentifier,
        std::optional<GoogleDocsChromePlacementRejection>& rejection, const AXReading<AXUIElement>& reader);

    // The caret sources: the rectangle read, accepted by the caret check against the compose
    // frame and collapsed to width 0 at its left edge; nothing on any failure.
    static std::optional<SuggestionRect> caretElementRect(const Candidate& candidate,
                                                          const AXReading<AXUIElement>& reader);
    static std::optional<SuggestionRect> selectedTextMarkerRect(const Candidate& candidate,
                                                                const AXReading<AXUIElement>& reader);

    // The proof from a caret rectangle already read (collapsed). `rereadCaretRect` repeats the
    // caret read the rectangle came from; `source` names it in the extraction.
    static std::optional<GoogleDocsPlacementExtraction> buildExtraction(
        const SuggestionRect& caretRect, const Candidate& candidate, GoogleDocsTextRange selectedRange,
        const std::optional<std::string>& documentText,
        const std::optional<GoogleDocsChromeToolbarTextStyle>& toolbarTextStyle,
        const std::optional<std::string>& authorizedTerminalMarkerIdentifier,
        std::optional<GoogleDocsChromePlacementRejection>& rejection, const AXReading<AXUIElement>& reader,
        const RectRead& rereadCaretRect, std::string_view source);

    // The first profile whose page width is within a quarter point of the page's.
    static std::optional<GoogleDocsChromePhysicalPlacementProfile> physicalPlacementProfile(double pageWidth);

    // The caret's paragraph (the text after the last paragraph break before the caret) reflowed
    // at `inlineWidth` with the typesetter: the width and length of its last line. Nothing for a
    // caret that is not collapsed inside the text, an unusable width, a font that cannot be made,
    // or a reflow that does not advance.
    static std::optional<GoogleDocsCurrentVisualLineMetrics> currentVisualLineMetrics(std::string_view documentText,
                                                                                      GoogleDocsTextRange selectedRange,
                                                                                      double inlineWidth,
                                                                                      std::string_view fontName,
                                                                                      double fontSize);

    // The caret check every Docs caret read uses: absent means accepted.
    static std::optional<std::string> caretRectRejectionReason(const SuggestionRect& caretRect,
                                                               const SuggestionRect& composeFrame);

    // Calibri 11 points at 100 %, plain; the name compares ignoring case.
    static bool takesTerminalMetricAlias(const GoogleDocsChromeToolbarTextStyle& style);
    // Arial 10 points at 100 %; the name compares byte for byte.
    static bool isSupportedProfile(const GoogleDocsChromeToolbarTextStyle& style);
    static double terminalMetricAliasRendererFontSize(const GoogleDocsChromeToolbarTextStyle& style);

private:
    static std::optional<SuggestionRect> acceptedCaret(const std::optional<ax::Rect>& frame,
                                                       const SuggestionRect& composeFrame);
    static GoogleDocsPlacementExtraction extraction(const SuggestionRect& composeFrame, const SuggestionRect& caretRect,
                                                    double remainingInlineWidth, std::string fontName, double fontSize,
                                                    std::string source, GoogleDocsPlacementFontSizeSource fontSizeSource);
};

}  // namespace corvaline
