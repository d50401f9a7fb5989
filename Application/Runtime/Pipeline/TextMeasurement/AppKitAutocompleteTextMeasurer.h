#pragma once

// The width a text takes in the host field's font, for fitting suggestions into the room left
// after the caret. Fonts come from the ghost-text overlay's resolver; resolved fonts and
// measured widths are cached (bounded). Copies share one cache. Safe on any thread.

#include "Application/Runtime/Pipeline/TextMeasurement/AppKitAutocompleteTextMeasurementCache.h"
#include "AutoComplete/Session/AutocompleteTextMeasuring.h"

#include <memory>

namespace corvaline {

class AppKitAutocompleteTextMeasurer final : public AutocompleteTextMeasuring {
public:
    // A new, empty cache.
    AppKitAutocompleteTextMeasurer();
    explicit AppKitAutocompleteTextMeasurer(std::shared_ptr<AppKitAutocompleteTextMeasurementCache> cache);

    const std::shared_ptr<AppKitAutocompleteTextMeasurementCache>& cache() const { return cache_; }

    double width(std::string_view text, const AutocompleteTextStyle& style) override;

    static AppKitAutocompleteTextMeasurementStyleKey styleKey(const AutocompleteTextStyle& style);

private:
    std::optional<desktop::Font> resolvedFont(const AppKitAutocompleteTextMeasurementStyleKey& key) const;

    std::shared_ptr<AppKitAutocompleteTextMeasurementCache> cache_;
};

}  // namespace corvaline
