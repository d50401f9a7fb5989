#include "SurfaceAdapters/AgentChat/AgentChatPlacementRules.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterVisualTextStyleResolver.h"
#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

bool AgentChatPlacementRules::isValidRect(const SuggestionRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height) &&
           rect.width >= 0 && rect.height > 0;
}

bool AgentChatPlacementRules::selectedMarkerCarriesCaretGeometry(const SuggestionRect& marker) {
    return isValidRect(marker) && (marker.width == 0 || marker.width <= marker.height);
}

bool AgentChatPlacementRules::acceptedLineRect(const SuggestionRect& rect, const SuggestionRect& composeFrame) {
    if (!isValidRect(rect) || !(rect.width > 0)) return false;
    return meetsComposeFrame(rect, composeFrame, rect);
}

bool AgentChatPlacementRules::meetsComposeFrame(const SuggestionRect& rect, const SuggestionRect& composeFrame,
                                                const SuggestionRect& toleranceRect) {
    const double tolerance = SurfaceAdapterPlacementMetrics::frameTolerance(composeFrame, toleranceRect);
    return intersects(rect, grown(composeFrame, tolerance));
}

bool AgentChatPlacementRules::caretRectsProveSameBoundary(const SuggestionRect& first, const SuggestionRect& second) {
    const auto isCaret = [](const SuggestionRect& rect) {
        return rect.width == 0 && std::isfinite(rect.height) && rect.height > 0;
    };
    if (!isCaret(first) || !isCaret(second)) return false;
    if (!(std::fabs(first.x - second.x) <= 0.75)) return false;
    const double firstMid = first.y + first.height / 2;
    const double secondMid = second.y + second.height / 2;
    const double allowed = std::max(std::min(first.height, second.height) / 2, 1.0);
    return std::fabs(firstMid - secondMid) <= allowed;
}

SuggestionPlacement AgentChatPlacementRules::suggestionPlacement(const SuggestionRect& caret,
                                                                 const SurfaceAdapterTextStyle& style,
                                                                 const SuggestionRect& composeFrame) {
    std::optional<double> lineHeight;
    if (std::isfinite(caret.height) && caret.height > 0) lineHeight = caret.height;
    return SuggestionPlacement{
        .composeFrame = composeFrame,
        .caretRect = caret,
        .remainingInlineWidth = std::max(0.0, (composeFrame.x + composeFrame.width) - (caret.x + caret.width)),
        .lineHeight = lineHeight,
        .fontName = style.fontName,
        .fontSize = style.fontSize};
}

std::string_view AgentChatPlacementRules::currentLinePrefix(std::string_view draft, int64_t offset,
                                                            std::optional<size_t> draftUTF16Length) {
    if (offset <= 0) return {};
    std::string_view before = draft;
    // A caret at the end or past it has the whole draft before it; only a caret inside the draft
    // needs its byte offset, and the length when the caller does not keep it.
    const auto length = static_cast<int64_t>(draftUTF16Length ? *draftUTF16Length : text::utf16Length(draft));
    if (offset < length) {
        // An offset inside a surrogate pair stands for the whole scalar before it.
        std::optional<size_t> bytes;
        for (auto units = static_cast<size_t>(offset); !bytes; --units) {
            bytes = text::utf8OffsetFromUTF16(draft, units);
            if (units == 0) break;
        }
        before = draft.substr(0, bytes.value_or(0));
    }
    // Back from the caret to the last line with text: the draft before that line is not read.
    size_t lineEnd = before.size();
    while (const auto newline = text::lastNewlineScalar(before.substr(0, lineEnd))) {
        const size_t lineStart = newline->offset + newline->length;
        if (lineEnd > lineStart) return before.substr(lineStart, lineEnd - lineStart);
        lineEnd = newline->offset;
    }
    return before.substr(0, lineEnd);
}

std::optional<std::string_view> AgentChatPlacementRules::currentLinePrefixAfterAppending(
    std::string_view draft, std::string_view previous, std::string_view previousPrefix) {
    // A prefix that ends where `previous` ends and holds text starts right after the last line
    // break (or at the start): a line break before it, whatever follows, is still the last.
    const char* const previousEnd = previous.data() + previous.size();
    if (previousPrefix.empty() || previousPrefix.data() < previous.data() ||
        previousPrefix.data() + previousPrefix.size() != previousEnd || draft.size() < previous.size()) {
        return std::nullopt;
    }
    const std::string_view appended = draft.substr(previous.size());
    const bool printable = std::all_of(appended.begin(), appended.end(), [](char byte) { return byte >= 0x20 && byte < 0x7F; });
    if (!printable) return std::nullopt;
    return draft.substr(static_cast<size_t>(previousPrefix.data() - previous.data()));
}

