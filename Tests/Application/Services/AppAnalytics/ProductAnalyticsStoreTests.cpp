#include "Application/Services/AppAnalytics/ProductAnalyticsStore.h"

#include "Backend/BackendConfiguration.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Counters = ProductAnalyticsCounters;
using Day = ProductAnalyticsDayState;
using nlohmann::json;

const Date may10 = Date{.secondsSince1970 = 1715299200 + 12 * 3600};  // 2024-05-10T12:00:00Z

class ProductAnalyticsStoreTest : public ::testing::Test {
protected:
    ProductAnalyticsStore& store() {
        if (!store_) store_ = std::make_unique<ProductAnalyticsStore>(temporary.defaults(), BackendConfiguration::apiBaseURL(), "release");
        return *store_;
    }
    std::string storedBytes() const {
        auto data = temporary.defaults()->data("Corvaline.productAnalytics.state.v1.release");
        return data ? std::string(data->begin(), data->end()) : std::string("<none>");
    }
    // Stores the state as another writer would lay it out, so a rewrite by the store shows.
    void storeForeign(const std::vector<Day>& days) {
        json list = json::array();
        for (const Day& day : days) {
            list.push_back({{"acknowledgedRevision", day.acknowledgedRevision}, {"revision", day.revision}, {"counters", {{"suggestionsAccepted", day.counters.suggestionsAccepted}, {"suggestionsShown", day.counters.suggestionsShown}, {"activeSignal", day.counters.activeSignal}}}, {"day", day.day}});
        }
        std::string text = json{{"days", list}}.dump(4);
        temporary.defaults()->setData("Corvaline.productAnalytics.state.v1.release", PreferenceData(text.begin(), text.end()));
    }
    std::vector<Day> days() { return store().loadState().value_or(ProductAnalyticsState::empty()).days; }

    TestExecutor executor;
    TemporaryUserDefaults temporary;
    std::unique_ptr<ProductAnalyticsStore> store_;
};

TEST_F(ProductAnalyticsStoreTest, keysFollowTheNamespaceAndTheBackendAndAnEmptyStateIsStoredAtOnce) {
    EXPECT_EQ(store().analyticsEnabledStorageKey(), "Corvaline.productAnalytics.enabled.release");
    EXPECT_EQ(store().stateKey(), "Corvaline.productAnalytics.state.v1.release");
    EXPECT_EQ(json::parse(storedBytes()), json::parse(R"({"days": []})"));

    struct Case {
        const char* buildNamespace;
        const char* enabledKey;
    };
    for (const Case& c : std::vector<Case>{{"Release", "Corvaline.productAnalytics.enabled.release"},
                                           {"Dev Build-2_x!", "Corvaline.productAnalytics.enabled.devbuild-2_x"},
                                           {"", "Corvaline.productAnalytics.enabled.release"},
                                           {"../..", "Corvaline.productAnalytics.enabled.release"}}) {
        ProductAnalyticsStore named(temporary.defaults(), BackendConfiguration::apiBaseURL(), c.buildNamespace);
        EXPECT_EQ(named.analyticsEnabledStorageKey(), c.enabledKey) << c.buildNamespace;
    }
    const std::string staging = "https://staging.example.com/api";
    ProductAnalyticsStore other(temporary.defaults(), staging, "release");
    EXPECT_EQ(other.stateKey(), BackendConfiguration::scopedLocalStorageKey("Corvaline.productAnalytics.state.v1.release", staging));
    EXPECT_NE(other.stateKey(), store().stateKey());

    // The setting: missing or of another type reads as on.
    EXPECT_TRUE(store().analyticsEnabled());
    temporary.defaults()->setText("Corvaline.productAnalytics.enabled.release", "false");
    EXPECT_TRUE(store().analyticsEnabled());
    EXPECT_TRUE(ProductAnalyticsStore::resolvedAnalyticsEnabled(*temporary.defaults()));
    temporary.defaults()->setFlag("Corvaline.productAnalytics.enabled.release", false);
    EXPECT_FALSE(store().analyticsEnabled());
    EXPECT_FALSE(ProductAnalyticsStore::resolvedAnalyticsEnabled(*temporary.defaults()));
}

TEST_F(ProductAnalyticsStoreTest, anUnreadableStateIsReplacedByAnEmptyOne) {
    temporary.defaults()->setData("Corvaline.productAnalytics.state.v1.release", PreferenceData{'{', 'x'});
    EXPECT_EQ(store().loadState(), ProductAnalyticsState::empty());
    storeForeign({{.day = "2024-05-10", .counters = {1, 0, 0}, .revision = 1, .acknowledgedRevision = 0}});
    std::string text = R"({"days": [{"day": "2024-05-10", "counters": {"activeSignal": 1, "suggestionsShown": 0}, "revision": 1, "acknowledgedRevision": 0}]})";
    temporary.defaults()->setData(store().stateKey(), PreferenceData(text.begin(), text.end()));
    EXPECT_EQ(store().loadState(), std::nullopt) << "a counter missing";
}

