#pragma once

// Proves from Chrome's accessibility tree alone that ghost text may follow a caret at the very
// end of a Docs document's last paragraph, in which renderer font and size, and with how much
// room on the caret's line. The focused element must end with the paragraph's group and the
// authorized marker's group; the paragraph's line fragments (one static text per visual line)
// must agree with the selection and with the renderer font's own widths; the line's left edge
// comes from the last fragment, its right edge from the paragraph's earlier long lines. The
// fragments report hidden frames shifted against the visible page: aligning the last fragment's
// right edge with the caret gives that shift. A final re-read of structure, texts, geometry, font
// size, caret and page accepts only what has not moved. Stateless; every read takes 0.025 s.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalParagraphPlacementRejectionReason.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

struct GoogleDocsChromeTerminalParagraphFragmentMetrics {
    int64_t utf16Length = 0;
    SuggestionRect hostFrame;
    double rendererWidth = 0;
    double widthError = 0;
    bool operator==(const GoogleDocsChromeTerminalParagraphFragmentMetrics&) const = default;
};

struct GoogleDocsChromeTerminalParagraphPlacementProof {
    std::string rendererFontName;  // the name the font made reports for itself
    double rendererFontSize = 0;
    double rendererDefaultLineHeight = 0;
    double rendererCaretLineHeightError = 0;
    double hostAttributedFontSize = 0;
    double hostAttributedFontSizeError = 0;
    SuggestionRect pageFrame;
    std::optional<SuggestionRect> paragraphFrame;
    int64_t paragraphUTF16Length = 0;
    GoogleDocsTextRange paragraphSelectedRange;
    GoogleDocsChromeTerminalParagraphFragmentMetrics currentFragmentMetrics;
    GoogleDocsTextRange currentFragmentSelectedRange;
    double hiddenToVisibleX = 0;
    double currentCaretAdvanceError = 0;
    double currentRendererCaretError = 0;
    int64_t priorCandidateFragmentCount = 0;
    std::vector<GoogleDocsChromeTerminalParagraphFragmentMetrics> priorLongFragmentMetrics;  // never empty
    int64_t excludedPriorOriginMismatchCount = 0;
    double maximumPriorOriginDelta = 0;
    double maximumPriorWidthError = 0;
    double priorRightEdgeSpread = 0;
    double conservativePriorRightEdge = 0;
    double inferredLineLeft = 0;
    double inferredLineRight = 0;
    double remainingInlineWidth = 0;  // positive and finite
    double maximumFinalGeometryDelta = 0;
    double maximumFinalVisibleGeometryDelta = 0;
    bool operator==(const GoogleDocsChromeTerminalParagraphPlacementProof&) const = default;
};

// What one read measured so far; each value is set as soon as it is known, mostly before the
// check that judges it, so that a rejection shows the offending value.
struct GoogleDocsChromeTerminalParagraphPlacementObservation {
    std::optional<std::string> resolvedRendererFontName;
    std::optional<double> resolvedRendererFontSize;
    std::optional<double> rendererDefaultLineHeight;
    std::optional<double> rendererCaretLineHeightError;
    std::optional<double> hostAttributedFontSize;
    std::optional<double> hostAttributedFontSizeError;
    std::optional<int64_t> documentDirectChildCount;
    std::optional<int64_t> markerChildCount;
    std::optional<int64_t> paragraphFragmentCount;
    std::optional<int64_t> paragraphUTF16Length;
    std::optional<GoogleDocsTextRange> paragraphSelectedRange;
    std::optional<SuggestionRect> paragraphFrame;
    std::optional<int64_t> currentFragmentUTF16Length;
    std::optional<GoogleDocsTextRange> currentFragmentSelectedRange;
    std::optional<SuggestionRect> currentFragmentFrame;
    std::optional<double> currentHostWidth;
    std::optional<double> currentRendererWidth;
    std::optional<double> currentWidthError;
    std::optional<double> hiddenToVisibleX;
    std::optional<double> currentCaretAdvanceError;
    std::optional<double> currentRendererCaretError;
    std::optional<int64_t> priorLongFragmentCount;
    std::optional<int64_t> priorValidatedFragmentCount;
    std::optional<int64_t> excludedPriorOriginMismatchCount;
    std::optional<double> maximumPriorOriginDelta;
    std::optional<double> maximumPriorWidthError;
    std::optional<double> conservativePriorRightEdge;
    std::optional<double> inferredLineLeft;
    std::optional<double> inferredLineRight;
    std::optional<double> remainingInlineWidth;
    std::optional<double> maximumFinalGeometryDelta;
    std::optional<double> maximumFinalVisibleGeometryDelta;
    bool operator==(const GoogleDocsChromeTerminalParagraphPlacementObservation&) const = default;
};

