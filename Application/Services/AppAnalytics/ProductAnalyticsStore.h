#pragma once

// The user's analytics setting and the per-day counters, in the user defaults.
//
//     ProductAnalyticsStore store(UserDefaults::standard(), BackendConfiguration::apiBaseURL(), "release");
//     store.merge({{"2024-05-10", {.activeSignal = 1, .suggestionsShown = 2}}}, Clock::now());
//     for (const ProductAnalyticsPayload& payload : store.pendingPayloads(Clock::now())) upload(payload);
//
// Days are UTC days, "yyyy-MM-dd"; only today and the seven days before it are kept. A day is
// pending while its revision is above what the backend acknowledged, so a day changed after an
// upload is sent again whole, with a higher revision. With analytics off nothing is read or
// written by merge and pendingPayloads. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Services/AppAnalytics/ProductAnalyticsState.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Preferences/UserDefaults.h"

namespace corvaline {

class ProductAnalyticsStore final {
public:
    static constexpr int64_t maximumRevision = 1'000'000'000;
    // The enabled key of the "release" namespace, which the application uses.
    static constexpr std::string_view releaseAnalyticsEnabledStorageKey = "Corvaline.productAnalytics.enabled.release";

    // Derives the keys; stores an empty state at once when none is readable.
    ProductAnalyticsStore(std::shared_ptr<UserDefaults> defaults, std::string_view apiBaseURL,
                          std::string_view buildNamespace);
    ProductAnalyticsStore(const ProductAnalyticsStore&) = delete;
    ProductAnalyticsStore& operator=(const ProductAnalyticsStore&) = delete;

    const std::string& analyticsEnabledStorageKey() const { return analyticsEnabledStorageKey_; }
    const std::string& stateKey() const { return stateKey_; }

    // Read anew each time; a missing value or one that is not a flag reads as on.
    bool analyticsEnabled() const;
    static bool resolvedAnalyticsEnabled(const UserDefaults& defaults);
    // Stores the user's setting under the enabled key.
    void setAnalyticsEnabled(bool enabled);

    std::optional<ProductAnalyticsState> loadState() const;
    void save(const ProductAnalyticsState& state);

    // Adds staged counters keyed by day; true when the stored state changed.
    bool merge(const std::map<std::string, ProductAnalyticsCounters>& staged, Date now);
    // The days still to upload, oldest first; applies the window and stores the result.
    std::vector<ProductAnalyticsPayload> pendingPayloads(Date now);
    // Records that the backend accepted the payload.
    void markSendSucceeded(const ProductAnalyticsPayload& payload, Date now);
    // Whether the payload's day is still pending at a revision at least as high as the payload's.
    bool containsPendingPayload(const ProductAnalyticsPayload& payload, Date now) const;

    // "yyyy-MM-dd" in GMT, Gregorian, "en_US_POSIX".
    static std::string utcDayString(Date date);
    // Whole days since 1970-01-01 for a strict "yyyy-MM-dd" text; none for any other text.
    static std::optional<int64_t> utcDayNumber(std::string_view day);

private:
    // Keeps the days that parse and lie between today and seven days before, sorted by day.
    static void applyWindow(ProductAnalyticsState& state, Date now);
    ProductAnalyticsState loadStateOrEmpty() const { return loadState().value_or(ProductAnalyticsState::empty()); }

    std::shared_ptr<UserDefaults> defaults_;
    std::string analyticsEnabledStorageKey_;
    std::string stateKey_;
};

}  // namespace corvaline
