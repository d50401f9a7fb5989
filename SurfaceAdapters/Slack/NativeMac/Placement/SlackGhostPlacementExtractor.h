#pragma once

// Where ghost text goes in Slack's composer: the collapsed caret, measured by the first source
// that gives an acceptable rectangle, and the composer's font near it. Main thread.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Slack/NativeMac/Compose/SlackComposeTextRange.h"
#include "SurfaceAdapters/Slack/NativeMac/Diagnostics/SlackTextStyleResolutionReport.h"
#include "SurfaceAdapters/Slack/NativeMac/Extraction/Focus/SlackFocusedEditableFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// A placement with the account of how its font was chosen.
struct SlackGhostPlacementExtraction {
    SuggestionPlacement placement;
    SlackTextStyleResolutionReport textStyleReport;
    bool operator==(const SlackGhostPlacementExtraction&) const = default;
};

class SlackGhostPlacementExtractor final {
public:
    SlackGhostPlacementExtractor() = delete;

    static constexpr float readTimeout = 0.05f;

    template <class Element>
    static std::optional<SuggestionPlacement> extract(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const SlackComposeTextRange& selectedRange, const AXReading<Element>& reader) {
        auto read = extraction(candidate, selectedRange, reader);
        if (!read) return std::nullopt;
        return std::move(read->placement);
    }

    template <class Element>
    static std::optional<SlackGhostPlacementExtraction> extraction(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const SlackComposeTextRange& selectedRange, const AXReading<Element>& reader) {
        if (selectedRange.length != 0) return std::nullopt;
        const auto& compose = candidate.frame;
        const bool atStart = selectedRange.location <= 0;
        std::optional<SuggestionRect> fallback;

        // The source's rectangle when usable; a character box gives its edge caret, at once at the
        // start of the text and only as a fallback later on.
        const auto consider = [&](const std::optional<ax::Rect>& bounds) -> std::optional<SuggestionRect> {
            if (!bounds) return std::nullopt;
            const auto rect = suggestionRect(*bounds);
            const auto reason = caretRectRejectionReason(rect, compose);
            if (!reason) return rect;
            if (*reason != "notCollapsedCaret") return std::nullopt;
            const auto edge = edgeCaret(rect, selectedRange.location);
            if (caretRectRejectionReason(edge, compose)) return std::nullopt;
            if (atStart) return edge;
            if (!fallback) fallback = edge;
            return std::nullopt;
        };

        if (auto caret = consider(reader.selectedTextMarkerRangeBounds(candidate.element, readTimeout))) {
            return build(*caret, candidate, reader);
        }
        if (auto caret = consider(reader.boundsForTextRange(ax::Range{selectedRange.location, 0}, candidate.element,
                                                            readTimeout))) {
            return build(*caret, candidate, reader);
        }
        if (!atStart) {
            if (const auto previous = reader.boundsForTextRange(ax::Range{selectedRange.location - 1, 1},
                                                                candidate.element, readTimeout)) {
                const auto rect = suggestionRect(*previous);
                const SuggestionRect after{rect.x + rect.width, rect.y, 0, rect.height};
                if (!caretRectRejectionReason(after, compose)) return build(after, candidate, reader);
            }
        }
        if (fallback) return build(*fallback, candidate, reader);
        return std::nullopt;
    }

    // The shared caret test: "invalidRect" (null, infinite, a non-finite component, no height or
    // a negative width), "notCollapsedCaret", "outsideComposeFrame".
    static std::optional<std::string_view> caretRectRejectionReason(const SuggestionRect& rect,
                                                                    const SuggestionRect& composeFrame) {
        return SurfacePlacementRules::caretRectRejectionReason(rect, composeFrame);
    }

    struct ResolvedTextStyle {
        std::optional<std::string> fontName;
        double fontSize = 0;
        SlackTextStyleResolutionReport report;
    };
    struct TextStyle {
        std::optional<std::string> fontName;
        std::optional<double> fontSize;
        std::string source;
    };
    // Fills what the style lacks: the size fitted to the caret height, else the system size; the
    // system font's name.
    static ResolvedTextStyle resolvedTextStyle(const std::optional<TextStyle>& style, double observedLineHeight);

private:
    static SuggestionRect edgeCaret(const SuggestionRect& rect, int64_t location) {
        const double x = location > 0 ? rect.x + rect.width : rect.x;
        return SuggestionRect{x, rect.y, 0, rect.height};
    }

    template <class Element>
    static SlackGhostPlacementExtraction build(const SuggestionRect& caret,
                                               const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                                               const AXReading<Element>& reader) {
        const auto resolved = resolvedTextStyle(textStyle(candidate.element, reader), caret.height);
        const auto& compose = candidate.frame;
        std::optional<double> lineHeight;
        if (std::isfinite(caret.height) && caret.height > 0) lineHeight = caret.height;
        return SlackGhostPlacementExtraction{
            .placement = SuggestionPlacement{.composeFrame = compose,
                                             .caretRect = caret,
                                             .remainingInlineWidth =
                                                 std::max(0.0, (compose.x + compose.width) - (caret.x + caret.width)),
                                             .lineHeight = lineHeight,
                                             .fontName = resolved.fontName,
                                             .fontSize = resolved.fontSize},
            .textStyleReport = resolved.report};
    }

    static std::optional<TextStyle> withSource(const std::optional<SurfaceAdapterTextStyle>& style,
                                               std::string_view source) {
        if (!style) return std::nullopt;
        return TextStyle{.fontName = style->fontName, .fontSize = style->fontSize, .source = std::string(source)};
    }

    template <class Element>
    static std::optional<TextStyle> textStyle(const Element& element, const AXReading<Element>& reader) {
        if (auto style = textStyleFromAttributedString(element, reader)) return style;
        const auto dictionary = reader.fontDictionary(element, readTimeout);
        if (!dictionary) return std::nullopt;
        return withSource(SurfacePlacementRules::textStyle(*dictionary), "element.AXFont");
    }

    // The one character before a collapsed caret, or the first of the selection. The attributed
    // strings of this layer carry their fonts as "AXFont" dictionaries on their runs.
    template <class Element>
    static std::optional<TextStyle> textStyleFromAttributedString(const Element& element,
                                                                 const AXReading<Element>& reader) {
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", element, readTimeout);
        if (!range) return std::nullopt;
        const int64_t index = range->length > 0 ? range->location : std::max<int64_t>(0, range->location - 1);
        const auto text = reader.attributedString(ax::Range{index, 1}, element, readTimeout);
        if (!text || text->string().empty()) return std::nullopt;
        for (const auto& run : text->runs) {
            const auto font = run.attributes.find("AXFont");
            if (font == run.attributes.end()) continue;
            const auto* dictionary = font->second.asDictionary();
            if (!dictionary) continue;
            return withSource(SurfacePlacementRules::textStyle(*dictionary), "attributedString.AXFont");
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
