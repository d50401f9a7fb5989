#include "SurfaceAdapters/Common/Browser/BrowserHostURLExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Network/URLComponents.h"
#include "SurfaceAdapters/Common/Browser/ChatGPTBrowserURLExtractor.h"

namespace corvaline {

bool ChatGPTBrowserURLExtractor::looksLikeURL(std::string_view text) {
    if (text.starts_with("http://") || text.starts_with("https://")) return true;
    if (text.find(' ') != std::string_view::npos || text.find('.') == std::string_view::npos) return false;
    const auto first = text::decodeScalar(text, 0);
    return first.length > 0 && (text::isLetter(first.scalar) || text::isNumber(first.scalar));
}

std::optional<std::string> BrowserHostURLExtractor::normalizedURLString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return normalizedURLString(std::string_view(*text));
}

std::optional<std::string> BrowserHostURLExtractor::normalizedURLString(std::string_view text) {
    const auto trimmed = text::trimmingWhiteSpaceAndNewlines(text);
    if (!ChatGPTBrowserURLExtractor::looksLikeURL(trimmed)) return std::nullopt;
    if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) return std::string(trimmed);
    return "https://" + std::string(trimmed);
}

std::optional<std::string> BrowserHostURLExtractor::normalizedHost(std::string_view text) {
    const auto normalized = normalizedURLString(text);
    if (!normalized) return std::nullopt;
    const auto url = URLComponents::parse(*normalized);
    if (!url || !url->host()) return std::nullopt;
    return text::lowercased(*url->host());
}

bool BrowserHostURLExtractor::isAddressFieldDescription(std::string_view identifier, std::string_view description) {
    if (identifier.find("ADDRESS_AND_SEARCH") != std::string_view::npos) return true;
    const auto lowered = text::lowercased(description);
    return lowered.find("address and search") != std::string::npos || lowered.find("smart search") != std::string::npos;
}

bool BrowserHostURLExtractor::isActiveTabIdentifier(std::string_view identifier) {
    return identifier.find("isActive=true") != std::string_view::npos;
}

}  // namespace corvaline
