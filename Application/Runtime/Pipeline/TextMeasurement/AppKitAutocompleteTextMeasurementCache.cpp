#include "Application/Runtime/Pipeline/TextMeasurement/AppKitAutocompleteTextMeasurementCache.h"

#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

namespace corvaline {

namespace {

size_t combine(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

template <class T>
size_t hashOptional(const std::optional<T>& value) {
    return value ? combine(1, std::hash<T>{}(*value)) : 0;
}

}  // namespace

size_t AppKitAutocompleteTextMeasurementKeyHash::operator()(const AppKitAutocompleteTextMeasurementStyleKey& key) const {
    size_t seed = hashOptional(key.fontName);
    seed = combine(seed, hashOptional(key.fontSize));
    return combine(seed, hashOptional(key.lineHeight));
}

size_t AppKitAutocompleteTextMeasurementKeyHash::operator()(const AppKitAutocompleteTextMeasurementWidthKey& key) const {
    return combine(std::hash<std::string>{}(key.text), (*this)(key.style));
}

AppKitAutocompleteTextMeasurementCache::TextMetrics AppKitAutocompleteTextMeasurementCache::desktopTextMetrics() {
    return TextMetrics{
        .resolveFont =
            [](const StyleKey& key) -> std::optional<desktop::Font> {
            if (auto resolution =
                    AppKitSuggestionFontResolver::resolve(key.fontName, key.fontSize, key.lineHeight)) {
                return resolution->renderedFont;
            }
            return desktop::Font::system(key.fontSize.value_or(desktop::Font::systemFontSize()));
        },
        .measureWidth = [](const desktop::Font& font, std::string_view text) { return font.width(text); },
    };
}

AppKitAutocompleteTextMeasurementCache::AppKitAutocompleteTextMeasurementCache(TextMetrics metrics)
    : metrics_(std::move(metrics)) {}

std::optional<double> AppKitAutocompleteTextMeasurementCache::width(const WidthKey& key) const {
    MutexLock guard(lock_);
    const auto found = widths_.find(key);
    if (found == widths_.end()) return std::nullopt;
    return found->second;
}

std::optional<desktop::Font> AppKitAutocompleteTextMeasurementCache::font(const StyleKey& key) const {
    MutexLock guard(lock_);
    const auto found = fonts_.find(key);
    if (found == fonts_.end()) return std::nullopt;
    return found->second;
}

desktop::Font AppKitAutocompleteTextMeasurementCache::insertIfAbsent(desktop::Font font, const StyleKey& key) {
    MutexLock guard(lock_);
    if (const auto found = fonts_.find(key); found != fonts_.end()) return found->second;
    insertLocked(font, key);
    return font;
}

void AppKitAutocompleteTextMeasurementCache::insert(double width, const WidthKey& key) {
    MutexLock guard(lock_);
    insertLocked(width, key);
}

void AppKitAutocompleteTextMeasurementCache::insert(desktop::Font font, const StyleKey& key) {
    MutexLock guard(lock_);
    insertLocked(std::move(font), key);
}

size_t AppKitAutocompleteTextMeasurementCache::widthCount() const {
    MutexLock guard(lock_);
    return widths_.size();
}

size_t AppKitAutocompleteTextMeasurementCache::fontCount() const {
    MutexLock guard(lock_);
    return fonts_.size();
}

void AppKitAutocompleteTextMeasurementCache::insertLocked(double width, const WidthKey& key) {
    const auto [entry, inserted] = widths_.insert_or_assign(key, width);
    if (inserted) widthOrder_.push_back(key);
    trimWidths();
}

void AppKitAutocompleteTextMeasurementCache::insertLocked(desktop::Font font, const StyleKey& key) {
    const auto [entry, inserted] = fonts_.insert_or_assign(key, std::move(font));
    if (inserted) fontOrder_.push_back(key);
    trimFonts();
}

void AppKitAutocompleteTextMeasurementCache::trimWidths() {
    while (widthOrder_.size() > widthLimit) {
        widths_.erase(widthOrder_.front());
        widthOrder_.pop_front();
    }
}

void AppKitAutocompleteTextMeasurementCache::trimFonts() {
    while (fontOrder_.size() > fontLimit) {
        fonts_.erase(fontOrder_.front());
        fontOrder_.pop_front();
    }
}

}  // namespace corvaline
