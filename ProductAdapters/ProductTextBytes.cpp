#include "ProductAdapters/ProductTextBytes.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

std::optional<std::string> ProductTextBytes::droppingPrefix(std::string_view prefix, std::string_view text) {
    if (!text.starts_with(prefix)) return std::nullopt;
    return text::repairingInvalidUTF8(text.substr(prefix.size()));
}

bool ProductTextBytes::hasSuffix(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::optional<std::string> ProductTextBytes::droppingSuffix(std::string_view suffix, std::string_view text) {
    if (!hasSuffix(text, suffix)) return std::nullopt;
    return text::repairingInvalidUTF8(text.substr(0, text.size() - suffix.size()));
}

}  // namespace corvaline
