#include "Apps/Slack/Placement/SlackGhostPlacementExtractor.h"

#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace corvaline {

namespace {

using Extractor = SlackGhostPlacementExtractor;
using TextStyle = Extractor::TextStyle;

SuggestionRect edgeCaret(const SuggestionRect& rect, int64_t location) {
    const double x = location > 0 ? rect.x + rect.width : rect.x;
    return SuggestionRect{x, rect.y, 0, rect.height};
}

std::optional<TextStyle> withSource(const std::optional<SurfaceAdapterTextStyle>& style, std::string_view source) {
    if (!style) return std::nullopt;
    return TextStyle{.fontName = style->fontName, .fontSize = style->fontSize, .source = std::string(source)};
}

// The one character before a collapsed caret, or the first of the selection. The attributed
// strings of this layer carry their fonts as "AXFont" dictionaries on their runs.
std::optional<TextStyle> textStyleFromAttributedString(const AXUIElement& element, const Extractor::Reader& reader) {
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", element, Extractor::readTimeout);
    if (!range) return std::nullopt;
    const int64_t index = range->length > 0 ? range->location : std::max<int64_t>(0, range->location - 1);
    const auto text = reader.attributedString(ax::Range{index, 1}, element, Extractor::readTimeout);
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

std::optional<TextStyle> textStyle(const AXUIElement& element, const Extractor::Reader& reader) {
    if (auto style = textStyleFromAttributedString(element, reader)) return style;
    const auto dictionary = reader.fontDictionary(element, Extractor::readTimeout);
    if (!dictionary) return std::nullopt;
    return withSource(SurfacePlacementRules::textStyle(*dictionary), "element.AXFont");
}

SlackGhostPlacementExtraction build(const SuggestionRect& caret, const Extractor::Candidate& candidate,
                                    const Extractor::Reader& reader) {
    const auto resolved = Extractor::resolvedTextStyle(textStyle(candidate.element, reader), caret.height);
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

}  // namespace

std::optional<SuggestionPlacement> SlackGhostPlacementExtractor::extract(const Candidate& candidate,
                                                                         const SlackComposeTextRange& selectedRange,
                                                                         const Reader& reader) {
    auto read = extraction(candidate, selectedRange, reader);
    if (!read) return std::nullopt;
    return std::move(read->placement);
}

std::optional<SlackGhostPlacementExtraction> SlackGhostPlacementExtractor::extraction(
    const Candidate& candidate, const SlackComposeTextRange& selectedRange, const Reader& reader) {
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

SlackGhostPlacementExtractor::ResolvedTextStyle SlackGhostPlacementExtractor::resolvedTextStyle(
    const std::optional<TextStyle>& style, double observedLineHeight) {
    const std::optional<std::string> styleName = style ? style->fontName : std::nullopt;
    const std::optional<double> styleSize = style ? style->fontSize : std::nullopt;

    double size = 0;
    std::string sizeSource;
    if (styleSize) {
        size = *styleSize;
        sizeSource = style->source;
    } else if (const auto fitted =
                   AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(styleName, observedLineHeight)) {
        size = *fitted;
        sizeSource = "observedCaretLineHeight";
    } else {
        size = desktop::Font::systemFontSize();
        sizeSource = "fallback.systemFontSize";
    }

    std::optional<std::string> name = styleName;
    if (!name) {
        if (const auto font = desktop::Font::system(size)) name = font->name();
    }
    return ResolvedTextStyle{
        .fontName = name,
        .fontSize = size,
        .report = SlackTextStyleResolutionReport{.extractionSource = style ? style->source : "fallback.systemFont",
                                                 .rawFontName = styleName,
                                                 .rawFontSize = styleSize,
                                                 .resolvedFontName = name,
                                                 .resolvedFontSize = size,
                                                 .fontNameSource = styleName ? style->source : "fallback.systemFontName",
                                                 .fontSizeSource = sizeSource}};
}

}  // namespace corvaline