SurfaceAdapterTextStyle AgentChatPlacementRules::resolvedTextStyle(
    const std::optional<SurfaceAdapterTextStyle>& style) {
    return SurfaceAdapterVisualTextStyleResolver::resolvedTextStyle(style).value_or(SurfaceAdapterTextStyle{});
}

std::optional<desktop::Font> AgentChatPlacementRules::resolvedFont(const SurfaceAdapterTextStyle& style,
                                                                   double lineHeight) {
    auto size = style.fontSize;
    if (!size) size = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(style.fontName, lineHeight);
    return AppKitSuggestionFontResolver::font(style.fontName, size.value_or(desktop::Font::systemFontSize()));
}

bool AgentChatPlacementRules::intersects(const SuggestionRect& first, const SuggestionRect& second) {
    // Closed horizontally, so a zero-width caret on an edge still meets the frame.
    return first.x <= second.x + second.width && second.x <= first.x + first.width &&
           first.y < second.y + second.height && second.y < first.y + first.height;
}

SuggestionRect AgentChatPlacementRules::grown(const SuggestionRect& rect, double by) {
    return SuggestionRect{rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

std::optional<SuggestionRect> AgentChatPlacementRules::selectedTextRangePlacementRect(const AXUIElement& element,
                                                                                      int64_t offset,
                                                                                      const Reader& reader) {
    const auto bounds = reader.boundsForTextRange(ax::Range{offset, 0}, element, readTimeout);
    if (!bounds) return std::nullopt;
    const auto rect = suggestionRect(*bounds);
    if (!isValidRect(rect)) return std::nullopt;
    return rect;
}

SurfaceAdapterTextStyle AgentChatPlacementRules::visualTextStyle(const SurfaceAdapterTextStyle& base,
                                                                 const AXUIElement& element, std::string_view draft,
                                                                 int64_t offset, const SuggestionRect& lineRect,
                                                                 const Reader& reader) {
    return visualTextStyle(base, element, currentLinePrefix(draft, offset), lineRect, reader);
}

SurfaceAdapterTextStyle AgentChatPlacementRules::visualTextStyle(const SurfaceAdapterTextStyle& base,
                                                                 const AXUIElement& element,
                                                                 std::string_view linePrefix,
                                                                 const SuggestionRect& lineRect,
                                                                 const Reader& reader) {
    return SurfaceAdapterVisualTextStyleResolver::visualTextStyle(
        base, linePrefix, element,
        ax::Rect{{lineRect.x, lineRect.y}, {lineRect.width, lineRect.height}}, reader, readTimeout, visualStyleMaxDepth,
        visualStyleChildrenLimit);
}

std::optional<SurfaceAdapterTextStyle> AgentChatPlacementRules::textStyle(const AXUIElement& element,
                                                                          const ax::Range& selectedRange,
                                                                          const Reader& reader) {
    if (auto style = textStyleFromAttributedString(element, selectedRange, reader)) return style;
    return textStyleFromFontAttribute(element, reader);
}

std::optional<SurfaceAdapterTextStyle> AgentChatPlacementRules::textStyleFromAttributedString(
    const AXUIElement& element, const ax::Range& selectedRange, const Reader& reader) {
    const int64_t index =
        std::max<int64_t>(selectedRange.length > 0 ? selectedRange.location : selectedRange.location - 1, 0);
    const auto text = reader.attributedString(ax::Range{index, 1}, element, readTimeout);
    if (!text || text->string().empty()) return std::nullopt;
    const ax::Dictionary* font = nullptr;
    for (const auto& run : text->runs) {
        const auto entry = run.attributes.find("AXFont");
        if (entry == run.attributes.end()) continue;
        if (const auto* dictionary = entry->second.asDictionary()) font = dictionary;
    }
    if (!font) return std::nullopt;
    return SurfacePlacementRules::textStyle(*font);
}

std::optional<SurfaceAdapterTextStyle> AgentChatPlacementRules::textStyleFromFontAttribute(const AXUIElement& element,
                                                                                           const Reader& reader) {
    const auto dictionary = reader.fontDictionary(element, readTimeout);
    if (!dictionary) return std::nullopt;
    return SurfacePlacementRules::textStyle(*dictionary);
}

}  // namespace corvaline
