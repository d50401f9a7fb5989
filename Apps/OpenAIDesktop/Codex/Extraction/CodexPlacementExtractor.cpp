#include "Apps/OpenAIDesktop/Codex/Extraction/CodexPlacementExtractor.h"

#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"

namespace corvaline {

std::optional<SuggestionPlacement> CodexPlacementExtractor::extract(const Candidate& candidate, std::string_view draft,
                                                                    const CodexTextRange& selectedRange,
                                                                    const Reader& reader) {
    using Shared = AgentChatPlacementRules;
    if (selectedRange.length != 0) return std::nullopt;
    std::optional<SuggestionRect> marker;
    if (const auto bounds = reader.selectedTextMarkerRangeBounds(candidate.element, readTimeout)) {
        marker = suggestionRect(*bounds);
    }
    const auto range = Shared::selectedTextRangePlacementRect(candidate.element, selectedRange.location, reader);
    const auto base = Shared::resolvedTextStyle(textStyle(candidate.element, selectedRange, reader));
    if (marker && markerHasCaretShape(*marker, candidate.frame)) {
        if (auto found = placement(*marker, PlacementRectSource::selectedTextMarker, base, candidate, draft,
                                   selectedRange, reader)) {
            return found;
        }
    }
    if (range) {
        return placement(*range, PlacementRectSource::selectedTextRange, base, candidate, draft, selectedRange, reader);
    }
    return std::nullopt;
}

std::optional<SurfaceAdapterTextStyle> CodexPlacementExtractor::textStyle(const AXUIElement& element,
                                                                          const CodexTextRange& selectedRange,
                                                                          const Reader& reader) {
    if (auto style = textStyleFromAttributedString(element, selectedRange, reader)) return style;
    return AgentChatPlacementRules::textStyleFromFontAttribute(element, reader);
}

std::optional<SurfaceAdapterTextStyle> CodexPlacementExtractor::textStyleFromAttributedString(
    const AXUIElement& element, const CodexTextRange& selectedRange, const Reader& reader) {
    const int64_t index =
        selectedRange.length == 0 ? std::max<int64_t>(selectedRange.location - 1, 0) : selectedRange.location;
    const auto text = reader.attributedString(ax::Range{index, 1}, element, readTimeout);
    if (!text || text->string().empty()) return std::nullopt;
    for (const auto& run : text->runs) {
        const auto entry = run.attributes.find("AXFont");
        if (entry == run.attributes.end()) continue;
        if (const auto* dictionary = entry->second.asDictionary()) {
            return SurfacePlacementRules::textStyle(*dictionary);
        }
    }
    return std::nullopt;
}

bool CodexPlacementExtractor::markerHasCaretShape(const SuggestionRect& marker, const SuggestionRect& composeFrame) {
    if (!AgentChatPlacementRules::isValidRect(marker) || marker.height < marker.width) return false;
    const SuggestionRect caret{marker.x, marker.y, 0, marker.height};
    return SurfaceAdapterPlacementMetrics::acceptsCollapsedCaretRect(caret, composeFrame, marker);
}

std::optional<SuggestionPlacement> CodexPlacementExtractor::placement(
    const SuggestionRect& rect, PlacementRectSource source, const SurfaceAdapterTextStyle& base,
    const Candidate& candidate, std::string_view draft, const CodexTextRange& selectedRange, const Reader& reader) {
    using Shared = AgentChatPlacementRules;
    const auto& frame = candidate.frame;
    const auto style = Shared::visualTextStyle(base, candidate.element, draft, selectedRange.location, rect, reader);
    if (!Shared::isValidRect(rect)) return std::nullopt;
    double caretX = rect.x;
    if (source == PlacementRectSource::selectedTextRange && rect.width > 0) {
        if (!SurfaceAdapterPlacementMetrics::acceptsInlineLineRect(rect, frame)) return std::nullopt;
        const auto font = Shared::resolvedFont(style, rect.height);
        if (!font) return std::nullopt;
        const double prefixWidth = font->width(Shared::currentLinePrefix(draft, selectedRange.location));
        caretX = std::min(frame.x + frame.width, std::max(rect.x, rect.x + prefixWidth));
    }
    const SuggestionRect caret{caretX, rect.y, 0, rect.height};
    if (!SurfaceAdapterPlacementMetrics::acceptsCollapsedCaretRect(caret, frame, rect) ||
        !(frame.x + frame.width > caret.x + caret.width)) {
        return std::nullopt;
    }
    return Shared::suggestionPlacement(caret, style, frame);
}

}  // namespace corvaline
