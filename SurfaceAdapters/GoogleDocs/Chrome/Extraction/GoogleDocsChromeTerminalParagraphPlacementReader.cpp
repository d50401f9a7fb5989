#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalParagraphPlacementReader.h"

#include <charconv>

namespace corvaline {

namespace {

using Reader = GoogleDocsChromeTerminalParagraphPlacementReader;

double maxY(const SuggestionRect& rect) {
    const auto standard = rect.standardized();
    return standard.y + standard.height;
}

std::optional<double> positive(double value) {
    if (std::isfinite(value) && value > 0) return value;
    return std::nullopt;
}

// A number, or a text that reads whole as one.
std::optional<double> sizeOf(const ax::Value& value) {
    if (const auto number = value.asNumber(); number && !value.asBoolean()) {
        const double size = number->isFractional() ? std::get<double>(number->value)
                                                   : static_cast<double>(std::get<int64_t>(number->value));
        return positive(size);
    }
    if (const auto* text = value.asString()) {
        double size = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), size);
        if (error == std::errc() && end == text->data() + text->size()) return positive(size);
    }
    return std::nullopt;
}

}  // namespace

bool Reader::isFiniteRect(const SuggestionRect& rect, bool allowsZeroWidth) {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height)) {
        return false;
    }
    const auto standard = rect.standardized();
    return (allowsZeroWidth ? standard.width >= 0 : standard.width > 0) && standard.height > 0;
}

bool Reader::contains(const SuggestionRect& inner, const SuggestionRect& outer) {
    return inner.minX() >= outer.minX() - pageTolerance && inner.maxX() <= outer.maxX() + pageTolerance &&
           inner.minY() >= outer.minY() - pageTolerance && maxY(inner) <= maxY(outer) + pageTolerance;
}

double Reader::geometryDelta(const SuggestionRect& first, const SuggestionRect& second) {
    const auto a = first.standardized();
    const auto b = second.standardized();
    return std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.width - b.width), std::abs(a.height - b.height)});
}

std::optional<double> Reader::attributedFontSize(const ax::AttributedString& text) {
    if (text.runs.empty() || text.string().empty()) return std::nullopt;
    const auto& attributes = text.runs.front().attributes;
    const auto font = attributes.find("AXFont");
    if (font == attributes.end()) return std::nullopt;
    const auto* entries = font->second.asDictionary();
    if (!entries) return std::nullopt;
    for (const std::string_view key : {"AXFontSize", "FontSize", "Size"}) {
        const auto entry = entries->find(key);
        if (entry == entries->end()) continue;
        if (const auto size = sizeOf(entry->second)) return size;
    }
    return std::nullopt;
}

}  // namespace corvaline
