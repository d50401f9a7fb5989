#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// Splitting the text form of a DOM class list. Each reader of the ChatGPT tree keeps its own rule
// for which characters part two classes; these are the two splits they are built from.
class ChatGPTDOMClassText final {
public:
    ChatGPTDOMClassText() = delete;

    // At every Unicode White_Space character, empty pieces dropped.
    static std::vector<std::string> splitAtWhiteSpace(std::string_view text);
    // At white space and at ",", "[" and "]", empty pieces dropped.
    static std::vector<std::string> splitAtWhiteSpaceAndListPunctuation(std::string_view text);
};

}  // namespace corvaline
