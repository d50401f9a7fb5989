#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTFocusedEditableFinder.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Common/Browser/ChatGPTBrowserURLExtractor.h"

#include <algorithm>

namespace corvaline {

std::optional<std::string> ChatGPTBrowserURLRecognition::host(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    auto authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        authority = authority.substr(0, close + 1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        const auto port = authority.substr(colon + 1);
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return std::nullopt;
    return std::string(authority);
}

bool ChatGPTBrowserURLExtractor::isChatGPTURL(std::string_view url) {
    const auto trimmed = text::trimmingWhiteSpaceAndNewlines(url);
    if (!looksLikeURL(trimmed)) return false;
    std::string withScheme(trimmed);
    if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://")) withScheme = "https://" + withScheme;
    const auto host = ChatGPTBrowserURLRecognition::host(withScheme);
    if (!host) return false;
    const auto lowered = text::lowercased(*host);
    const auto& hosts = ChatGPTBrowserURLRecognition::chatGPTWebHosts;
    return std::find(hosts.begin(), hosts.end(), lowered) != hosts.end();
}

}  // namespace corvaline
