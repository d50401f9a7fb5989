#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

namespace {

bool isPositiveFinite(std::optional<double> value) { return value && std::isfinite(*value) && *value > 0; }

}  // namespace

std::optional<desktop::Font> AppKitSuggestionFontResolver::font(const std::optional<std::string>& name,
                                                                double size) {
    if (name) {
        if (auto named = desktop::Font::named(*name, size)) return named;
    }
    return desktop::Font::system(size);
}

std::optional<AppKitSuggestionFontResolution> AppKitSuggestionFontResolver::resolve(
    const SuggestionPlacement& placement) {
    return resolve(placement.fontName, placement.fontSize, placement.lineHeight);
}

std::optional<AppKitSuggestionFontResolution> AppKitSuggestionFontResolver::resolve(
    const std::optional<std::string>& fontName, std::optional<double> fontSize, std::optional<double> lineHeight) {
    const bool sizeFromFontSize = isPositiveFinite(fontSize);
    const bool usableLineHeight = isPositiveFinite(lineHeight);
    const double baseSize =
        sizeFromFontSize ? *fontSize : (usableLineHeight ? *lineHeight : desktop::Font::systemFontSize());
    const auto baseFont = font(fontName, baseSize);
    if (!baseFont) return std::nullopt;
    const double baseDefaultLineHeight = baseFont->defaultLineHeight();
    const double basePointSize = baseFont->pointSize();
    if (!sizeFromFontSize && usableLineHeight && std::isfinite(baseDefaultLineHeight) && baseDefaultLineHeight > 0) {
        const double candidate = std::min(*lineHeight / baseDefaultLineHeight * basePointSize, basePointSize);
        if (std::isfinite(candidate) && candidate > 0 && std::abs(candidate - basePointSize) > 0.25) {
            if (auto rendered = font(fontName, candidate)) {
                return AppKitSuggestionFontResolution{
                    .baseFont = *baseFont,
                    .renderedFont = *rendered,
                    .baseDefaultLineHeight = baseDefaultLineHeight,
                    .adjustmentRatio = rendered->pointSize() / basePointSize,
                    .usedLineHeightAdjustment = true,
                };
            }
        }
    }
    return AppKitSuggestionFontResolution{
        .baseFont = *baseFont,
        .renderedFont = *baseFont,
        .baseDefaultLineHeight = baseDefaultLineHeight,
        .adjustmentRatio = 1,
        .usedLineHeightAdjustment = false,
    };
}

std::optional<double> AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(
    const std::optional<std::string>& fontName, double lineHeight) {
    if (!std::isfinite(lineHeight) || lineHeight <= 0) return std::nullopt;
    double low = 0;
    double high = lineHeight;
    for (int step = 0; step < 16; ++step) {
        const double mid = (low + high) / 2;
        const auto candidate = font(fontName, mid);
        if (!candidate) return std::nullopt;
        const double measured = candidate->defaultLineHeight();
        if (!std::isfinite(measured) || measured <= 0) return std::nullopt;
        if (lineHeight >= measured) {
            low = mid;
        } else {
            high = mid;
        }
    }
    if (low > 0) return low;
    return std::nullopt;
}

}  // namespace corvaline