struct GoogleDocsChromeTerminalParagraphPlacementRejection {
    GoogleDocsChromeTerminalParagraphPlacementRejectionReason reason =
        GoogleDocsChromeTerminalParagraphPlacementRejectionReason::invalidCaretGeometry;
    std::string requestedRendererFontName;  // as passed, not trimmed
    double requestedRendererFontSize = 0;
    SuggestionRect caretRect;
    SuggestionRect pageFrame;
    GoogleDocsChromeTerminalParagraphPlacementObservation observation;
    bool operator==(const GoogleDocsChromeTerminalParagraphPlacementRejection&) const = default;
};

struct GoogleDocsChromeTerminalParagraphPlacementRead {
    struct Proven {
        GoogleDocsChromeTerminalParagraphPlacementProof proof;
        bool operator==(const Proven&) const = default;
    };
    struct Rejected {
        GoogleDocsChromeTerminalParagraphPlacementRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    CaseVariant<Proven, Rejected> value;

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsChromeTerminalParagraphPlacementRead&) const = default;
};
extern template class CaseVariant<
    GoogleDocsChromeTerminalParagraphPlacementRead::Proven,
    GoogleDocsChromeTerminalParagraphPlacementRead::Rejected>;

class GoogleDocsChromeTerminalParagraphPlacementReader final {
public:
    GoogleDocsChromeTerminalParagraphPlacementReader() = delete;

    using RectRead = std::function<std::optional<SuggestionRect>()>;

    static constexpr float readTimeout = 0.025f;
    static constexpr double largestCaretWidth = 3;
    static constexpr double lineHeightTolerance = 2;
    static constexpr double hostFontSizeTolerance = 0.05;
    static constexpr double widthTolerance = 1.25;
    static constexpr double pageTolerance = 1.25;
    static constexpr double lineRightInset = 0.5;
    static constexpr double driftTolerance = 0.25;
    static constexpr std::size_t maximumFragmentCount = 64;
    static constexpr int64_t longLineUTF16Length = 24;

    static GoogleDocsChromeTerminalParagraphPlacementRead read(
        const AXUIElement& from, const SuggestionRect& caretRect, const SuggestionRect& pageFrame,
        std::string_view authorizedMarkerIdentifier, std::string_view rendererFontName, double rendererFontSize,
        const RectRead& rereadCaretRect, const RectRead& rereadPageFrame, const AXReading<AXUIElement>& reader);

    // Not the null or infinite rectangle, four finite components, a height above 0 and a width
    // above 0 (at least 0 when allowed).
    static bool isFiniteRect(const SuggestionRect& rect, bool allowsZeroWidth);
    // Inside the outer rectangle grown by 1.25 points on every side.
    static bool contains(const SuggestionRect& inner, const SuggestionRect& outer);
    // The largest difference of minX, minY, width and height.
    static double geometryDelta(const SuggestionRect& first, const SuggestionRect& second);
    // The size of the first run's "AXFont": "AXFontSize", "FontSize" or "Size", a number or a
    // text read whole, finite and above 0.
    static std::optional<double> attributedFontSize(const ax::AttributedString& text);
};

}  // namespace corvaline
