#pragma once

#include <string_view>

namespace corvaline {

class ChatGPTBrowserURLExtractor final {
public:
    ChatGPTBrowserURLExtractor() = delete;

    // An explicit http(s) scheme, or a text without spaces that holds a dot and starts with a
    // letter or a number (a bare host name with a path).
    static bool looksLikeURL(std::string_view text);

    // Whether a page URL (trimmed, "https://" assumed without a scheme) is on a ChatGPT web host;
    // a subdomain is not. Defined with the ChatGPT finder.
    static bool isChatGPTURL(std::string_view url);
};

}  // namespace corvaline
