#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTPlacementExtractor.h"

#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

namespace corvaline {

std::string_view name(ChatGPTCaretBoundaryProof proof) {
    return proof == ChatGPTCaretBoundaryProof::selectedRangeAtDraftEnd ? "selectedRangeAtDraftEnd"
                                                                       : "selectedTextMarkerMatchesDraftEnd";
}

std::optional<SuggestionRect> ChatGPTPlacementExtractor::resolvedCaret(const SuggestionRect& rect,
                                                                       const SuggestionRect& lineRect,
                                                                       const SurfaceAdapterTextStyle& style,
                                                                       std::string_view linePrefix,
                                                                       const SuggestionRect& composeFrame) {
    if (!isValidRect(rect)) return std::nullopt;
    SuggestionRect caret{rect.x, lineRect.y, 0, lineRect.height};
    if (!(rect.width == 0 || (rect.width > 0 && rect.width <= lineRect.height))) {
        // A rect over a whole glyph: the caret's x comes from measuring the line before it.
        if (!acceptedLineRect(lineRect, composeFrame)) return std::nullopt;
        const auto font = resolvedFont(style, lineRect.height);
        if (!font) return std::nullopt;
        const double measured = lineRect.x + font->width(linePrefix);
        caret.x = std::min(std::max(measured, lineRect.x), composeFrame.x + composeFrame.width);
    }
    if (!isValidRect(caret) || caret.width != 0) return std::nullopt;
    if (!meetsComposeFrame(caret, composeFrame, lineRect)) return std::nullopt;
    if (!(composeFrame.x + composeFrame.width > caret.x + caret.width)) return std::nullopt;
    return caret;
}

std::optional<SuggestionRect> ChatGPTPlacementExtractor::insertionLineRect(const FocusedEditableCandidate& candidate,
                                                                           int64_t offset, const Reader& reader) {
    const auto line = reader.intAttribute("AXInsertionPointLineNumber", candidate.element, readTimeout);
    if (!line) return std::nullopt;
    const auto range = reader.rangeForLine(*line, candidate.element, readTimeout);
    if (!range || range->location > offset || range->location + range->length < offset) return std::nullopt;
    const auto bounds = reader.boundsForTextRange(*range, candidate.element, readTimeout);
    if (!bounds) return std::nullopt;
    const auto rect = suggestionRect(*bounds);
    if (!acceptedLineRect(rect, candidate.frame)) return std::nullopt;
    return rect;
}

ChatGPTPlacementRead ChatGPTPlacementExtractor::extract(const FocusedEditableCandidate& candidate,
                                                        const SharedText& draft, const ChatGPTTextRange& selectedRange,
                                                        uint64_t, const std::optional<std::string>&,
                                                        const std::optional<std::string>&, const Reader& reader) {
    if (selectedRange.length != 0) return {};
    const auto draftEnd = static_cast<int64_t>(draft.utf16Length());
    bool markerProof = false;
    int64_t offset = 0;
    if (selectedRange.location == 0 && !draft.empty() && candidate.role == "AXTextArea" &&
        candidate.description == "Chat with ChatGPT") {
        if (!ChatGPTFocusedEditableFinder::hasClass(candidate.domClasses, "ProseMirror-focused")) return {};
        markerProof = true;
        offset = draftEnd;
    } else if (selectedRange.location == draftEnd) {
        offset = selectedRange.location;
    } else {
        return {};
    }

    std::optional<SuggestionRect> marker;
    if (const auto bounds = reader.selectedTextMarkerRangeBounds(candidate.element, readTimeout)) {
        marker = suggestionRect(*bounds);
    }
    const auto range = selectedTextRangePlacementRect(candidate.element, offset, reader);
    if (!markerProof && !marker && !range) {
        return {.placement = std::nullopt, .caretBoundaryProof = ChatGPTCaretBoundaryProof::selectedRangeAtDraftEnd};
    }
    if (markerProof && (!marker || !selectedMarkerCarriesCaretGeometry(*marker))) return {};

    const auto line = insertionLineRect(candidate, offset, reader);
    const auto base = resolvedTextStyle(textStyle(candidate.element, ax::Range{selectedRange.location, selectedRange.length}, reader));

    // Taken once for every candidate, with the length the draft keeps; once for the reads of one
    // key, which share the draft's buffer; and after a key typed at the end, from the line before
    // it when the draft is known to extend the one before. The view stays valid while the buffer
    // is held here.
    struct LinePrefix {
        SharedText draft;
        int64_t offset = 0;
        bool atEnd = false;
        std::string_view prefix;
    };
    thread_local LinePrefix last;
    if (!last.draft.sharesBufferWith(draft) || last.offset != offset) {
        const auto length = draft.utf16Length();
        const bool atEnd = offset >= static_cast<int64_t>(length);
        std::optional<std::string_view> prefix;
        if (atEnd && last.atEnd && draft.knownToBeginWith(last.draft)) {
            prefix = currentLinePrefixAfterAppending(draft, last.draft, last.prefix);
        }
        if (!prefix) prefix = currentLinePrefix(draft, offset, length);
        last = {.draft = draft, .offset = offset, .atEnd = atEnd, .prefix = *prefix};
    }
    const std::string_view linePrefix = last.prefix;
    std::vector<ResolvedPlacementCandidate> kept;
    const auto resolve = [&](const SuggestionRect& rect, PlacementRectSource source) {
        const SuggestionRect lineRect = line ? *line : rect;
        const auto style = visualTextStyle(base, candidate.element, linePrefix, lineRect, reader);
        const auto caret = resolvedCaret(rect, lineRect, style, linePrefix, candidate.frame);
        if (!caret) return;
        kept.push_back(
            {.source = source, .placement = {.caretRect = *caret, .lineRect = lineRect}, .textStyle = style});
    };
    if (marker) resolve(*marker, PlacementRectSource::selectedTextMarker);
    if (range) resolve(*range, PlacementRectSource::draftEndTextRange);

    const auto firstFrom = [&](PlacementRectSource source) -> const ResolvedPlacementCandidate* {
        for (const auto& item : kept) {
            if (item.source == source) return &item;
        }
        return nullptr;
    };
    ChatGPTCaretBoundaryProof proof = ChatGPTCaretBoundaryProof::selectedRangeAtDraftEnd;
    if (markerProof) {
        const auto* fromMarker = firstFrom(PlacementRectSource::selectedTextMarker);
        const auto* fromRange = firstFrom(PlacementRectSource::draftEndTextRange);
        if (!fromMarker || !fromRange ||
            !caretRectsProveSameBoundary(fromMarker->placement.caretRect, fromRange->placement.caretRect)) {
            return {};
        }
        proof = ChatGPTCaretBoundaryProof::selectedTextMarkerMatchesDraftEnd;
    }
    ChatGPTPlacementRead read{.placement = std::nullopt, .caretBoundaryProof = proof};
    if (!kept.empty()) {
        read.placement = suggestionPlacement(kept.front().placement.caretRect, kept.front().textStyle, candidate.frame);
    }
    return read;
}

}  // namespace corvaline
