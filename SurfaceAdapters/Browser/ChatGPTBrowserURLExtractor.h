#pragma once

// The URL-shape test every browser page check uses, and the ChatGPT page's check. Both live
// here, in the library whose URL normalization needs the first; the ChatGPT app reads the second.

#include <array>
#include <string_view>

namespace corvaline {

class ChatGPTBrowserURLExtractor final {
public:
    ChatGPTBrowserURLExtractor() = delete;

    // An explicit http(s) scheme, or a text without spaces that holds a dot and starts with a
    // letter or a number (a bare host name with a path).
    static bool looksLikeURL(std::string_view text);

    // Whether a page URL (trimmed, "https://" assumed without a scheme) is on a ChatGPT web host;
    // a subdomain is not.
    static bool isChatGPTURL(std::string_view url);

    // The web hosts of ChatGPT, compared exactly with a page's lower-cased host.
    static constexpr std::array<std::string_view, 2> chatGPTWebHosts = {"chatgpt.com", "chat.openai.com"};
};

}  // namespace corvaline
