#pragma once

// The placement rules of every agent-chat product: caret and line rectangles, text styles, the
// current line prefix and the font to measure with.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterTextStyle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class AgentChatPlacementRules {
public:
    AgentChatPlacementRules() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.1f;
    static constexpr int64_t visualStyleMaxDepth = 3;
    static constexpr int64_t visualStyleChildrenLimit = 32;

    // The bounds of an empty range at `offset`, only when valid.
    static std::optional<SuggestionRect> selectedTextRangePlacementRect(const AXUIElement& element, int64_t offset,
                                                                        const Reader& reader);

    // Not null or infinite, four finite components, width at least 0 and height above 0.
    static bool isValidRect(const SuggestionRect& rect);
    // Valid, and 0 wide or at most as wide as it is high.
    static bool selectedMarkerCarriesCaretGeometry(const SuggestionRect& marker);
    // Valid with positive width and height, touching the compose frame grown by its tolerance.
    static bool acceptedLineRect(const SuggestionRect& rect, const SuggestionRect& composeFrame);
    // Whether `rect` meets the compose frame grown on every side by the frame's tolerance for
    // `toleranceRect` (a line rect, or the caret itself).
    static bool meetsComposeFrame(const SuggestionRect& rect, const SuggestionRect& composeFrame,
                                  const SuggestionRect& toleranceRect);
    // Two zero-width carets at most 0.75 apart horizontally whose vertical centres lie within
    // half the smaller height (at least 1) of each other.
    static bool caretRectsProveSameBoundary(const SuggestionRect& first, const SuggestionRect& second);
    static SuggestionPlacement suggestionPlacement(const SuggestionRect& caret, const SurfaceAdapterTextStyle& style,
                                                   const SuggestionRect& composeFrame);

    // The text of the caret's line before `offset` (a UTF-16 offset, clamped to the draft). Empty
    // lines do not count, so a caret right after a line break uses the line before it. A view
    // into the draft: a one-line draft's prefix is the whole draft, and is not copied. Given the
    // draft's UTF-16 length (a shared text keeps it), a caret at the end is found without a walk
    // from the draft's start: only the walk back to the line's start remains.
    static std::string_view currentLinePrefix(std::string_view draft, int64_t offset,
                                              std::optional<size_t> draftUTF16Length = std::nullopt);
    // The same for a caret at the end of `draft`, which begins with `previous`, from the prefix
    // taken for a caret at the end of `previous` (a view into it): the line grows by what was
    // appended when that is printable ASCII (no line break, none completed at the seam) and the
    // line held text. Absent where the prefix must be taken afresh. Only what was appended is read.
    static std::optional<std::string_view> currentLinePrefixAfterAppending(std::string_view draft,
                                                                           std::string_view previous,
                                                                           std::string_view previousPrefix);

    static SurfaceAdapterTextStyle visualTextStyle(const SurfaceAdapterTextStyle& base, const AXUIElement& element,
                                                   std::string_view draft, int64_t offset,
                                                   const SuggestionRect& lineRect, const Reader& reader);
    // The same for a line prefix the caller has taken already.
    static SurfaceAdapterTextStyle visualTextStyle(const SurfaceAdapterTextStyle& base, const AXUIElement& element,
                                                   std::string_view linePrefix, const SuggestionRect& lineRect,
                                                   const Reader& reader);

    // The style of the character at the caret, else the element's font dictionary. The selection is
    // the one the caller's read of the field has just taken, so it is not asked for again.
    static std::optional<SurfaceAdapterTextStyle> textStyle(const AXUIElement& element, const ax::Range& selectedRange,
                                                            const Reader& reader);

    // The character at a selection's start, or the one before a collapsed caret; the last "AXFont"
    // dictionary over its runs decides.
    static std::optional<SurfaceAdapterTextStyle> textStyleFromAttributedString(const AXUIElement& element,
                                                                                const ax::Range& selectedRange,
                                                                                const Reader& reader);

    static std::optional<SurfaceAdapterTextStyle> textStyleFromFontAttribute(const AXUIElement& element,
                                                                             const Reader& reader);

    // No style: neither name nor size; a bare size gets the system font's name.
    static SurfaceAdapterTextStyle resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style);

    // The font to measure the line with: the style's size, else the size whose default line
    // height fits the line, else the system size; the named font when it exists, else the system's.
    static std::optional<desktop::Font> resolvedFont(const SurfaceAdapterTextStyle& style, double lineHeight);

protected:
    static bool intersects(const SuggestionRect& first, const SuggestionRect& second);
    static SuggestionRect grown(const SuggestionRect& rect, double by);
};

}  // namespace corvaline
