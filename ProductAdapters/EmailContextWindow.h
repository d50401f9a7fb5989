#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Regex.h"

namespace corvaline {

// How the e-mail adapters cut a prior message: words are the chat word rules' words,
// and a long body keeps its start and its end around an omission marker.
struct EmailContextWindow {
    struct Strategy {
        int64_t maxBodyWords = 0;
        int64_t headWords = 0;
        int64_t tailWords = 0;
        std::string omissionMarker;

        bool operator==(const Strategy&) const = default;
    };

    // 100 words; over that the first 60, "…" and the last 39.
    static const Strategy& standardStrategy();

    static std::vector<text::ByteRange> whitespaceDelimitedWordRanges(std::string_view text);
    // The text up to the end of word number `limit`, trimmed; "" for a limit below 1.
    static std::string prefixWhitespaceWords(std::string_view text, int64_t limit);
    static std::string cappedBody(std::string_view body, const Strategy& strategy);
    // What follows the first `droppingFirstWordCount` words and the whitespace after them, verbatim.
    static std::string exactSuffix(std::string_view text, int64_t droppingFirstWordCount);
};

}  // namespace corvaline