TEST_F(ProductAnalyticsStoreTest, mergingAddsStagedCountersAndRaisesTheRevisionOnlyOnAChange) {
    // A new day takes the staged counters as they are; its payload brings them into range.
    EXPECT_TRUE(store().merge({{"2024-05-10", Counters{.activeSignal = 1, .suggestionsShown = 3, .suggestionsAccepted = 5}}}, may10));
    EXPECT_EQ(days(), (std::vector<Day>{{"2024-05-10", {1, 3, 5}, 1, 0}}));
    EXPECT_EQ(store().pendingPayloads(may10),
              (std::vector<ProductAnalyticsPayload>{{.schema = 1, .revision = 1, .day = "2024-05-10", .activeSignal = 1, .suggestionsShown = 3, .suggestionsAccepted = 3}}));

    // The same staged counters twice: two changes, two revisions; accepted never passes shown.
    const std::map<std::string, Counters> staged = {{"2024-05-10", {.activeSignal = 1, .suggestionsShown = 2, .suggestionsAccepted = 1}}};
    EXPECT_TRUE(store().merge(staged, may10));
    EXPECT_TRUE(store().merge(staged, may10));
    EXPECT_EQ(days(), (std::vector<Day>{{"2024-05-10", {1, 7, 6}, 3, 0}}));

    // A signal already stored, all-zero counters, negative counts, a bad or old day: nothing is written.
    std::string before = storedBytes();
    EXPECT_FALSE(store().merge({{"2024-05-10", {.activeSignal = 1, .suggestionsShown = 0, .suggestionsAccepted = 0}},
                                {"2024-05-09", {0, 0, 0}},
                                {"2024-5-9", {1, 1, 0}},
                                {"2024-05-02", {1, 1, 0}},
                                {"2024-05-11", {1, 1, 0}}},
                               may10));
    EXPECT_FALSE(store().merge({{"2024-05-10", {.activeSignal = 0, .suggestionsShown = -4, .suggestionsAccepted = -1}}}, may10));
    EXPECT_FALSE(store().merge({}, may10));
    EXPECT_EQ(storedBytes(), before);

    // Another day joins in order.
    EXPECT_TRUE(store().merge({{"2024-05-08", {1, 0, 0}}}, may10));
    EXPECT_EQ(days().front().day, "2024-05-08");
}

TEST_F(ProductAnalyticsStoreTest, theWindowKeepsTodayAndTheSevenDaysBefore) {
    std::vector<Day> stored;
    for (const char* day : {"2024-05-11", "2024-05-02", "2024-5-9", "2024-05-10", "2024-05-03", "2024-05-06", "2024-02-30"}) {
        stored.push_back({.day = day, .counters = {1, 1, 1}, .revision = 1, .acknowledgedRevision = 0});
    }
    storeForeign(stored);
    std::vector<std::string> pending;
    for (const auto& payload : store().pendingPayloads(may10)) pending.push_back(payload.day);
    EXPECT_EQ(pending, (std::vector<std::string>{"2024-05-03", "2024-05-06", "2024-05-10"}));
    EXPECT_EQ(days().size(), 3u) << "the window is stored";

    struct Number {
        const char* day;
        std::optional<int64_t> number;
    };
    for (const Number& c : std::vector<Number>{{"2024-05-10", 19853}, {"1970-01-01", 0}, {"1969-12-31", -1}, {"2024-5-9", std::nullopt}, {"2024-05-9x", std::nullopt}, {"2024-02-30", std::nullopt}, {" 2024-05-10", std::nullopt}, {"2024/05/10", std::nullopt}, {"", std::nullopt}}) {
        EXPECT_EQ(ProductAnalyticsStore::utcDayNumber(c.day), c.number) << c.day;
    }
    EXPECT_EQ(ProductAnalyticsStore::utcDayString(Date{.secondsSince1970 = 1715385599}), "2024-05-10");
    EXPECT_EQ(ProductAnalyticsStore::utcDayString(Date{.secondsSince1970 = 1715385600}), "2024-05-11");
}

