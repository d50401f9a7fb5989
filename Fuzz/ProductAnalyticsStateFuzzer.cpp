// The analytics state as the user defaults hold it. Whatever is stored, the payloads that go
// to the backend keep their ranges (revision 1 through 1,000,000,000, an active signal of 0 or
// 1, no more accepted suggestions than shown) and lie in the seven-day window; a state that
// loads saves and loads again unchanged.

#include <cstddef>
#include <cstdint>
#include <set>

#include "Application/Services/AppAnalytics/ProductAnalyticsStore.h"
#include "Fuzz/FuzzSupport.h"

using namespace corvaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchDirectory scratch;
    scratch.reset();
    auto defaults = UserDefaults::open("analytics", scratch.path());
    // 2024-05-10 15:00 UTC.
    const Date now{.secondsSince1970 = 1715353200};

    ProductAnalyticsStore store(defaults, "http://127.0.0.1:8080", "release");
    defaults->setData(store.stateKey(), PreferenceData(data, data + size));

    if (auto state = store.loadState()) {
        store.save(*state);
        CORVALINE_FUZZ_CHECK(store.loadState() == state);
    }
    store.merge({{ProductAnalyticsStore::utcDayString(now), {.activeSignal = 1, .suggestionsShown = 2, .suggestionsAccepted = 1}}},
                now);
    std::set<std::string> days;
    for (const ProductAnalyticsPayload& payload : store.pendingPayloads(now)) {
        CORVALINE_FUZZ_CHECK(payload.schema == 1);
        CORVALINE_FUZZ_CHECK(payload.revision >= 1 && payload.revision <= ProductAnalyticsStore::maximumRevision);
        CORVALINE_FUZZ_CHECK(payload.activeSignal == 0 || payload.activeSignal == 1);
        CORVALINE_FUZZ_CHECK(payload.suggestionsShown >= 0);
        CORVALINE_FUZZ_CHECK(payload.suggestionsAccepted >= 0 && payload.suggestionsAccepted <= payload.suggestionsShown);
        const auto day = ProductAnalyticsStore::utcDayNumber(payload.day);
        CORVALINE_FUZZ_CHECK(day && *day <= 19853 && *day >= 19853 - 7);
        CORVALINE_FUZZ_CHECK(days.insert(payload.day).second);
        (void)payload.encodedJSON();
        store.markSendSucceeded(payload, now);
        CORVALINE_FUZZ_CHECK(!store.containsPendingPayload(payload, now));
    }
    return 0;
}
