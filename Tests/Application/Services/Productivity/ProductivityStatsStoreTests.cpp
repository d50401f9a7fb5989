#include "Application/Services/Productivity/ProductivityStatsConfiguration.h"
#include "Application/Services/Productivity/ProductivityStatsStore.h"

#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Store = ProductivityStatsStore;
using Bucket = ProductivityStatsStore::DayBucket;
using Snapshot = ProductivityStatsSnapshot;
using nlohmann::json;

constexpr double hour = 3600;
constexpr double day = 86400;
constexpr double referenceDate = 978307200;  // 2001-01-01T00:00:00Z

Date at(double secondsSince1970) { return Date{.secondsSince1970 = secondsSince1970}; }

// New York; summer time begins on Sunday 2024-03-10 at 02:00. The week runs Monday 03-04 to Monday 03-11.
const Date weekStart = at(1709528400);  // Mon 2024-03-04 00:00 EST
const Date wednesday = at(1709701200);  // Wed 2024-03-06 00:00 EST
const Date wednesdayAfternoon = wednesday.addingTimeInterval(15 * hour);
const Date thursdayMorning = wednesday.addingTimeInterval(day + 9 * hour);
const Date sundayNoon = at(1710086400);  // Sun 2024-03-10 12:00 EDT
const Date sundayLate = at(1710127800);  // Sun 2024-03-10 23:30 EDT
const Date nextMonday = at(1710129600);  // Mon 2024-03-11 00:00 EDT
const Date nextMondayLate = nextMonday.addingTimeInterval(30 * 60);

Calendar newYork() {
    return *Calendar::gregorian({.localeIdentifier = "en_US", .timeZoneIdentifier = "America/New_York", .firstWeekday = 2, .minimumDaysInFirstWeek = 4});
}

void store(UserDefaults& defaults, std::string_view key, const std::string& text) {
    defaults.setData(key, PreferenceData(text.begin(), text.end()));
}

std::optional<json> stored(const UserDefaults& defaults, std::string_view key) {
    auto data = defaults.data(key);
    if (!data) return std::nullopt;
    return json::parse(std::string(data->begin(), data->end()));
}

double since2001(Date date) { return date.secondsSince1970 - referenceDate; }

std::string legacyRecord() {
    return json{{"schemaVersion", 1},
                {"dailyBuckets", {{{"dayStart", since2001(wednesday)}, {"acceptedCount", 10}, {"savedSeconds", 99}}}},
                {"allTimeAcceptedCount", 25},
                {"allTimeSavedSeconds", 300}}
        .dump();
}

