#pragma once

// The per-day analytics counters as stored, and the record uploaded for one day.
// Content-free: three numbers a day, never any text, app or field.

#include <cstdint>
#include <string>
#include <vector>

namespace corvaline {

struct ProductAnalyticsCounters {
    int64_t activeSignal = 0;  // 1 when the user wrote in a supported app or was shown a suggestion
    int64_t suggestionsShown = 0;
    int64_t suggestionsAccepted = 0;

    bool isZero() const { return activeSignal == 0 && suggestionsShown == 0 && suggestionsAccepted == 0; }
    bool operator==(const ProductAnalyticsCounters&) const = default;
};

// One UTC day: "yyyy-MM-dd", its totals, the revision of those totals (from 1, raised on every
// change, at most 1,000,000,000) and the highest revision the backend accepted (from 0).
struct ProductAnalyticsDayState {
    std::string day;
    ProductAnalyticsCounters counters;
    int64_t revision = 1;
    int64_t acknowledgedRevision = 0;

    bool operator==(const ProductAnalyticsDayState&) const = default;
};

// Days sorted by their text, which is chronological for the day format.
struct ProductAnalyticsState {
    std::vector<ProductAnalyticsDayState> days;

    static ProductAnalyticsState empty();
    bool operator==(const ProductAnalyticsState&) const = default;
};

// The body uploaded for one day.
struct ProductAnalyticsPayload {
    int64_t schema = 1;
    int64_t revision = 1;  // 1 through 1,000,000,000
    std::string day;
    int64_t activeSignal = 0;         // 0 or 1
    int64_t suggestionsShown = 0;     // 0 or more
    int64_t suggestionsAccepted = 0;  // 0 through the shown count

    // The payload of a stored day, its values brought into their ranges.
    static ProductAnalyticsPayload from(const ProductAnalyticsDayState& day);
    // {"schema", "revision", "day", "activeSignal", "suggestionsShown", "suggestionsAccepted"}.
    std::string encodedJSON() const;
    bool operator==(const ProductAnalyticsPayload&) const = default;
};

}  // namespace corvaline
