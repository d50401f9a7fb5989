#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTPlacementExtractor.h"

#include "SurfaceAdapters/Common/Overlay/AppKitSuggestionFontResolver.h"

namespace corvaline {

std::string_view name(ChatGPTCaretBoundaryProof proof) {
    return proof == ChatGPTCaretBoundaryProof::selectedRangeAtDraftEnd ? "selectedRangeAtDraftEnd"
                                                                        : "selectedTextMarkerMatchesDraftEnd";
}

std::optional<SuggestionRect> ChatGPTPlacementExtractor::resolvedCaret(const SuggestionRect& rect,
                                                                       const SuggestionRect& lineRect,
                                                                       const SurfaceAdapterTextStyle& style,
                                                                       std::string_view draft, int64_t offset,
                                                                       const SuggestionRect& composeFrame) {
    if (!isValidRect(rect)) return std::nullopt;
    SuggestionRect caret{rect.x, lineRect.y, 0, lineRect.height};
    if (!(rect.width == 0 || (rect.width > 0 && rect.width <= lineRect.height))) {
        // A rect over a whole glyph: the caret's x comes from measuring the line before it.
        if (!acceptedLineRect(lineRect, composeFrame)) return std::nullopt;
        const auto font = resolvedFont(style, lineRect.height);
        if (!font) return std::nullopt;
        const double measured = lineRect.x + font->width(currentLinePrefix(draft, offset));
        caret.x = std::min(std::max(measured, lineRect.x), composeFrame.x + composeFrame.width);
    }
    if (!isValidRect(caret) || caret.width != 0) return std::nullopt;
    if (!meetsComposeFrame(caret, composeFrame, lineRect)) return std::nullopt;
    if (!(composeFrame.x + composeFrame.width > caret.x + caret.width)) return std::nullopt;
    return caret;
}

}  // namespace corvaline
