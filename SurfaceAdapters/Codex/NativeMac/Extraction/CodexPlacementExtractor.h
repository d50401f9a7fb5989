#pragma once

// Where ghost text goes in a Codex writing field: a zero-width caret after the draft, from the
// selected text marker's bounds when they have a caret's shape, else from the bounds of the empty
// range at the caret; a range over a whole line is turned into a caret by measuring the line's
// text before the caret. A caret that cannot be proved inside the compose frame with room to its
// right gives no placement. The style and line rules are the agent-chat products' shared ones.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/AgentChat/AgentChatPlacementRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexDraftNormalizer.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexFocusedEditableFinder.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterTextStyle.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvaline {

class CodexPlacementExtractor final {
public:
    CodexPlacementExtractor() = delete;

    static constexpr float readTimeout = 0.1f;

    template <class Element>
    using Candidate = CodexFocusedEditableFinder::FocusedEditableCandidate<Element>;

    template <class Element>
    static std::optional<SuggestionPlacement> extract(const Candidate<Element>& candidate, std::string_view draft,
                                                      const CodexTextRange& selectedRange,
                                                      const AXReading<Element>& reader) {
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
            return placement(*range, PlacementRectSource::selectedTextRange, base, candidate, draft, selectedRange,
                             reader);
        }
        return std::nullopt;
    }

    // The attributed string's style at the caret, else the element's font dictionary.
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyle(const Element& element, const CodexTextRange& selectedRange,
                                                            const AXReading<Element>& reader) {
        if (auto style = textStyleFromAttributedString(element, selectedRange, reader)) return style;
        return AgentChatPlacementRules::textStyleFromFontAttribute(element, reader);
    }

    // The character at the selection's start, or the one before a collapsed caret; the first
    // "AXFont" dictionary over its runs decides.
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyleFromAttributedString(const Element& element,
                                                                               const CodexTextRange& selectedRange,
                                                                               const AXReading<Element>& reader) {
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

    // A marker as tall as it is wide at least, whose left edge is an accepted caret.
    static bool markerHasCaretShape(const SuggestionRect& marker, const SuggestionRect& composeFrame) {
        if (!AgentChatPlacementRules::isValidRect(marker) || marker.height < marker.width) return false;
        const SuggestionRect caret{marker.x, marker.y, 0, marker.height};
        return SurfaceAdapterPlacementMetrics::acceptsCollapsedCaretRect(caret, composeFrame, marker);
    }

private:
    enum class PlacementRectSource { selectedTextMarker, selectedTextRange };

    template <class Element>
    static std::optional<SuggestionPlacement> placement(const SuggestionRect& rect, PlacementRectSource source,
                                                        const SurfaceAdapterTextStyle& base,
                                                        const Candidate<Element>& candidate, std::string_view draft,
                                                        const CodexTextRange& selectedRange,
                                                        const AXReading<Element>& reader) {
        using Shared = AgentChatPlacementRules;
        const auto& frame = candidate.frame;
        const auto style =
            Shared::visualTextStyle(base, candidate.element, draft, selectedRange.location, rect, reader);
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
};

}  // namespace corvaline
