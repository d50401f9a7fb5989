#pragma once

// How many suggestions the user accepted, and roughly how much typing that saved, today,
// this week and in total.
//
//     auto store = std::make_shared<ProductivityStatsStore>(UserDefaults::standard(),
//                                                           ProductivityStatsStore::defaultCalendar());
//     store->recordAcceptedSuggestion("Thanks, see you tomorrow", Clock::now());
//     ProductivityStatsStore::formattedDuration(store->snapshot().value().savedSecondsToday);  // "<1m"
//
// One record of daily buckets lives in the user defaults as JSON data; the store keeps no copy
// of it between calls. Dates in the record are seconds since 2001-01-01 00:00:00 UTC.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Calendar.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Observable.h"
#include "Platform/Preferences/UserDefaults.h"

namespace corvaline {

struct ProductivityStatsSnapshot {
    int64_t acceptedToday = 0;
    int64_t acceptedThisWeek = 0;
    int64_t acceptedAllTime = 0;
    int64_t savedSecondsToday = 0;
    int64_t savedSecondsThisWeek = 0;
    int64_t savedSecondsAllTime = 0;

    static ProductivityStatsSnapshot empty();
    bool operator==(const ProductivityStatsSnapshot&) const = default;
};

class ProductivityStatsStore final {
public:
    static constexpr std::string_view payloadKey = "Corvaline.productivityStats.payload.v2";
    static constexpr std::string_view legacyPayloadKey = "Corvaline.productivityStats.payload.v1";

    // Version 2 of the record.
    struct DayBucket {
        Date dayStart;
        int64_t acceptedCount = 0;
        double acceptedWordCount = 0;
        int64_t timeSavingAcceptedCount = 0;
        bool operator==(const DayBucket&) const = default;
    };
    struct Payload {
        int64_t schemaVersion = 2;
        std::vector<DayBucket> dailyBuckets;
        int64_t allTimeAcceptedCount = 0;
        double allTimeAcceptedWordCount = 0;
        int64_t allTimeTimeSavingAcceptedCount = 0;
        bool operator==(const Payload&) const = default;
    };
    // Version 1, read only.
    struct LegacyDayBucket {
        Date dayStart;
        int64_t acceptedCount = 0;
        int64_t savedSeconds = 0;
        bool operator==(const LegacyDayBucket&) const = default;
    };
    struct LegacyPayload {
        int64_t schemaVersion = 1;
        std::vector<LegacyDayBucket> dailyBuckets;
        int64_t allTimeAcceptedCount = 0;
        int64_t allTimeSavedSeconds = 0;
        bool operator==(const LegacyPayload&) const = default;
    };

    // The process's store over the standard defaults and defaultCalendar(), made on first use.
    static const std::shared_ptr<ProductivityStatsStore>& shared();
    // Gregorian, the current locale and time zone, weeks from Monday, at least 4 days in the first week.
    static Calendar defaultCalendar();

    // Reads the record and computes the snapshot for the current moment; writes nothing.
    ProductivityStatsStore(std::shared_ptr<UserDefaults> defaults, Calendar calendar);
    ProductivityStatsStore(const ProductivityStatsStore&) = delete;
    ProductivityStatsStore& operator=(const ProductivityStatsStore&) = delete;

    const Observable<ProductivityStatsSnapshot>& snapshot() const { return snapshot_; }

    // Adds one accepted suggestion at `at`, saves the record and publishes the new snapshot.
    void recordAcceptedSuggestion(std::string_view acceptedText, Date at);
    // Re-reads the record and publishes the snapshot for `now` if it changed; writes nothing.
    void refresh(Date now);

    // 999, 1.2k, 12k.
    static std::string formattedCount(int64_t count);
    // 0m, <1m, 59m, 1.5h, 10h.
    static std::string formattedDuration(int64_t seconds);

    // The steps of the record, each a pure function of its arguments.
    static Payload loadPayload(const UserDefaults& defaults, const Calendar& calendar, Date now);
    static Payload migratedPayload(const LegacyPayload& legacy, Date now, const Calendar& calendar);
    // Merged by start of day, negative or not-a-number counts as 0, time-saving counts cut to the
    // accepted count, days before the retention cutoff dropped, oldest first.
    static std::vector<DayBucket> normalizedBuckets(const std::vector<DayBucket>& buckets, Date now,
                                                    const Calendar& calendar);
    static ProductivityStatsSnapshot snapshotFor(const Payload& payload, Date now, const Calendar& calendar);
    static std::optional<Payload> decodedPayload(std::string_view json);
    static std::optional<LegacyPayload> decodedLegacyPayload(std::string_view json);
    // Absent when a real number in it is not finite (JSON has no such numbers).
    static std::optional<std::string> encoded(const Payload& payload);

private:
    void publishSnapshotIfNeeded(const Payload& payload, Date now);

    std::shared_ptr<UserDefaults> defaults_;
    Calendar calendar_;
    Observable<ProductivityStatsSnapshot> snapshot_;
};

}  // namespace corvaline
