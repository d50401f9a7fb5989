#include "Application/Services/AppAnalytics/ProductAnalyticsStore.h"

#include "Backend/BackendConfiguration.h"
#include "Platform/Core/Calendar.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace corvaline {

using nlohmann::json;

namespace {

constexpr int64_t windowDays = 7;

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

std::optional<int64_t> integerValue(const json& object, const char* key) {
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

std::optional<ProductAnalyticsState> decodedState(std::string_view text) {
    json document = jsontext::parse(text);
    if (!document.is_object()) return std::nullopt;
    auto days = document.find("days");
    if (days == document.end() || !days->is_array()) return std::nullopt;
    ProductAnalyticsState state;
    std::map<std::string, size_t, std::less<>> positions;
    for (const json& day : *days) {
        if (!day.is_object()) return std::nullopt;
        auto name = day.find("day");
        auto counters = day.find("counters");
        if (name == day.end() || !name->is_string() || counters == day.end() || !counters->is_object()) {
            return std::nullopt;
        }
        auto active = integerValue(*counters, "activeSignal");
        auto shown = integerValue(*counters, "suggestionsShown");
        auto accepted = integerValue(*counters, "suggestionsAccepted");
        auto revision = integerValue(day, "revision");
        auto acknowledged = integerValue(day, "acknowledgedRevision");
        if (!active || !shown || !accepted || !revision || !acknowledged) return std::nullopt;
        // The store keeps each day once. Data that lists a day twice keeps, in the first one's
        // place, the entry with the highest revision, so no day is counted or uploaded twice.
        if (auto seen = positions.find(name->get_ref<const std::string&>()); seen != positions.end()) {
            ProductAnalyticsDayState* same = &state.days[seen->second];
            if (*revision > same->revision) {
                same->counters = {.activeSignal = *active, .suggestionsShown = *shown, .suggestionsAccepted = *accepted};
                same->revision = *revision;
                same->acknowledgedRevision = *acknowledged;
            }
            continue;
        }
        positions.emplace(name->get<std::string>(), state.days.size());
        state.days.push_back({.day = name->get<std::string>(),
                              .counters = {.activeSignal = *active, .suggestionsShown = *shown, .suggestionsAccepted = *accepted},
                              .revision = *revision,
                              .acknowledgedRevision = *acknowledged});
    }
    return state;
}

std::string encodedState(const ProductAnalyticsState& state) {
    json days = json::array();
    for (const ProductAnalyticsDayState& day : state.days) {
        days.push_back({{"day", day.day},
                        {"counters",
                         {{"activeSignal", day.counters.activeSignal},
                          {"suggestionsShown", day.counters.suggestionsShown},
                          {"suggestionsAccepted", day.counters.suggestionsAccepted}}},
                        {"revision", day.revision},
                        {"acknowledgedRevision", day.acknowledgedRevision}});
    }
    return jsontext::dump(json{{"days", std::move(days)}}, -1, jsontext::InvalidUTF8::replace);
}

std::string buildNamespaceName(std::string_view buildNamespace) {
    std::string kept;
    std::string lowered = text::lowercased(buildNamespace);
    for (std::size_t offset = 0; offset < lowered.size();) {
        text::DecodedScalar decoded = text::decodeScalar(lowered, offset);
        char32_t scalar = decoded.scalar;
        if (decoded.valid && (text::isLetter(scalar) || text::generalCategory(scalar) == text::GeneralCategory::decimalNumber ||
                              scalar == U'-' || scalar == U'_')) {
            kept.append(lowered, offset, decoded.length);
        }
        offset += decoded.length;
    }
    return kept.empty() ? std::string("release") : kept;
}

const DateFormatter& utcDayFormatter() {
    thread_local const DateFormatter formatter("yyyy-MM-dd", "en_US_POSIX", "GMT");
    return formatter;
}

std::optional<int64_t> todayNumber(Date now) { return ProductAnalyticsStore::utcDayNumber(ProductAnalyticsStore::utcDayString(now)); }

}  // namespace

ProductAnalyticsPayload ProductAnalyticsPayload::from(const ProductAnalyticsDayState& day) {
    int64_t shown = std::max<int64_t>(day.counters.suggestionsShown, 0);
    return ProductAnalyticsPayload{
        .schema = 1,
        .revision = std::clamp<int64_t>(day.revision, 1, ProductAnalyticsStore::maximumRevision),
        .day = day.day,
        .activeSignal = day.counters.activeSignal > 0 ? 1 : 0,
        .suggestionsShown = shown,
        .suggestionsAccepted = std::clamp<int64_t>(day.counters.suggestionsAccepted, 0, shown),
    };
}

std::string ProductAnalyticsPayload::encodedJSON() const {
    json document = json::object();
    document["schema"] = schema;
    document["revision"] = revision;
    document["day"] = day;
    document["activeSignal"] = activeSignal;
    document["suggestionsShown"] = suggestionsShown;
    document["suggestionsAccepted"] = suggestionsAccepted;
    return jsontext::dump(document, -1, jsontext::InvalidUTF8::replace);
}

ProductAnalyticsStore::ProductAnalyticsStore(std::shared_ptr<UserDefaults> defaults, std::string_view apiBaseURL,
                                             std::string_view buildNamespace)
    : defaults_(std::move(defaults)) {
    std::string name = buildNamespaceName(buildNamespace);
    analyticsEnabledStorageKey_ = "Corvaline.productAnalytics.enabled." + name;
    stateKey_ = BackendConfiguration::scopedLocalStorageKey("Corvaline.productAnalytics.state.v1." + name, apiBaseURL);
    if (!loadState()) save(ProductAnalyticsState::empty());
}

bool ProductAnalyticsStore::analyticsEnabled() const {
    return defaults_->flag(analyticsEnabledStorageKey_).value_or(true);
}

void ProductAnalyticsStore::setAnalyticsEnabled(bool enabled) { defaults_->setFlag(analyticsEnabledStorageKey_, enabled); }

bool ProductAnalyticsStore::resolvedAnalyticsEnabled(const UserDefaults& defaults) {
    return defaults.flag(releaseAnalyticsEnabledStorageKey).value_or(true);
}

std::optional<ProductAnalyticsState> ProductAnalyticsStore::loadState() const {
    auto data = defaults_->data(stateKey_);
    if (!data) return std::nullopt;
    return decodedState(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

void ProductAnalyticsStore::save(const ProductAnalyticsState& state) {
    std::string text = encodedState(state);
    defaults_->setData(stateKey_, PreferenceData(text.begin(), text.end()));
}

std::string ProductAnalyticsStore::utcDayString(Date date) { return utcDayFormatter().string(date); }

std::optional<int64_t> ProductAnalyticsStore::utcDayNumber(std::string_view day) {
    if (text::graphemeCount(day) != 10) return std::nullopt;
    auto date = utcDayFormatter().date(day);
    if (!date || utcDayFormatter().string(*date) != day) return std::nullopt;
    return static_cast<int64_t>(std::floor(date->secondsSince1970 / 86400));
}

void ProductAnalyticsStore::applyWindow(ProductAnalyticsState& state, Date now) {
    std::optional<int64_t> today = todayNumber(now);
    std::erase_if(state.days, [&](const ProductAnalyticsDayState& day) {
        std::optional<int64_t> number = utcDayNumber(day.day);
        if (!today || !number) return true;
        int64_t age = *today - *number;
        return age < 0 || age > windowDays;
    });
    std::stable_sort(state.days.begin(), state.days.end(),
                     [](const ProductAnalyticsDayState& a, const ProductAnalyticsDayState& b) { return a.day < b.day; });
}

bool ProductAnalyticsStore::merge(const std::map<std::string, ProductAnalyticsCounters>& staged, Date now) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!analyticsEnabled() || staged.empty()) return false;
    ProductAnalyticsState state = loadStateOrEmpty();
    std::optional<int64_t> today = todayNumber(now);
    bool changed = false;
    for (const auto& entry : staged) {
        // Named, not bound: a lambda below refers to the day.
        const std::string& day = entry.first;
        const ProductAnalyticsCounters& counters = entry.second;
        if (counters.isZero()) continue;
        std::optional<int64_t> number = utcDayNumber(day);
        if (!today || !number || *today - *number < 0 || *today - *number > windowDays) continue;

        auto existing = std::find_if(state.days.begin(), state.days.end(),
                                     [&](const ProductAnalyticsDayState& stored) { return stored.day == day; });
        if (existing == state.days.end()) {
            state.days.push_back({.day = day, .counters = counters, .revision = 1, .acknowledgedRevision = 0});
            changed = true;
            continue;
        }
        ProductAnalyticsCounters merged = existing->counters;
        merged.activeSignal = std::max(merged.activeSignal, counters.activeSignal);
        merged.suggestionsShown = saturatingAdd(merged.suggestionsShown, std::max<int64_t>(counters.suggestionsShown, 0));
        merged.suggestionsAccepted = std::min(
            saturatingAdd(merged.suggestionsAccepted, std::max<int64_t>(counters.suggestionsAccepted, 0)),
            merged.suggestionsShown);
        if (merged == existing->counters) continue;
        existing->counters = merged;
        existing->revision = std::min(saturatingAdd(existing->revision, 1), maximumRevision);
        changed = true;
    }
    if (!changed) return false;
    applyWindow(state, now);
    save(state);
    return true;
}

std::vector<ProductAnalyticsPayload> ProductAnalyticsStore::pendingPayloads(Date now) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!analyticsEnabled()) return {};
    ProductAnalyticsState state = loadStateOrEmpty();
    applyWindow(state, now);
    save(state);
    std::vector<ProductAnalyticsPayload> payloads;
    for (const ProductAnalyticsDayState& day : state.days) {
        if (!day.counters.isZero() && day.acknowledgedRevision < day.revision) {
            payloads.push_back(ProductAnalyticsPayload::from(day));
        }
    }
    return payloads;
}

void ProductAnalyticsStore::markSendSucceeded(const ProductAnalyticsPayload& payload, Date now) {
    CORVALINE_ASSERT_MAIN_THREAD();
    ProductAnalyticsState state = loadStateOrEmpty();
    auto day = std::find_if(state.days.begin(), state.days.end(),
                            [&](const ProductAnalyticsDayState& stored) { return stored.day == payload.day; });
    if (day == state.days.end()) return;
    day->acknowledgedRevision = std::max(day->acknowledgedRevision, std::min(day->revision, payload.revision));
    applyWindow(state, now);
    save(state);
}

bool ProductAnalyticsStore::containsPendingPayload(const ProductAnalyticsPayload& payload, Date now) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!analyticsEnabled()) return false;
    ProductAnalyticsState state = loadStateOrEmpty();
    applyWindow(state, now);
    return std::any_of(state.days.begin(), state.days.end(), [&](const ProductAnalyticsDayState& day) {
        return day.day == payload.day && !day.counters.isZero() && day.acknowledgedRevision < day.revision &&
               ProductAnalyticsPayload::from(day).revision >= payload.revision;
    });
}

}  // namespace corvaline
