#pragma once

#include <cstdint>

namespace corvaline {

// A selection as UTF-16 offsets into a field's text; the one record of the native text ranges.
struct SurfaceTextRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const SurfaceTextRange&) const = default;
};

}  // namespace corvaline
