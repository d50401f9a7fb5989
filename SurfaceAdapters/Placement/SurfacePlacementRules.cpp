#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace corvaline {

using Rules = SurfacePlacementRules;

namespace {

bool allFinite(const SuggestionRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

// Closed intervals: a zero-width caret on the frame's edge still meets it.
bool intersects(const SuggestionRect& rect, const SuggestionRect& frame) {
    const auto a = rect.standardized();
    const auto b = frame.standardized();
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

SurfaceAdapterTextStyle systemFontStyle(std::optional<double> size) {
    if (!size) return {};
    std::optional<std::string> name;
    if (const auto font = desktop::Font::system(*size)) name = font->name();
    return SurfaceAdapterTextStyle{.fontName = name, .fontSize = size};
}

}  // namespace

std::optional<std::string_view> Rules::caretRectRejectionReason(const SuggestionRect& rect,
                                                                const SuggestionRect& composeFrame) {
    if (!allFinite(rect) || !(rect.height > 0) || rect.width < 0) return "invalidRect";
    if (rect.width > rect.height) return "notCollapsedCaret";
    const double tolerance = SurfaceAdapterPlacementMetrics::frameTolerance(composeFrame, rect);
    const auto frame = composeFrame.standardized();
    const SuggestionRect grown{frame.x - tolerance, frame.y - tolerance, frame.width + 2 * tolerance,
                               frame.height + 2 * tolerance};
    if (!allFinite(grown) || !intersects(rect, grown)) return "outsideComposeFrame";
    return std::nullopt;
}

std::optional<SuggestionRect> Rules::acceptedCaretRect(const SuggestionRect& rect, const SuggestionRect& composeFrame) {
    if (!caretRectRejectionReason(rect, composeFrame)) return rect;
    if (!isFiniteNonEmpty(rect)) return std::nullopt;
    const SuggestionRect collapsed{rect.x, rect.y, 0, rect.height};
    if (!caretRectRejectionReason(collapsed, composeFrame)) return collapsed;
    return std::nullopt;
}

std::optional<SurfaceAdapterTextStyle> Rules::textStyle(const std::optional<std::string>& fontName,
                                                        std::optional<double> fontSize) {
    std::optional<std::string> name;
    if (fontName) {
        auto trimmed = text::trimmingWhiteSpaceAndNewlines(*fontName);
        if (!trimmed.empty()) name = std::string(trimmed);
    }
    std::optional<double> size;
    if (fontSize && std::isfinite(*fontSize) && *fontSize > 0) size = fontSize;
    if (!name && !size) return std::nullopt;
    return SurfaceAdapterTextStyle{.fontName = name, .fontSize = size};
}

std::optional<SurfaceAdapterTextStyle> Rules::textStyle(const ax::Dictionary& fontDictionary) {
    std::optional<std::string> name;
    std::optional<double> size;
    if (const auto entry = fontDictionary.find("AXFontName"); entry != fontDictionary.end()) {
        if (const auto* text = entry->second.asString()) name = *text;
    }
    if (const auto entry = fontDictionary.find("AXFontSize"); entry != fontDictionary.end()) {
        if (entry->second.kind() == ax::ValueKind::number) {
            if (const auto number = entry->second.asNumber()) {
                size = number->isFractional() ? std::get<double>(number->value)
                                              : static_cast<double>(std::get<int64_t>(number->value));
            }
        }
    }
    return textStyle(name, size);
}

std::optional<SurfaceAdapterTextStyle> Rules::textStyle(const ax::AttributedString& text) {
    if (text.string().empty()) return std::nullopt;
    for (const auto& run : text.runs) {
        const auto font = run.attributes.find("AXFont");
        if (font == run.attributes.end()) continue;
        if (const auto* dictionary = font->second.asDictionary()) return textStyle(*dictionary);
    }
    return std::nullopt;
}

SurfaceAdapterTextStyle Rules::resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style,
                                                 double observedLineHeight) {
    if (!style) {
        return systemFontStyle(AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(std::nullopt,
                                                                                               observedLineHeight));
    }
    auto size = style->fontSize;
    if (!size) size = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(style->fontName, observedLineHeight);
    if (style->fontName) return SurfaceAdapterTextStyle{.fontName = style->fontName, .fontSize = size};
    return systemFontStyle(size);
}

std::optional<SuggestionPlacement> Rules::placement(const SuggestionRect& caretRect, const SuggestionRect& composeFrame,
                                                    const std::optional<SurfaceAdapterTextStyle>& read) {
    if (!hasRoomRightOfCaret(caretRect, composeFrame)) return std::nullopt;
    return settledPlacement(caretRect, composeFrame, resolvedTextStyle(read, caretRect.height));
}

std::optional<SuggestionPlacement> Rules::settledPlacement(const SuggestionRect& caretRect,
                                                           const SuggestionRect& composeFrame,
                                                           const SurfaceAdapterTextStyle& style) {
    if (!hasRoomRightOfCaret(caretRect, composeFrame)) return std::nullopt;
    const double frameRight = composeFrame.x + composeFrame.width;
    const double caretRight = caretRect.x + caretRect.width;
    std::optional<double> lineHeight;
    if (std::isfinite(caretRect.height) && caretRect.height > 0) lineHeight = caretRect.height;
    return SuggestionPlacement{.composeFrame = composeFrame,
                               .caretRect = caretRect,
                               .remainingInlineWidth = frameRight - caretRight,
                               .lineHeight = lineHeight,
                               .fontName = style.fontName,
                               .fontSize = style.fontSize};
}

std::optional<SurfaceAdapterTextStyle> Rules::textStyleFromFontAttribute(const AXUIElement& element,
                                                                         const Reader& reader, float timeout) {
    const auto dictionary = reader.fontDictionary(element, timeout);
    if (!dictionary) return std::nullopt;
    return textStyle(*dictionary);
}

std::optional<SurfaceAdapterTextStyle> Rules::textStyleFromAttributedString(const AXUIElement& element,
                                                                            const Reader& reader, float timeout) {
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", element, timeout);
    if (!range) return std::nullopt;
    return textStyleFromAttributedString(element, *range, reader, timeout);
}

std::optional<SurfaceAdapterTextStyle> Rules::textStyleFromAttributedString(const AXUIElement& element,
                                                                            const ax::Range& selectedRange,
                                                                            const Reader& reader, float timeout) {
    const auto text = reader.attributedString(styleSampleRange(selectedRange), element, timeout);
    if (!text) return std::nullopt;
    return textStyle(*text);
}

std::optional<SuggestionPlacement> Rules::placement(const SuggestionRect& caretRect, const SuggestionRect& composeFrame,
                                                    const AXUIElement& element, const Reader& reader, float timeout) {
    if (!hasRoomRightOfCaret(caretRect, composeFrame)) return std::nullopt;
    auto style = textStyleFromAttributedString(element, reader, timeout);
    if (!style) style = textStyleFromFontAttribute(element, reader, timeout);
    return placement(caretRect, composeFrame, style);
}

std::optional<SuggestionPlacement> Rules::placement(const SuggestionRect& caretRect, const SuggestionRect& composeFrame,
                                                    const AXUIElement& element, const ax::Range& selectedRange,
                                                    const Reader& reader, float timeout) {
    if (!hasRoomRightOfCaret(caretRect, composeFrame)) return std::nullopt;
    auto style = textStyleFromAttributedString(element, selectedRange, reader, timeout);
    if (!style) style = textStyleFromFontAttribute(element, reader, timeout);
    return placement(caretRect, composeFrame, style);
}

}  // namespace corvaline
