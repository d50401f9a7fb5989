#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

// Building blocks of the tolerant placement rules and the proof resolvers.
namespace corvaline::placement_tolerance {

// |a − b| ≤ tolerance; NaN on either side, or infinities, never pass.
inline bool within(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// Both absent agree; one absent never agrees; two present values agree by `test`.
template <class T, class Test>
bool agree(const std::optional<T>& a, const std::optional<T>& b, Test test) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a.has_value() || test(*a, *b);
}

inline bool numbersAgreeWithin(const std::optional<double>& a, const std::optional<double>& b, double tolerance) {
    return agree(a, b, [tolerance](double x, double y) { return within(x, y, tolerance); });
}

inline bool fontNamesAgree(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return agree(a, b, [](const std::string& x, const std::string& y) { return sameSuggestionStringIgnoringCase(x, y); });
}

// Finite and not negative (negative zero counts as zero).
inline bool isUsableWidth(double width) {
    return std::isfinite(width) && width >= 0;
}

// The largest of 12 and the line heights and font sizes of both placements,
// an absent value counting as 0.
inline double compatibilityScale(const SuggestionPlacement& a, const SuggestionPlacement& b) {
    double scale = 12;
    for (const auto& value : {a.lineHeight, a.fontSize, b.lineHeight, b.fontSize}) {
        scale = std::fmax(scale, value.value_or(0));
    }
    return scale;
}

// Minimum x, minimum y, width and height of the standardized rectangles each within the tolerance.
inline bool rectMeasuresAgree(const SuggestionRect& a, const SuggestionRect& b, double tolerance) {
    const SuggestionRect x = a.standardized();
    const SuggestionRect y = b.standardized();
    return within(x.x, y.x, tolerance) && within(x.y, y.y, tolerance) && within(x.width, y.width, tolerance) &&
           within(x.height, y.height, tolerance);
}

}  // namespace corvaline::placement_tolerance
