#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvaline::test {

// "prefix1 prefix2 ... prefixN": `count` distinct words joined with single spaces.
inline std::string numberedWords(int64_t count, std::string_view prefix = "w", int64_t first = 1) {
    std::string text;
    for (int64_t index = 0; index < count; ++index) {
        if (index > 0) text += ' ';
        text.append(prefix);
        text += std::to_string(first + index);
    }
    return text;
}

}  // namespace corvaline::test