TEST(ProductivityStatsStore, migratesVersionOneThenCountsAcceptancesAcrossMidnightAndIntoANewWeek) {
    TestExecutor executor;
    executor.setDate(wednesdayAfternoon);
    TemporaryUserDefaults temporary;
    UserDefaults& defaults = *temporary.defaults();
    store(defaults, Store::legacyPayloadKey, legacyRecord());

    Store::Payload loaded = Store::loadPayload(defaults, newYork(), wednesdayAfternoon);
    EXPECT_EQ(loaded, (Store::Payload{.schemaVersion = 2,
                                      .dailyBuckets = {{wednesday, 10, 10.0, 10}},
                                      .allTimeAcceptedCount = 25,
                                      .allTimeAcceptedWordCount = 25.0,
                                      .allTimeTimeSavingAcceptedCount = 25}));

    auto stats = std::make_shared<Store>(temporary.defaults(), newYork());
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{10, 10, 25, 20, 20, 50}));
    EXPECT_FALSE(defaults.data(Store::payloadKey).has_value()) << "loading writes nothing";
    EXPECT_TRUE(defaults.data(Store::legacyPayloadKey).has_value());

    std::vector<Snapshot> published;
    SubscriptionToken token = stats->snapshot().subscribe([&](const Snapshot& s) { published.push_back(s); });

    EXPECT_EQ(ProductivityStatsConfiguration::estimatedTimeSavedSeconds("Thanks, see you tomorrow"), 8);
    stats->recordAcceptedSuggestion("Thanks, see you tomorrow", wednesdayAfternoon);
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{11, 11, 26, 28, 28, 58}));
    EXPECT_FALSE(defaults.data(Store::legacyPayloadKey).has_value()) << "the first save removes version 1";
    EXPECT_EQ(stored(defaults, Store::payloadKey),
              (json{{"schemaVersion", 2},
                    {"dailyBuckets",
                     {{{"dayStart", since2001(wednesday)}, {"acceptedCount", 11}, {"acceptedWordCount", 14.0}, {"timeSavingAcceptedCount", 11}}}},
                    {"allTimeAcceptedCount", 26},
                    {"allTimeAcceptedWordCount", 29.0},
                    {"allTimeTimeSavingAcceptedCount", 26}}));

    // Acceptances without words count, but save no time.
    stats->recordAcceptedSuggestion(" ,.!? — ", wednesdayAfternoon);
    stats->recordAcceptedSuggestion("", wednesdayAfternoon);
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{13, 13, 28, 28, 28, 58}));

    // Midnight passes: nothing changes until the views refresh.
    executor.setDate(thursdayMorning);
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{13, 13, 28, 28, 28, 58}));
    stats->refresh(thursdayMorning);
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{0, 13, 28, 0, 28, 58}));

    // Sunday, after the clocks moved forward, is still this week.
    executor.setDate(sundayLate);
    stats->refresh(sundayLate);
    stats->recordAcceptedSuggestion("Good night", sundayLate);
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{1, 14, 29, 4, 32, 62}));

    // Sunday to Monday clears the week too, never the total.
    executor.setDate(nextMondayLate);
    stats->refresh(nextMondayLate);
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{0, 0, 29, 0, 0, 62}));
    stats->refresh(nextMondayLate);

    EXPECT_EQ(published, (std::vector<Snapshot>{{10, 10, 25, 20, 20, 50},
                                                {11, 11, 26, 28, 28, 58},
                                                {12, 12, 27, 28, 28, 58},
                                                {13, 13, 28, 28, 28, 58},
                                                {0, 13, 28, 0, 28, 58},
                                                {1, 14, 29, 4, 32, 62},
                                                {0, 0, 29, 0, 0, 62}}))
        << "an unchanged snapshot is not published again";

    // A store opened later reads what was saved.
    auto reopened = std::make_shared<Store>(temporary.reopen(), newYork());
    EXPECT_EQ(reopened->snapshot().value(), (Snapshot{0, 0, 29, 0, 0, 62}));
}

TEST(ProductivityStatsStore, theWeekEndsWhereTheNextBegins) {
    TestExecutor executor;
    executor.setDate(sundayNoon);
    TemporaryUserDefaults temporary;
    auto bucket = [](Date dayStart, int count) {
        return json{{"dayStart", since2001(dayStart)}, {"acceptedCount", count}, {"acceptedWordCount", count}, {"timeSavingAcceptedCount", count}};
    };
    // A bucket dated next Monday 00:00 (the clock was changed) belongs to next week, not this one.
    store(*temporary.defaults(), Store::payloadKey,
          json{{"schemaVersion", 2},
               {"dailyBuckets", {bucket(weekStart, 1), bucket(wednesday, 2), bucket(nextMonday, 5)}},
               {"allTimeAcceptedCount", 8},
               {"allTimeAcceptedWordCount", 8},
               {"allTimeTimeSavingAcceptedCount", 8}}
              .dump());
    auto stats = std::make_shared<Store>(temporary.defaults(), newYork());
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{0, 3, 8, 0, 6, 16}));
    stats->refresh(nextMondayLate);
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{5, 5, 8, 10, 10, 16}));
}

