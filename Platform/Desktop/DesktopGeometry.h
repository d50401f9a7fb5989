#pragma once

#include <algorithm>

namespace corvaline::desktop {

// Desktop coordinates: origin at the bottom left of the main display, y growing upwards (the
// opposite of the accessibility interface's screen coordinates). Used for screens and panels.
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

    double minX() const { return origin.x; }
    double maxX() const { return origin.x + size.width; }
    double minY() const { return origin.y; }
    double maxY() const { return origin.y + size.height; }
    // Half-open on the far edges, as the platform's point-in-rectangle test.
    bool contains(Point point) const {
        return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
    }
    bool intersects(const Rect& other) const {
        return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
    }
    bool operator==(const Rect&) const = default;
};

// A colour in the sRGB space, components from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static Color white(double white, double alpha);
    static Color clear();
    // The system's placeholder-text colour: over white it is the mid grey of white 0.45, which
    // reads at 4.7:1 (texts a person must read need at least 4.5:1).
    static Color placeholderText();
    bool operator==(const Color&) const = default;
};

}  // namespace corvaline::desktop
