#pragma once

#include <cstdint>

namespace corvaline {

// The composer's "AXSelectedTextRange", in UTF-16 units of the draft.
struct SlackComposeTextRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const SlackComposeTextRange&) const = default;
};

}  // namespace corvaline
