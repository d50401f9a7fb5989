#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// Byte-exact text operations. The hand-off has the same rules; this library cannot link it.
// Results are decoded from the remaining bytes, an ill-formed sequence left by the cut
// becoming U+FFFD.
struct ProductTextBytes {
    // The rest of `text` when its bytes begin with those of `prefix`.
    static std::optional<std::string> droppingPrefix(std::string_view prefix, std::string_view text);
    static bool hasSuffix(std::string_view text, std::string_view suffix);
    // `text` without `suffix` when its bytes end with those of `suffix`.
    static std::optional<std::string> droppingSuffix(std::string_view suffix, std::string_view text);
};

}  // namespace corvaline
