#pragma once

// The measurer's bounded caches of resolved fonts and measured widths, shared by every copy of
// one measurer. Eviction is by first insertion: a hit does not move a key. Thread-safe.

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Desktop/Font.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvaline {

struct AppKitAutocompleteTextMeasurementStyleKey {
    std::optional<std::string> fontName{};
    std::optional<double> fontSize{};    // finite and positive, else absent
    std::optional<double> lineHeight{};  // finite and positive, else absent
    bool operator==(const AppKitAutocompleteTextMeasurementStyleKey&) const = default;
};

struct AppKitAutocompleteTextMeasurementWidthKey {
    std::string text;
    AppKitAutocompleteTextMeasurementStyleKey style;
    bool operator==(const AppKitAutocompleteTextMeasurementWidthKey&) const = default;
};

struct AppKitAutocompleteTextMeasurementKeyHash {
    size_t operator()(const AppKitAutocompleteTextMeasurementStyleKey& key) const;
    size_t operator()(const AppKitAutocompleteTextMeasurementWidthKey& key) const;
};

class AppKitAutocompleteTextMeasurementCache final {
public:
    using StyleKey = AppKitAutocompleteTextMeasurementStyleKey;
    using WidthKey = AppKitAutocompleteTextMeasurementWidthKey;

    // How fonts are resolved and texts measured; the desktop's fonts unless a test wraps them.
    struct TextMetrics {
        // Absent only when not even the system font can be made (no GUI object).
        std::function<std::optional<desktop::Font>(const StyleKey&)> resolveFont;
        std::function<double(const desktop::Font&, std::string_view)> measureWidth;
    };
    static TextMetrics desktopTextMetrics();

    explicit AppKitAutocompleteTextMeasurementCache(TextMetrics metrics = desktopTextMetrics());

    const size_t widthLimit = 256;
    const size_t fontLimit = 32;

    const TextMetrics& metrics() const { return metrics_; }

    std::optional<double> width(const WidthKey& key) const;
    std::optional<desktop::Font> font(const StyleKey& key) const;
    // Stores the font unless another caller stored one for the key first; answers the stored one.
    desktop::Font insertIfAbsent(desktop::Font font, const StyleKey& key);
    void insert(double width, const WidthKey& key);
    void insert(desktop::Font font, const StyleKey& key);

    size_t widthCount() const;
    size_t fontCount() const;

private:
    void insertLocked(double width, const WidthKey& key) REQUIRES(lock_);
    void insertLocked(desktop::Font font, const StyleKey& key) REQUIRES(lock_);
    void trimWidths() REQUIRES(lock_);
    void trimFonts() REQUIRES(lock_);

    const TextMetrics metrics_;
    mutable Mutex lock_;
    std::unordered_map<WidthKey, double, AppKitAutocompleteTextMeasurementKeyHash> widths_ GUARDED_BY(lock_);
    std::deque<WidthKey> widthOrder_ GUARDED_BY(lock_);
    std::unordered_map<StyleKey, desktop::Font, AppKitAutocompleteTextMeasurementKeyHash> fonts_ GUARDED_BY(lock_);
    std::deque<StyleKey> fontOrder_ GUARDED_BY(lock_);
};

}  // namespace corvaline
