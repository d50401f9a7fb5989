#pragma once

// Caret acceptance and the font-attribute text style, one rule for the Gmail, Messages, Notes,
// Teams and WhatsApp placement extractors. Rectangles are in screen coordinates, y down.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTPlacementTextStyle.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterTextStyle.h"

#include <optional>
#include <string_view>

namespace corvaline {

class GmailPlacementExtractor final {
public:
    GmailPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    // "invalidRect", "notCollapsedCaret" or "outsideComposeFrame"; absent for a usable caret.
    static std::optional<std::string_view> caretRectRejectionReason(const SuggestionRect& rect,
                                                                    const SuggestionRect& composeFrame);
    // The rectangle itself when usable, else once more as the zero-width caret at its left edge.
    static std::optional<SuggestionRect> acceptedCaretRect(const SuggestionRect& rect,
                                                           const SuggestionRect& composeFrame);

    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyleFromFontAttribute(const Element& element,
                                                                             const AXReading<Element>& reader) {
        const auto dictionary = reader.fontDictionary(element, placementReadTimeout);
        if (!dictionary) return std::nullopt;
        return textStyle(*dictionary);
    }

    static std::optional<SurfaceAdapterTextStyle> textStyle(const ax::Dictionary& fontDictionary) {
        return ChatGPTPlacementExtractor::textStyle(fontDictionary);
    }
};

}  // namespace corvaline
