#pragma once

// Docs draws its own text, so the size of the text at the caret is inferred from measurement.
// Every Docs measurement goes through here: a string's width drawn with the font attribute only
// and a font's default line height, both from the desktop's font layer, and the tolerances in
// units in the last place the size proofs compare with.

#include "Platform/Desktop/Font.h"

#include <optional>
#include <string_view>

namespace corvaline {

class GoogleDocsTextMetrics final {
public:
    GoogleDocsTextMetrics() = delete;

    // The named font at the size, or the system font of that size when the name names no font;
    // absent for a size that is not positive and finite.
    static std::optional<desktop::Font> measuringFont(std::string_view fontName, double fontSize);
    // Positive infinity when the size is not positive and finite or no font can be made.
    static double measuredWidth(std::string_view text, std::string_view fontName, double fontSize);
    // Positive infinity when the size is not positive and finite, no font can be made, or its
    // default line height is not positive and finite.
    static double defaultLineHeight(std::string_view fontName, double fontSize);

    // The spacing of doubles at the magnitude of `value`.
    static double unitInTheLastPlace(double value);
    // `value` at most `limit` plus `units` units in the last place of the larger of the two.
    static bool isAtMostWithinULPs(double value, double limit, int units);
    // The two differ by at most `units` units in the last place of the larger of the two.
    static bool areEqualWithinULPs(double first, double second, int units);

    static bool isPositiveFinite(double value);

    // The smallest size at which `measure` (a measurement that grows with the size, infinite
    // where it cannot be taken) is no longer below `target`: from `start` (at least 1) the size
    // doubles at most 12 times while the measurement stays below, then 16 bisections between
    // the last size below and the first one not below. Absent when even the last doubled size
    // stays below, or for a target or start that is not positive and finite.
    template <class Measure>
    static std::optional<double> sizeReaching(double target, double start, const Measure& measure) {
        if (!isPositiveFinite(target) || !isPositiveFinite(start)) return std::nullopt;
        double lower = 1;
        double upper = start < 1 ? 1 : start;
        for (int doublings = 0; doublings < sizeSearchDoublings && measure(upper) < target; ++doublings) {
            if (!isPositiveFinite(upper * 2)) break;
            lower = upper;
            upper *= 2;
        }
        if (measure(upper) < target) return std::nullopt;
        for (int step = 0; step < sizeSearchBisections; ++step) {
            const double middle = (lower + upper) / 2;
            if (measure(middle) < target) {
                lower = middle;
            } else {
                upper = middle;
            }
        }
        if (!isPositiveFinite(upper)) return std::nullopt;
        return upper;
    }

    static constexpr int sizeSearchDoublings = 12;
    static constexpr int sizeSearchBisections = 16;
};

}  // namespace corvaline
