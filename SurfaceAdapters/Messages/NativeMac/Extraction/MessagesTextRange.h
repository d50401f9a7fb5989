#pragma once

#include <cstdint>

namespace corvaline {

// The selection as UTF-16 offsets into the draft.
struct MessagesTextRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const MessagesTextRange&) const = default;
};

}  // namespace corvaline
