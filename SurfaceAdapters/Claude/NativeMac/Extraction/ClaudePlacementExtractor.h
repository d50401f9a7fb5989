#pragma once

// Where ghost text goes in the Claude composer: the caret from the selected text marker's bounds,
// else from the empty range at the caret; when the app reports a whole line instead of a caret,
// the text before the caret on that line is measured. The style and line rules are the agent-chat
// products' shared ones.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/AgentChat/AgentChatPlacementRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Claude/NativeMac/Extraction/ClaudeComposeDraftExtractor.h"
#include "SurfaceAdapters/Claude/NativeMac/Extraction/ClaudeFocusedEditableFinder.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace corvaline {

class ClaudePlacementExtractor final {
public:
    ClaudePlacementExtractor() = delete;

    static constexpr float readTimeout = 0.1f;

    template <class Element>
    static std::optional<SuggestionPlacement> extract(
        const ClaudeFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate, std::string_view draft,
        const ClaudeTextRange& selectedRange, const AXReading<Element>& reader) {
        using Shared = AgentChatPlacementRules;
        if (selectedRange.length != 0) return std::nullopt;
        // Read once, and only when some rectangle is there to place.
        std::optional<SurfaceAdapterTextStyle> style;
        const auto rawStyle = [&]() -> const SurfaceAdapterTextStyle& {
            if (!style) style = Shared::resolvedTextStyle(Shared::textStyle(candidate.element, reader));
            return *style;
        };
        if (const auto marker = reader.selectedTextMarkerRangeBounds(candidate.element, readTimeout)) {
            if (auto found = placement(suggestionRect(*marker), rawStyle(), candidate, draft, selectedRange, reader)) {
                return found;
            }
        }
        if (const auto range = Shared::selectedTextRangePlacementRect(candidate.element, selectedRange.location, reader)) {
            return placement(*range, rawStyle(), candidate, draft, selectedRange, reader);
        }
        return std::nullopt;
    }

    // A zero-width caret of positive height meeting the compose frame grown by its tolerance for
    // the line rectangle.
    static bool acceptedCaretRect(const SuggestionRect& caret, const SuggestionRect& composeFrame,
                                  const SuggestionRect& lineRect) {
        return AgentChatPlacementRules::isValidRect(caret) && caret.width == 0 &&
               AgentChatPlacementRules::meetsComposeFrame(caret, composeFrame, lineRect);
    }

private:
    template <class Element>
    static std::optional<SuggestionPlacement> placement(
        const SuggestionRect& rect, const SurfaceAdapterTextStyle& rawStyle,
        const ClaudeFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate, std::string_view draft,
        const ClaudeTextRange& selectedRange, const AXReading<Element>& reader) {
        using Shared = AgentChatPlacementRules;
        const auto& frame = candidate.frame;
        const auto style = Shared::visualTextStyle(rawStyle, candidate.element, draft, selectedRange.location, rect, reader);
        if (!Shared::isValidRect(rect)) return std::nullopt;
        SuggestionRect caret{rect.x, rect.y, 0, rect.height};
        if (rect.width == 0) {
            if (!acceptedCaretRect(caret, frame, caret)) return std::nullopt;
        } else {
            if (!Shared::acceptedLineRect(rect, frame)) return std::nullopt;
            const auto font = Shared::resolvedFont(style, rect.height);
            if (!font) return std::nullopt;
            const double prefixWidth = font->width(Shared::currentLinePrefix(draft, selectedRange.location));
            caret.x = std::min(frame.x + frame.width, std::max(rect.x, rect.x + prefixWidth));
        }
        if (!acceptedCaretRect(caret, frame, rect) || !(frame.x + frame.width > caret.x + caret.width)) {
            return std::nullopt;
        }
        return Shared::suggestionPlacement(caret, style, frame);
    }
};

}  // namespace corvaline