TEST_F(ProductAnalyticsStoreTest, acknowledgementsNeverLowerNorPassTheStoredRevision) {
    storeForeign({{.day = "2024-05-10", .counters = {1, 4, 2}, .revision = 6, .acknowledgedRevision = 0}});
    auto payload = [](int64_t revision) {
        return ProductAnalyticsPayload{.schema = 1, .revision = revision, .day = "2024-05-10", .activeSignal = 1, .suggestionsShown = 4, .suggestionsAccepted = 2};
    };
    store().markSendSucceeded(payload(4), may10);
    EXPECT_EQ(days().front().acknowledgedRevision, 4);
    EXPECT_TRUE(store().containsPendingPayload(payload(6), may10));
    EXPECT_FALSE(store().containsPendingPayload(payload(7), may10));
    EXPECT_EQ(store().pendingPayloads(may10).size(), 1u);

    store().markSendSucceeded(payload(9), may10);
    EXPECT_EQ(days().front().acknowledgedRevision, 6);
    EXPECT_TRUE(store().pendingPayloads(may10).empty());
    EXPECT_FALSE(store().containsPendingPayload(payload(6), may10));

    store().markSendSucceeded(payload(2), may10);
    EXPECT_EQ(days().front().acknowledgedRevision, 6);

    // A change after the acknowledgement makes the day pending again, whole, at a higher revision.
    store().merge({{"2024-05-10", {1, 1, 0}}}, may10);
    EXPECT_EQ(store().pendingPayloads(may10), (std::vector<ProductAnalyticsPayload>{{1, 7, "2024-05-10", 1, 5, 2}}));

    std::string before = storedBytes();
    ProductAnalyticsPayload unknown = payload(3);
    unknown.day = "2024-05-09";
    store().markSendSucceeded(unknown, may10);
    EXPECT_EQ(storedBytes(), before) << "an unknown day stores nothing";
}

TEST_F(ProductAnalyticsStoreTest, aDayStoredTwiceIsOneDayAtItsHighestRevision) {
    storeForeign({{.day = "2024-05-09", .counters = {1, 2, 1}, .revision = 2, .acknowledgedRevision = 0},
                  {.day = "2024-05-10", .counters = {1, 1, 0}, .revision = 1, .acknowledgedRevision = 0},
                  {.day = "2024-05-09", .counters = {1, 5, 3}, .revision = 4, .acknowledgedRevision = 2},
                  {.day = "2024-05-09", .counters = {1, 9, 9}, .revision = 4, .acknowledgedRevision = 0}});
    const std::vector<ProductAnalyticsPayload> pending = store().pendingPayloads(may10);
    EXPECT_EQ(pending, (std::vector<ProductAnalyticsPayload>{{1, 4, "2024-05-09", 1, 5, 3}, {1, 1, "2024-05-10", 1, 1, 0}}));

    // Acknowledged once, the day is no longer pending, and merging adds to that one entry.
    store().markSendSucceeded(pending.front(), may10);
    EXPECT_FALSE(store().containsPendingPayload(pending.front(), may10));
    store().merge({{"2024-05-09", {1, 1, 1}}}, may10);
    EXPECT_EQ(days(), (std::vector<Day>{{"2024-05-09", {1, 6, 4}, 5, 4}, {"2024-05-10", {1, 1, 0}, 1, 0}}));
}

TEST_F(ProductAnalyticsStoreTest, theRevisionStopsAtOneBillion) {
    storeForeign({{.day = "2024-05-10", .counters = {1, 1, 0}, .revision = 1'000'000'000, .acknowledgedRevision = 0}});
    EXPECT_TRUE(store().merge({{"2024-05-10", {1, 1, 1}}}, may10));
    EXPECT_EQ(days().front().revision, 1'000'000'000);
    EXPECT_EQ(store().pendingPayloads(may10).front().revision, 1'000'000'000);
    EXPECT_EQ(json::parse(store().pendingPayloads(may10).front().encodedJSON()),
              json::parse(R"({"schema": 1, "revision": 1000000000, "day": "2024-05-10", "activeSignal": 1,
                              "suggestionsShown": 2, "suggestionsAccepted": 1})"));
}

TEST_F(ProductAnalyticsStoreTest, withAnalyticsOffNothingIsReadOrWritten) {
    storeForeign({{.day = "2024-05-02", .counters = {1, 1, 0}, .revision = 1, .acknowledgedRevision = 0},
                  {.day = "2024-05-10", .counters = {1, 1, 0}, .revision = 1, .acknowledgedRevision = 0}});
    temporary.defaults()->setFlag("Corvaline.productAnalytics.enabled.release", false);
    std::string before = storedBytes();
    EXPECT_TRUE(store().pendingPayloads(may10).empty());
    EXPECT_FALSE(store().merge({{"2024-05-10", {1, 5, 5}}}, may10));
    EXPECT_FALSE(store().containsPendingPayload({1, 1, "2024-05-10", 1, 1, 0}, may10));
    EXPECT_EQ(storedBytes(), before);
}

}  // namespace
}  // namespace corvaline
