#include "Application/Services/Productivity/ProductivityStatsStore.h"

#include "Application/Services/Productivity/ProductivityStatsConfiguration.h"
#include "Platform/Core/JSONText.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

namespace corvaline {

using nlohmann::json;

namespace {

// The record's dates count from 2001-01-01 00:00:00 UTC.
constexpr double referenceDateSince1970 = 978307200;

int64_t nonNegative(int64_t value) { return std::max<int64_t>(value, 0); }
double nonNegative(double value) { return value >= 0 ? value : 0; }  // NaN too

// Counts from stored data can be anything; sums stop at the largest count instead of overflowing.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// A bucket's counts as they may be summed: negative or not-a-number counts as 0, time-saving
// acceptances at most the accepted ones.
ProductivityStatsStore::DayBucket withCountsInRange(ProductivityStatsStore::DayBucket bucket) {
    bucket.acceptedCount = nonNegative(bucket.acceptedCount);
    bucket.acceptedWordCount = nonNegative(bucket.acceptedWordCount);
    bucket.timeSavingAcceptedCount = std::clamp<int64_t>(bucket.timeSavingAcceptedCount, 0, bucket.acceptedCount);
    return bucket;
}

// The same for a record's totals.
struct Totals {
    int64_t accepted;
    double words;
    int64_t timeSaving;
};

Totals totalsInRange(const ProductivityStatsStore::Payload& payload) {
    const int64_t accepted = nonNegative(payload.allTimeAcceptedCount);
    return Totals{.accepted = accepted,
                  .words = nonNegative(payload.allTimeAcceptedWordCount),
                  .timeSaving = std::clamp<int64_t>(payload.allTimeTimeSavingAcceptedCount, 0, accepted)};
}

std::optional<int64_t> integerField(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        uint64_t value = found->get<uint64_t>();
        if (value > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<int64_t>();
    if (found->is_number_float()) {
        double value = found->get<double>();
        if (value != std::trunc(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<int64_t>(value);
    }
    return std::nullopt;
}

std::optional<double> realField(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

std::optional<Date> dateField(const json& object, const char* key) {
    auto seconds = realField(object, key);
    if (!seconds) return std::nullopt;
    return Date{.secondsSince1970 = *seconds + referenceDateSince1970};
}

std::optional<json> parsedObject(std::string_view text) {
    json document = jsontext::parse(text);
    if (!document.is_object()) return std::nullopt;
    return document;
}

std::optional<std::string> storedJSON(const UserDefaults& defaults, std::string_view key) {
    auto data = defaults.data(key);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

}  // namespace

const std::shared_ptr<ProductivityStatsStore>& ProductivityStatsStore::shared() {
    CORVALINE_ASSERT_MAIN_THREAD();
    // Never destroyed: the process's views may read it while the process ends.
    static const auto* const store =
        new std::shared_ptr<ProductivityStatsStore>(std::make_shared<ProductivityStatsStore>(UserDefaults::standard(),
                                                                                             defaultCalendar()));
    return *store;
}

Calendar ProductivityStatsStore::defaultCalendar() {
    Calendar::Options options{.localeIdentifier = "", .timeZoneIdentifier = "", .firstWeekday = 2, .minimumDaysInFirstWeek = 4};
    if (auto calendar = Calendar::gregorian(options)) return *calendar;
    // An unreadable current time zone: count days in GMT rather than not at all.
    options.timeZoneIdentifier = "GMT";
    return *Calendar::gregorian(options);
}

ProductivityStatsStore::ProductivityStatsStore(std::shared_ptr<UserDefaults> defaults, Calendar calendar)
    : defaults_(std::move(defaults)), calendar_(std::move(calendar)), snapshot_(ProductivityStatsSnapshot::empty()) {
    Date now = Clock::now();
    snapshot_.set(snapshotFor(loadPayload(*defaults_, calendar_, now), now, calendar_));
}

std::optional<ProductivityStatsStore::Payload> ProductivityStatsStore::decodedPayload(std::string_view text) {
    auto document = parsedObject(text);
    if (!document) return std::nullopt;
    auto schema = integerField(*document, "schemaVersion");
    auto accepted = integerField(*document, "allTimeAcceptedCount");
    auto words = realField(*document, "allTimeAcceptedWordCount");
    auto timeSaving = integerField(*document, "allTimeTimeSavingAcceptedCount");
    auto buckets = document->find("dailyBuckets");
    if (!schema || !accepted || !words || !timeSaving || buckets == document->end() || !buckets->is_array()) {
        return std::nullopt;
    }
    Payload payload{.schemaVersion = *schema, .dailyBuckets = {}, .allTimeAcceptedCount = *accepted, .allTimeAcceptedWordCount = *words, .allTimeTimeSavingAcceptedCount = *timeSaving};
    for (const json& bucket : *buckets) {
        if (!bucket.is_object()) return std::nullopt;
        auto dayStart = dateField(bucket, "dayStart");
        auto count = integerField(bucket, "acceptedCount");
        auto bucketWords = realField(bucket, "acceptedWordCount");
        auto bucketTimeSaving = integerField(bucket, "timeSavingAcceptedCount");
        if (!dayStart || !count || !bucketWords || !bucketTimeSaving) return std::nullopt;
        payload.dailyBuckets.push_back({.dayStart = *dayStart, .acceptedCount = *count, .acceptedWordCount = *bucketWords, .timeSavingAcceptedCount = *bucketTimeSaving});
    }
    return payload;
}

std::optional<ProductivityStatsStore::LegacyPayload> ProductivityStatsStore::decodedLegacyPayload(std::string_view text) {
    auto document = parsedObject(text);
    if (!document) return std::nullopt;
    auto schema = integerField(*document, "schemaVersion");
    auto accepted = integerField(*document, "allTimeAcceptedCount");
    auto saved = integerField(*document, "allTimeSavedSeconds");
    auto buckets = document->find("dailyBuckets");
    if (!schema || !accepted || !saved || buckets == document->end() || !buckets->is_array()) return std::nullopt;
    LegacyPayload payload{.schemaVersion = *schema, .dailyBuckets = {}, .allTimeAcceptedCount = *accepted, .allTimeSavedSeconds = *saved};
    for (const json& bucket : *buckets) {
        if (!bucket.is_object()) return std::nullopt;
        auto dayStart = dateField(bucket, "dayStart");
        auto count = integerField(bucket, "acceptedCount");
        auto bucketSaved = integerField(bucket, "savedSeconds");
        if (!dayStart || !count || !bucketSaved) return std::nullopt;
        payload.dailyBuckets.push_back({.dayStart = *dayStart, .acceptedCount = *count, .savedSeconds = *bucketSaved});
    }
    return payload;
}

std::optional<std::string> ProductivityStatsStore::encoded(const Payload& payload) {
    if (!std::isfinite(payload.allTimeAcceptedWordCount)) return std::nullopt;
    json buckets = json::array();
    for (const DayBucket& bucket : payload.dailyBuckets) {
        if (!std::isfinite(bucket.acceptedWordCount) || !std::isfinite(bucket.dayStart.secondsSince1970)) {
            return std::nullopt;
        }
        buckets.push_back({{"dayStart", bucket.dayStart.secondsSince1970 - referenceDateSince1970},
                           {"acceptedCount", bucket.acceptedCount},
                           {"acceptedWordCount", bucket.acceptedWordCount},
                           {"timeSavingAcceptedCount", bucket.timeSavingAcceptedCount}});
    }
    json document = {{"schemaVersion", payload.schemaVersion},
                     {"dailyBuckets", std::move(buckets)},
                     {"allTimeAcceptedCount", payload.allTimeAcceptedCount},
                     {"allTimeAcceptedWordCount", payload.allTimeAcceptedWordCount},
                     {"allTimeTimeSavingAcceptedCount", payload.allTimeTimeSavingAcceptedCount}};
    return jsontext::dump(document);
}

std::vector<ProductivityStatsStore::DayBucket> ProductivityStatsStore::normalizedBuckets(
    const std::vector<DayBucket>& buckets, Date now, const Calendar& calendar) {
    double cutoff = -std::numeric_limits<double>::infinity();
    if (auto today = calendar.startOfDay(now)) {
        if (auto day = calendar.dateByAddingDays(-ProductivityStatsConfiguration::retainedDailyBucketCount, *today)) {
            cutoff = day->secondsSince1970;
        }
    }
    std::map<double, DayBucket> merged;
    for (const DayBucket& bucket : buckets) {
        Date dayStart = calendar.startOfDay(bucket.dayStart).value_or(bucket.dayStart);
        const DayBucket counts = withCountsInRange(bucket);
        auto [entry, inserted] = merged.try_emplace(dayStart.secondsSince1970, DayBucket{.dayStart = dayStart});
        DayBucket& into = entry->second;
        into.acceptedCount = saturatingAdd(into.acceptedCount, counts.acceptedCount);
        into.acceptedWordCount += counts.acceptedWordCount;
        into.timeSavingAcceptedCount = saturatingAdd(into.timeSavingAcceptedCount, counts.timeSavingAcceptedCount);
    }
    std::vector<DayBucket> result;
    for (auto& [start, bucket] : merged) {
        if (start >= cutoff) result.push_back(bucket);
    }
    return result;
}

ProductivityStatsStore::Payload ProductivityStatsStore::loadPayload(const UserDefaults& defaults,
                                                                    const Calendar& calendar, Date now) {
    if (auto text = storedJSON(defaults, payloadKey)) {
        if (auto payload = decodedPayload(*text); payload && payload->schemaVersion == 2) {
            payload->dailyBuckets = normalizedBuckets(payload->dailyBuckets, now, calendar);
            const Totals totals = totalsInRange(*payload);
            payload->allTimeAcceptedCount = totals.accepted;
            payload->allTimeAcceptedWordCount = totals.words;
            payload->allTimeTimeSavingAcceptedCount = totals.timeSaving;
            return *payload;
        }
    }
    if (auto text = storedJSON(defaults, legacyPayloadKey)) {
        if (auto legacy = decodedLegacyPayload(*text); legacy && legacy->schemaVersion == 1) {
            return migratedPayload(*legacy, now, calendar);
        }
    }
    return Payload{};
}

ProductivityStatsStore::Payload ProductivityStatsStore::migratedPayload(const LegacyPayload& legacy, Date now,
                                                                        const Calendar& calendar) {
    std::vector<DayBucket> converted;
    for (const LegacyDayBucket& bucket : legacy.dailyBuckets) {
        int64_t count = nonNegative(bucket.acceptedCount);
        converted.push_back({.dayStart = bucket.dayStart,
                             .acceptedCount = count,
                             .acceptedWordCount =
                                 static_cast<double>(count) * ProductivityStatsConfiguration::fallbackAcceptedSuggestionWordCount,
                             .timeSavingAcceptedCount = count});
    }
    std::vector<DayBucket> buckets = normalizedBuckets(converted, now, calendar);
    int64_t bucketSum = 0;
    for (const DayBucket& bucket : buckets) bucketSum = saturatingAdd(bucketSum, bucket.acceptedCount);
    int64_t total = nonNegative(std::max(legacy.allTimeAcceptedCount, bucketSum));
    return Payload{.schemaVersion = 2, .dailyBuckets = std::move(buckets), .allTimeAcceptedCount = total, .allTimeAcceptedWordCount = static_cast<double>(total), .allTimeTimeSavingAcceptedCount = total};
}

void ProductivityStatsStore::recordAcceptedSuggestion(std::string_view acceptedText, Date at) {
    CORVALINE_ASSERT_MAIN_THREAD();
    Payload loaded = loadPayload(*defaults_, calendar_, Clock::now());
    double words = ProductivityStatsConfiguration::acceptedWordCount(acceptedText);
    int64_t timeSaving = words > 0 ? 1 : 0;

    std::vector<DayBucket> buckets = normalizedBuckets(loaded.dailyBuckets, at, calendar_);
    auto today = std::find_if(buckets.begin(), buckets.end(),
                              [&](const DayBucket& bucket) { return calendar_.isDateInSameDay(bucket.dayStart, at); });
    if (today != buckets.end()) {
        today->acceptedCount = saturatingAdd(today->acceptedCount, 1);
        today->acceptedWordCount += words;
        today->timeSavingAcceptedCount = saturatingAdd(today->timeSavingAcceptedCount, timeSaving);
    } else {
        buckets.push_back({.dayStart = calendar_.startOfDay(at).value_or(at), .acceptedCount = 1, .acceptedWordCount = words, .timeSavingAcceptedCount = timeSaving});
    }

    Payload next{.schemaVersion = 2,
                 .dailyBuckets = normalizedBuckets(buckets, at, calendar_),
                 .allTimeAcceptedCount = saturatingAdd(nonNegative(loaded.allTimeAcceptedCount), 1),
                 .allTimeAcceptedWordCount = nonNegative(loaded.allTimeAcceptedWordCount) + words,
                 .allTimeTimeSavingAcceptedCount =
                     saturatingAdd(nonNegative(loaded.allTimeTimeSavingAcceptedCount), timeSaving)};

    if (auto text = encoded(next)) {
        defaults_->setData(payloadKey, PreferenceData(text->begin(), text->end()));
        defaults_->removeObject(legacyPayloadKey);
    }
    publishSnapshotIfNeeded(next, at);
}

void ProductivityStatsStore::refresh(Date now) {
    CORVALINE_ASSERT_MAIN_THREAD();
    publishSnapshotIfNeeded(loadPayload(*defaults_, calendar_, Clock::now()), now);
}

ProductivityStatsSnapshot ProductivityStatsStore::snapshotFor(const Payload& record, Date now,
                                                              const Calendar& calendar) {
    // Every caller hands over a loaded record, whose counts are in range already; a record that
    // is not gets the same treatment here, so today never exceeds the week it lies in.
    const Totals totals = totalsInRange(record);
    std::optional<DateInterval> week = calendar.weekInterval(now);
    int64_t todayAccepted = 0, todayTimeSaving = 0, weekAccepted = 0, weekTimeSaving = 0;
    double todayWords = 0, weekWords = 0;
    for (const DayBucket& stored : record.dailyBuckets) {
        const DayBucket bucket = withCountsInRange(stored);
        if (calendar.isDateInSameDay(bucket.dayStart, now)) {
            todayAccepted = saturatingAdd(todayAccepted, bucket.acceptedCount);
            todayWords += bucket.acceptedWordCount;
            todayTimeSaving = saturatingAdd(todayTimeSaving, bucket.timeSavingAcceptedCount);
        }
        // The week ends where the next one starts: a bucket dated next Monday 00:00 is next week's.
        if (week && week->contains(bucket.dayStart)) {
            weekAccepted = saturatingAdd(weekAccepted, bucket.acceptedCount);
            weekWords += bucket.acceptedWordCount;
            weekTimeSaving = saturatingAdd(weekTimeSaving, bucket.timeSavingAcceptedCount);
        }
    }
    using Configuration = ProductivityStatsConfiguration;
    return ProductivityStatsSnapshot{
        .acceptedToday = todayAccepted,
        .acceptedThisWeek = weekAccepted,
        .acceptedAllTime = totals.accepted,
        .savedSecondsToday = Configuration::estimatedTimeSavedSeconds(todayWords, todayTimeSaving),
        .savedSecondsThisWeek = Configuration::estimatedTimeSavedSeconds(weekWords, weekTimeSaving),
        .savedSecondsAllTime = Configuration::estimatedTimeSavedSeconds(totals.words, totals.timeSaving),
    };
}

void ProductivityStatsStore::publishSnapshotIfNeeded(const Payload& payload, Date now) {
    ProductivityStatsSnapshot next = snapshotFor(payload, now, calendar_);
    if (next != snapshot_.value()) snapshot_.set(next);
}

std::string ProductivityStatsStore::formattedCount(int64_t count) {
    if (count <= 999) return std::to_string(count);
    char buffer[32];
    if (count < 10000) {
        std::snprintf(buffer, sizeof buffer, "%.1fk", static_cast<double>(count) / 1000);
        return buffer;
    }
    return std::to_string(count / 1000) + "k";
}

std::string ProductivityStatsStore::formattedDuration(int64_t seconds) {
    if (seconds < 1) return "0m";
    if (seconds < 60) return "<1m";
    double minutes = std::round(static_cast<double>(seconds) / 60);
    char buffer[48];
    if (minutes <= 59) {
        std::snprintf(buffer, sizeof buffer, "%.0fm", minutes);
        return buffer;
    }
    double hours = minutes / 60;
    if (hours < 10) {
        std::snprintf(buffer, sizeof buffer, "%.1fh", hours);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.0fh", std::round(hours));
    return buffer;
}

ProductivityStatsSnapshot ProductivityStatsSnapshot::empty() { return {}; }

}  // namespace corvaline
