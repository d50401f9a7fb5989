#pragma once

// Where ghost text goes in the Gmail compose body and in which font. Rectangles are in screen
// coordinates, y down.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterTextStyle.h"
#include "Apps/Gmail/Extraction/GmailComposeStructureExtractor.h"
#include "Apps/Gmail/Extraction/GmailFocusedEditableFinder.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// Plain-value evidence of the Chrome structural caret, for validation tools.
struct GmailChromePlacementLeafEvidence {
    std::string role;
    std::string text;
    SuggestionRect frame;
    bool operator==(const GmailChromePlacementLeafEvidence&) const = default;
};

struct GmailChromePlacementNodeEvidence {
    std::string role{};
    std::string text{};
    std::optional<SuggestionRect> frame{};
    std::vector<GmailChromePlacementLeafEvidence> leaves{};
    bool isQuotedBoundary = false;
    bool operator==(const GmailChromePlacementNodeEvidence&) const = default;
};

struct GmailChromePlacementValidationResult {
    std::optional<SuggestionRect> caretRect{};
    std::optional<std::string> source{};
    std::string outcome{};
    bool operator==(const GmailChromePlacementValidationResult&) const = default;
};

struct GmailChromePlacementValidation {
    GmailChromePlacementValidation() = delete;

    // The caret after the last leaf of the user's text that matches the draft's last line, or
    // at the start of the next line after one trailing line break.
    static GmailChromePlacementValidationResult resolve(const std::vector<GmailChromePlacementNodeEvidence>& evidence,
                                                        const SuggestionRect& composeFrame,
                                                        const std::string& userDraft, double defaultHeight);
    static SuggestionRect emptyComposeCaretRect(const SuggestionRect& composeFrame, double defaultHeight);

    // A last leaf that matches the draft's last line but is taller than a line (a wrapped
    // paragraph, or lines one text holds) has no caret of its own: its frame covers every line.
    static std::optional<GmailChromePlacementLeafEvidence> multilineTerminalLeaf(
        const std::vector<GmailChromePlacementNodeEvidence>& evidence, const std::string& userDraft,
        double defaultHeight);
    // The UTF-16 range of the draft's last character before its one trailing line break, if any:
    // the character the body's bounds place on the leaf's bottom line.
    static std::optional<ax::Range> lastCharacterRange(const std::string& userDraft);
    // The caret after that character, or at the start of the line below it after one trailing
    // line break, when its bounds stand on the leaf's bottom line; else "multilineLeafRejected".
    static GmailChromePlacementValidationResult resolveInMultilineLeaf(const GmailChromePlacementLeafEvidence& leaf,
                                                                       const SuggestionRect& lastCharacter,
                                                                       const SuggestionRect& composeFrame,
                                                                       const std::string& userDraft,
                                                                       double defaultHeight);
};

class GmailPlacementExtractor final {
public:
    GmailPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    struct Extraction {
        SuggestionPlacement placement;
        std::string source;
        bool operator==(const Extraction&) const = default;
    };

    using Candidate = GmailFocusedEditableFinder::FocusedEditableCandidate;
    using DirectChildren = GmailComposeStructureExtractor::ChromeDirectChildrenRead;
    using AuthoredStructure = GmailComposeStructureExtractor::ChromeAuthoredStructureRead;
    using Reader = AXReading<AXUIElement>;

    // The two slots are the body read's: an empty one is filled when this read needs it.
    static std::optional<Extraction> extract(const Candidate& candidate, GmailBrowserKind browserKind,
                                             const GmailTextRange& selectedRange, const std::string& userDraft,
                                             std::optional<DirectChildren>& chromeDirectChildren,
                                             std::optional<AuthoredStructure>& chromeAuthoredStructure,
                                             const Reader& reader);

    // The style as read, settled against the caret's height: no name is "ArialMT", no size the
    // largest whose default line height fits the line.
    static SurfaceAdapterTextStyle resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style,
                                                     double observedLineHeight);
    static double systemFontSize();

    // A placement from an accepted caret: only with room to its right inside the compose frame.
    static std::optional<SuggestionPlacement> placement(const SuggestionRect& caret, const SuggestionRect& composeFrame,
                                                        const std::optional<SurfaceAdapterTextStyle>& style);

private:
    // The body's text style is read at most once per extraction, at the selection the compose read
    // has just taken: the structural caret's default height and the placement's font both use it,
    // and nothing between the reads can change it.
    struct TextStyleSlot {
        GmailTextRange selectedRange;
        std::optional<std::optional<SurfaceAdapterTextStyle>> style{};
    };
    static const std::optional<SurfaceAdapterTextStyle>& bodyTextStyle(const AXUIElement& body, const Reader& reader,
                                                                       TextStyleSlot& slot);
    static std::optional<Extraction> extraction(const SuggestionRect& caret, const Candidate& candidate,
                                                const Reader& reader, std::string source, TextStyleSlot& style);

    // The zero-width caret at x standing on the anchor's bottom, as tall as the reference glyph.
    static std::optional<SuggestionRect> bottomAnchoredGlyphFrame(const SuggestionRect& anchor,
                                                                  const std::optional<SuggestionRect>& reference,
                                                                  double x);

    static std::optional<Extraction> safariPlacement(const Candidate& candidate, const GmailTextRange& selectedRange,
                                                     const Reader& reader);
    static GmailChromePlacementValidationResult chromeDirectChildCaretResolution(
        const Candidate& candidate, const std::string& userDraft, const DirectChildren& direct,
        std::optional<AuthoredStructure>& authoredSlot, const Reader& reader, TextStyleSlot& style);
    static GmailChromePlacementValidationResult chromeMultilineLeafCaretResolution(
        const Candidate& candidate, const std::string& userDraft,
        const std::vector<GmailChromePlacementNodeEvidence>& nodes, const Reader& reader, double defaultHeight);
};

}  // namespace corvaline
