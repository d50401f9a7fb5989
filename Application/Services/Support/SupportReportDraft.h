#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Diagnostics/ProductAutocompleteHealthSummary.h"

namespace corvaline {

// A prepared issue report handed from one window to another: the supported-apps page fills
// one for an app, AppState carries it, and the report form turns it into its prefilled text.
struct SupportReportDraft {
    std::string appName;
    std::string bundleId;
    std::string macOSVersion;
    std::string corvalineVersion;
    std::optional<std::string> axHealthSummary;
    // Why suggestions were held back, with counts; a map, so insertion order never matters.
    std::optional<std::map<std::string, int64_t>> suppressionReasons;
    std::optional<int64_t> keystrokeCount;
    std::optional<int64_t> inferenceRequestCount;
    std::optional<int64_t> suggestionsShown;
    std::optional<ProductAutocompleteHealthSummary> autocompleteHealthSummary;

    bool operator==(const SupportReportDraft&) const = default;
};

}  // namespace corvaline
