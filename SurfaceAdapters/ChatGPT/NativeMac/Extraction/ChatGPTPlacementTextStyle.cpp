#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTPlacementTextStyle.h"

#include "Platform/Core/UnicodeText.h"

#include <cmath>
#include <variant>

namespace corvaline {

std::optional<SurfaceAdapterTextStyle> ChatGPTPlacementExtractor::textStyle(const std::optional<std::string>& fontName,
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

std::optional<SurfaceAdapterTextStyle> ChatGPTPlacementExtractor::textStyle(const ax::Dictionary& fontDictionary) {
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

}  // namespace corvaline
