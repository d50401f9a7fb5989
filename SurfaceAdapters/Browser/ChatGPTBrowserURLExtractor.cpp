#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"

#include <algorithm>

namespace corvaline {

bool ChatGPTBrowserURLExtractor::looksLikeURL(std::string_view text) {
    if (text.starts_with("http://") || text.starts_with("https://")) return true;
    if (text.find(' ') != std::string_view::npos || text.find('.') == std::string_view::npos) return false;
    const auto first = text::decodeScalar(text, 0);
    return first.length > 0 && (text::isLetter(first.scalar) || text::isNumber(first.scalar));
}

bool ChatGPTBrowserURLExtractor::isChatGPTURL(std::string_view url) {
    const auto host = BrowserHostURLExtractor::normalizedHost(url);
    if (!host) return false;
    return std::find(chatGPTWebHosts.begin(), chatGPTWebHosts.end(), *host) != chatGPTWebHosts.end();
}

}  // namespace corvaline