TEST(ProductivityStatsStore, normalizationMergesDaysClampsCountsAndKeepsAYearAndFiveDays) {
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const Date day370 = at(1677733200);  // 2023-03-02 00:00 EST
    const Date day371 = day370.addingTimeInterval(-day);
    struct Case {
        const char* name;
        std::vector<Bucket> input;
        std::vector<Bucket> expected;
    };
    const std::vector<Case> cases = {
        {"two buckets on one day", {{wednesday, 2, 3.0, 1}, {wednesday.addingTimeInterval(13 * hour), 1, 2.5, 1}}, {{wednesday, 3, 5.5, 2}}},
        {"370 days old stays, 371 goes", {{day371, 1, 1, 1}, {day370, 1, 1, 1}}, {{day370, 1, 1, 1}}},
        {"negative counts", {{wednesday, -3, -2.0, -1}}, {{wednesday, 0, 0, 0}}},
        {"not-a-number words", {{wednesday, 2, notANumber, 1}}, {{wednesday, 2, 0, 1}}},
        {"time saving above accepted", {{wednesday, 2, 4, 7}}, {{wednesday, 2, 4, 2}}},
        {"a future day stays, in order", {{nextMonday, 1, 1, 1}, {wednesday, 1, 1, 1}}, {{wednesday, 1, 1, 1}, {nextMonday, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Store::normalizedBuckets(c.input, wednesdayAfternoon, newYork()), c.expected) << c.name;
    }

    // Whole records: another schema is absent, totals are clamped like the buckets.
    TestExecutor executor;
    executor.setDate(wednesdayAfternoon);
    TemporaryUserDefaults temporary;
    UserDefaults& defaults = *temporary.defaults();
    auto record = [](int schema, int accepted, double words, int timeSaving) {
        return json{{"schemaVersion", schema}, {"dailyBuckets", json::array()}, {"allTimeAcceptedCount", accepted}, {"allTimeAcceptedWordCount", words}, {"allTimeTimeSavingAcceptedCount", timeSaving}}
            .dump();
    };
    store(defaults, Store::payloadKey, record(3, 9, 9, 9));
    EXPECT_EQ(Store::loadPayload(defaults, newYork(), wednesdayAfternoon), Store::Payload{});
    store(defaults, Store::legacyPayloadKey, legacyRecord());
    EXPECT_EQ(Store::loadPayload(defaults, newYork(), wednesdayAfternoon).allTimeAcceptedCount, 25)
        << "schema 3 falls back to version 1";
    store(defaults, Store::payloadKey, record(2, 4, -1, 9));
    EXPECT_EQ(Store::loadPayload(defaults, newYork(), wednesdayAfternoon),
              (Store::Payload{.schemaVersion = 2, .dailyBuckets = {}, .allTimeAcceptedCount = 4, .allTimeAcceptedWordCount = 0, .allTimeTimeSavingAcceptedCount = 4}));
    store(defaults, Store::payloadKey, R"({"schemaVersion": 2, "dailyBuckets": [], "allTimeAcceptedCount": 1.5,
                                          "allTimeAcceptedWordCount": 1, "allTimeTimeSavingAcceptedCount": 1})");
    EXPECT_EQ(Store::loadPayload(defaults, newYork(), wednesdayAfternoon).allTimeAcceptedCount, 25)
        << "a fractional count does not decode";
    defaults.setText(Store::payloadKey, record(2, 4, 4, 4));
    EXPECT_EQ(Store::loadPayload(defaults, newYork(), wednesdayAfternoon).allTimeAcceptedCount, 25)
        << "the record is data, not text";
}

TEST(ProductivityStatsStore, aSnapshotOfARecordNotYetNormalizedCountsAsTheNormalizedRecord) {
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Store::Payload record;
    };
    auto record = [](std::vector<Bucket> buckets, int64_t accepted = 0, double words = 0, int64_t timeSaving = 0) {
        return Store::Payload{.schemaVersion = 2, .dailyBuckets = std::move(buckets), .allTimeAcceptedCount = accepted, .allTimeAcceptedWordCount = words, .allTimeTimeSavingAcceptedCount = timeSaving};
    };
    const std::vector<Case> cases = {
        // Earlier this week, not today: summed as it stands the week fell below today.
        {"a negative count earlier in the week", record({{weekStart, -13, 0, 0}})},
        {"a negative count today", record({{wednesday, -2, -5, -1}, {weekStart, 1, 1, 1}})},
        {"not-a-number words", record({{weekStart, 1, notANumber, 1}, {wednesday, 1, 3, 1}})},
        {"time saving above accepted", record({{weekStart, 0, 40, 9}, {wednesday, 1, 1, 1}})},
        {"damaged totals", record({}, -4, notANumber, 3)},
        {"time-saving total above accepted", record({}, 1, 0.2, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store::Payload normalized = c.record;
        normalized.dailyBuckets = Store::normalizedBuckets(c.record.dailyBuckets, wednesdayAfternoon, newYork());
        normalized.allTimeAcceptedCount = std::max<int64_t>(c.record.allTimeAcceptedCount, 0);
        normalized.allTimeAcceptedWordCount = c.record.allTimeAcceptedWordCount >= 0 ? c.record.allTimeAcceptedWordCount : 0;
        normalized.allTimeTimeSavingAcceptedCount =
            std::clamp<int64_t>(c.record.allTimeTimeSavingAcceptedCount, 0, normalized.allTimeAcceptedCount);
        const Snapshot snapshot = Store::snapshotFor(c.record, wednesdayAfternoon, newYork());
        EXPECT_EQ(snapshot, Store::snapshotFor(normalized, wednesdayAfternoon, newYork()));
        EXPECT_LE(snapshot.acceptedToday, snapshot.acceptedThisWeek);
        EXPECT_LE(snapshot.savedSecondsToday, snapshot.savedSecondsThisWeek);
        EXPECT_GE(snapshot.acceptedToday, 0);
        EXPECT_GE(snapshot.savedSecondsAllTime, 0);
    }
    // The figures themselves, for the first and the last record.
    EXPECT_EQ(Store::snapshotFor(cases[0].record, wednesdayAfternoon, newYork()), Snapshot{});
    EXPECT_EQ(Store::snapshotFor(cases[5].record, wednesdayAfternoon, newYork()), (Snapshot{0, 0, 1, 0, 0, 1}));
}

TEST(ProductivityStatsStore, damagedTotalsStopAtTheLargestCountInsteadOfOverflowing) {
    TestExecutor executor;
    executor.setDate(wednesdayAfternoon);
    TemporaryUserDefaults temporary;
    const int64_t largest = std::numeric_limits<int64_t>::max();
    store(*temporary.defaults(), Store::payloadKey,
          json{{"schemaVersion", 2},
               {"dailyBuckets", {{{"dayStart", since2001(wednesday)}, {"acceptedCount", largest}, {"acceptedWordCount", 1e300}, {"timeSavingAcceptedCount", largest}}}},
               {"allTimeAcceptedCount", largest},
               {"allTimeAcceptedWordCount", 1e300},
               {"allTimeTimeSavingAcceptedCount", largest}}
              .dump());
    auto stats = std::make_shared<Store>(temporary.defaults(), newYork());
    stats->recordAcceptedSuggestion("one more", wednesdayAfternoon);
    EXPECT_EQ(stats->snapshot().value(), (Snapshot{largest, largest, largest, largest, largest, largest}));
}

TEST(ProductivityStatsConfiguration, countsWordsAndTheTimeTheySave) {
    struct Words {
        const char* text;
        double count;
    };
    for (const Words& c : std::vector<Words>{{"Thanks, see you tomorrow", 4}, {"don't", 1}, {"don\u2019t", 1}, {"well-known", 1}, {"e-mail's", 1}, {"", 0}, {"  ,.!? ", 0}, {"'quoted' - text", 2}, {"cafe\u0301 au lait", 3}, {"日本語 テスト 123", 3}, {"a\xFF"
                                                                                                                                                                                                                                                          "b",
                                                                                                                                                                                                                                                          2}}) {
        EXPECT_EQ(ProductivityStatsConfiguration::acceptedWordCount(c.text), c.count) << c.text;
    }
    struct Saved {
        double words;
        int64_t timeSaving;
        int64_t seconds;
    };
    for (const Saved& c : std::vector<Saved>{{1, 1, 2}, {7, 3, 14}, {0.2, 1, 1}, {0.25, 1, 1}, {0.75, 1, 2}, {2, 5, 5}, {0, 3, 0}, {5, 0, 0}, {-1, 1, 0}, {std::numeric_limits<double>::quiet_NaN(), 1, 0}, {1e300, 1, std::numeric_limits<int64_t>::max()}}) {
        EXPECT_EQ(ProductivityStatsConfiguration::estimatedTimeSavedSeconds(c.words, c.timeSaving), c.seconds)
            << c.words << " words over " << c.timeSaving;
    }
}

TEST(ProductivityStatsStore, displayForms) {
    struct Count {
        int64_t value;
        const char* text;
    };
    for (const Count& c : std::vector<Count>{{0, "0"}, {42, "42"}, {999, "999"}, {-5, "-5"}, {1000, "1.0k"}, {1234, "1.2k"}, {9999, "10.0k"}, {10000, "10k"}, {12999, "12k"}, {123456, "123k"}}) {
        EXPECT_EQ(Store::formattedCount(c.value), c.text) << c.value;
    }
    for (const Count& c : std::vector<Count>{{-3, "0m"}, {0, "0m"}, {59, "<1m"}, {60, "1m"}, {89, "1m"}, {90, "2m"}, {3569, "59m"}, {3570, "1.0h"}, {5400, "1.5h"}, {35639, "9.9h"}, {35970, "10h"}, {151200, "42h"}}) {
        EXPECT_EQ(Store::formattedDuration(c.value), c.text) << c.value;
    }
}

}  // namespace
}  // namespace corvaline
