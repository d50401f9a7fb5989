#pragma once

// The caret and font rules the placement extractors of the products share. Rectangles are in
// screen coordinates, y down. Main thread, like every read.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Accessibility/AXValue.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterTextStyle.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class SurfacePlacementRules final {
public:
    SurfacePlacementRules() = delete;

    using Reader = AXReading<AXUIElement>;

    // "invalidRect", "notCollapsedCaret" or "outsideComposeFrame"; absent for a usable caret.
    static std::optional<std::string_view> caretRectRejectionReason(const SuggestionRect& rect,
                                                                    const SuggestionRect& composeFrame);
    // The rectangle itself when usable, else once more as the zero-width caret at its left edge.
    static std::optional<SuggestionRect> acceptedCaretRect(const SuggestionRect& rect,
                                                           const SuggestionRect& composeFrame);

    // "AXFontName" when it is text, "AXFontSize" when it is a number.
    static std::optional<SurfaceAdapterTextStyle> textStyle(const ax::Dictionary& fontDictionary);
    // The name trimmed of white space and line breaks (empty counts as absent), the size only when
    // finite and above 0; absent when neither is left.
    static std::optional<SurfaceAdapterTextStyle> textStyle(const std::optional<std::string>& fontName,
                                                            std::optional<double> fontSize);

    // The element's own font dictionary.
    static std::optional<SurfaceAdapterTextStyle> textStyleFromFontAttribute(const AXUIElement& element,
                                                                             const Reader& reader, float timeout);
    // The character before a collapsed caret (or at the selection's start): the style of the
    // first run that carries a font dictionary.
    static std::optional<SurfaceAdapterTextStyle> textStyleFromAttributedString(const AXUIElement& element,
                                                                                const Reader& reader, float timeout);
    // The same at a selection the caller has just read.
    static std::optional<SurfaceAdapterTextStyle> textStyleFromAttributedString(const AXUIElement& element,
                                                                                const ax::Range& selectedRange,
                                                                                const Reader& reader, float timeout);
    // The style of the first run of the text that carries a font dictionary; absent for no text.
    static std::optional<SurfaceAdapterTextStyle> textStyle(const ax::AttributedString& text);
    // A style settled against the line height the host shows: a missing size is the largest that
    // fits the line, a missing name the system font's.
    static SurfaceAdapterTextStyle resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style,
                                                     double observedLineHeight);

    // A placement at an accepted caret, only with room to its right inside the compose frame, in
    // the style of the character before the caret, else of the element's own font.
    static std::optional<SuggestionPlacement> placement(const SuggestionRect& caretRect,
                                                        const SuggestionRect& composeFrame, const AXUIElement& element,
                                                        const Reader& reader, float timeout);
    // The same at the selection the caller's read of the field has just taken.
    static std::optional<SuggestionPlacement> placement(const SuggestionRect& caretRect,
                                                        const SuggestionRect& composeFrame, const AXUIElement& element,
                                                        const ax::Range& selectedRange, const Reader& reader,
                                                        float timeout);
    // The same in a style already read.
    static std::optional<SuggestionPlacement> placement(const SuggestionRect& caretRect,
                                                        const SuggestionRect& composeFrame,
                                                        const std::optional<SurfaceAdapterTextStyle>& style);
    // The same in a style the caller settled by its own rules.
    static std::optional<SuggestionPlacement> settledPlacement(const SuggestionRect& caretRect,
                                                               const SuggestionRect& composeFrame,
                                                               const SurfaceAdapterTextStyle& style);
    static bool hasRoomRightOfCaret(const SuggestionRect& caretRect, const SuggestionRect& composeFrame) {
        return composeFrame.x + composeFrame.width > caretRect.x + caretRect.width;
    }

private:
    // One UTF-16 unit: the one before a collapsed caret, else the selection's first.
    static ax::Range styleSampleRange(const ax::Range& selection) {
        const int64_t index = selection.length < 1 ? selection.location - 1 : selection.location;
        return ax::Range{std::max<int64_t>(index, 0), 1};
    }
};

}  // namespace corvaline
