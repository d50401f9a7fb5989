// The productivity statistics record in the user defaults, version 2 and the version 1 it
// replaces. A decoded record encodes and decodes again to the same record; every step from
// stored data to the numbers the menu shows stays within its ranges, whatever the counts.

#include <cstddef>
#include <cstdint>

#include "Application/Services/Productivity/ProductivityStatsStore.h"
#include "Fuzz/FuzzSupport.h"

using namespace corvaline;
using Store = ProductivityStatsStore;

namespace {

const Calendar& calendar() {
    static const Calendar calendar = *Calendar::gregorian(
        {.localeIdentifier = "en_US", .timeZoneIdentifier = "America/New_York", .firstWeekday = 2, .minimumDaysInFirstWeek = 4});
    return calendar;
}

void checkSnapshot(const Store::Payload& payload, Date now) {
    const auto buckets = Store::normalizedBuckets(payload.dailyBuckets, now, calendar());
    for (size_t i = 0; i < buckets.size(); ++i) {
        CORVALINE_FUZZ_CHECK(buckets[i].acceptedCount >= 0);
        CORVALINE_FUZZ_CHECK(buckets[i].acceptedWordCount >= 0);
        CORVALINE_FUZZ_CHECK(buckets[i].timeSavingAcceptedCount >= 0);
        CORVALINE_FUZZ_CHECK(buckets[i].timeSavingAcceptedCount <= buckets[i].acceptedCount);
        if (i > 0) CORVALINE_FUZZ_CHECK(buckets[i - 1].dayStart.secondsSince1970 < buckets[i].dayStart.secondsSince1970);
    }
    const ProductivityStatsSnapshot snapshot = Store::snapshotFor(payload, now, calendar());
    CORVALINE_FUZZ_CHECK(snapshot.acceptedToday >= 0 && snapshot.acceptedToday <= snapshot.acceptedThisWeek);
    CORVALINE_FUZZ_CHECK(snapshot.savedSecondsToday >= 0 && snapshot.savedSecondsToday <= snapshot.savedSecondsThisWeek);
    CORVALINE_FUZZ_CHECK(snapshot.acceptedAllTime >= 0 && snapshot.savedSecondsAllTime >= 0);
    (void)Store::formattedCount(snapshot.acceptedAllTime);
    (void)Store::formattedDuration(snapshot.savedSecondsAllTime);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view json = fuzz::text(data, size);
    // 2024-05-10 15:00 UTC, a Friday.
    const Date now{.secondsSince1970 = 1715353200};

    if (auto payload = Store::decodedPayload(json)) {
        if (auto encoded = Store::encoded(*payload)) {
            auto again = Store::decodedPayload(*encoded);
            CORVALINE_FUZZ_CHECK(again && *again == *payload);
        }
        checkSnapshot(*payload, now);
    }
    if (auto legacy = Store::decodedLegacyPayload(json)) {
        const Store::Payload migrated = Store::migratedPayload(*legacy, now, calendar());
        CORVALINE_FUZZ_CHECK(migrated.schemaVersion == 2);
        checkSnapshot(migrated, now);
    }
    return 0;
}
