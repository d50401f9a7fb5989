#include "Application/Runtime/Pipeline/TextMeasurement/AppKitAutocompleteTextMeasurer.h"

#include <cmath>

namespace corvaline {

namespace {

std::optional<double> positiveFinite(std::optional<double> value) {
    if (value && std::isfinite(*value) && *value > 0) return value;
    return std::nullopt;
}

}  // namespace

AppKitAutocompleteTextMeasurer::AppKitAutocompleteTextMeasurer()
    : cache_(std::make_shared<AppKitAutocompleteTextMeasurementCache>()) {}

AppKitAutocompleteTextMeasurer::AppKitAutocompleteTextMeasurer(
    std::shared_ptr<AppKitAutocompleteTextMeasurementCache> cache)
    : cache_(std::move(cache)) {}

AppKitAutocompleteTextMeasurementStyleKey AppKitAutocompleteTextMeasurer::styleKey(const AutocompleteTextStyle& style) {
    return AppKitAutocompleteTextMeasurementStyleKey{
        .fontName = style.fontName,
        .fontSize = positiveFinite(style.fontSize),
        .lineHeight = positiveFinite(style.lineHeight),
    };
}

double AppKitAutocompleteTextMeasurer::width(std::string_view text, const AutocompleteTextStyle& style) {
    if (text.empty()) return 0;
    AppKitAutocompleteTextMeasurementWidthKey key{.text = std::string(text), .style = styleKey(style)};
    if (const auto cached = cache_->width(key)) return *cached;
    auto font = cache_->font(key.style);
    if (!font) {
        // Resolved outside the lock; when another caller stored a font meanwhile, its font wins.
        auto resolved = resolvedFont(key.style);
        // Without any font nothing can be measured: an unmeasurable width, not cached.
        if (!resolved) return std::nan("");
        font = cache_->insertIfAbsent(std::move(*resolved), key.style);
    }
    const double measured = cache_->metrics().measureWidth(*font, text);
    if (std::isfinite(measured) && measured >= 0) cache_->insert(measured, key);
    return measured;
}

std::optional<desktop::Font> AppKitAutocompleteTextMeasurer::resolvedFont(const AppKitAutocompleteTextMeasurementStyleKey& key) const {
    return cache_->metrics().resolveFont(key);
}

}  // namespace corvaline
