#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsTextMetrics.h"

#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace corvaline {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

}  // namespace

bool GoogleDocsTextMetrics::isPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

std::optional<desktop::Font> GoogleDocsTextMetrics::measuringFont(std::string_view fontName, double fontSize) {
    if (!isPositiveFinite(fontSize)) return std::nullopt;
    return AppKitSuggestionFontResolver::font(std::string(fontName), fontSize);
}

double GoogleDocsTextMetrics::measuredWidth(std::string_view text, std::string_view fontName, double fontSize) {
    const auto font = measuringFont(fontName, fontSize);
    return font ? font->width(text) : infinity;
}

double GoogleDocsTextMetrics::defaultLineHeight(std::string_view fontName, double fontSize) {
    const auto font = measuringFont(fontName, fontSize);
    if (!font) return infinity;
    const double height = font->defaultLineHeight();
    return isPositiveFinite(height) ? height : infinity;
}

double GoogleDocsTextMetrics::unitInTheLastPlace(double value) {
    const double magnitude = std::abs(value);
    if (!std::isfinite(magnitude)) return infinity;
    return std::nextafter(magnitude, infinity) - magnitude;
}

bool GoogleDocsTextMetrics::isAtMostWithinULPs(double value, double limit, int units) {
    const double larger = std::max(std::abs(value), std::abs(limit));
    return value <= limit + units * unitInTheLastPlace(larger);
}

bool GoogleDocsTextMetrics::areEqualWithinULPs(double first, double second, int units) {
    const double larger = std::max(std::abs(first), std::abs(second));
    return std::abs(first - second) <= units * unitInTheLastPlace(larger);
}

}  // namespace corvaline
