#pragma once

#include <cstdint>

namespace corvaline::ax {

// Screen coordinates of the accessibility interface: origin at the top left of the
// main display, y growing downwards.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
};

// A text range in the host's text units (UTF-16 code units). Both fields are signed:
// hosts do answer negative locations and lengths, and readers must see them.
struct Range {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const Range&) const = default;
};

}  // namespace corvaline::ax
