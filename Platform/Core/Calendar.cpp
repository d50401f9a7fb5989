#include "Platform/Core/Calendar.h"

#include "Platform/Core/Internal/ICUText.h"

#include <cmath>
#include <limits>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace corvaline {
namespace {

constexpr double millisecondsPerSecond = 1000;

std::unique_ptr<icu::TimeZone> makeTimeZone(std::string_view identifier) {
    if (identifier.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(text::internal::toUnicodeString(identifier)));
    icu::UnicodeString id;
    zone->getID(id);
    if (id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return nullptr;
    return zone;
}

icu::Locale makeLocale(std::string_view identifier) {
    if (identifier.empty()) return icu::Locale::getDefault();
    return icu::Locale(std::string(identifier).c_str());
}

bool isRepresentable(Date date) {
    // ICU's calendars cover about ±5.8 million years; stay well inside that.
    return std::isfinite(date.secondsSince1970) && std::fabs(date.secondsSince1970) < 1e14;
}

}  // namespace

struct Calendar::Implementation {
    std::unique_ptr<icu::Calendar> calendar;

    std::optional<Date> read() const {
        UErrorCode status = U_ZERO_ERROR;
        UDate milliseconds = calendar->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return Date{.secondsSince1970 = milliseconds / millisecondsPerSecond};
    }

    bool place(Date date) const {
        if (!isRepresentable(date)) return false;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(date.secondsSince1970 * millisecondsPerSecond, status);
        return U_SUCCESS(status);
    }

    // Moves the placed calendar to the first moment of its day.
    std::optional<Date> startOfPlacedDay() const {
        calendar->set(UCAL_HOUR_OF_DAY, 0);
        calendar->set(UCAL_MINUTE, 0);
        calendar->set(UCAL_SECOND, 0);
        calendar->set(UCAL_MILLISECOND, 0);
        return read();
    }

    struct Day {
        int32_t era, year, dayOfYear;
        bool operator==(const Day&) const = default;
    };
    std::optional<Day> day(Date date) const {
        if (!place(date)) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        Day result{.era = calendar->get(UCAL_ERA, status),
                   .year = calendar->get(UCAL_YEAR, status),
                   .dayOfYear = calendar->get(UCAL_DAY_OF_YEAR, status)};
        if (U_FAILURE(status)) return std::nullopt;
        return result;
    }
};

Calendar::Calendar(std::unique_ptr<Implementation> implementation) : implementation_(std::move(implementation)) {}
Calendar::Calendar(const Calendar& other)
    : implementation_(std::make_unique<Implementation>(
          Implementation{.calendar = std::unique_ptr<icu::Calendar>(other.implementation_->calendar->clone())})) {}
Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) *this = Calendar(other);
    return *this;
}
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
Calendar::~Calendar() = default;

std::optional<Calendar> Calendar::gregorian(const Options& options) {
    if (options.firstWeekday < 1 || options.firstWeekday > 7) return std::nullopt;
    if (options.minimumDaysInFirstWeek < 1 || options.minimumDaysInFirstWeek > 7) return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone = makeTimeZone(options.timeZoneIdentifier);
    if (zone == nullptr) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), makeLocale(options.localeIdentifier), status);
    if (U_FAILURE(status)) return std::nullopt;
    calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(options.firstWeekday));
    calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(options.minimumDaysInFirstWeek));
    // A midnight that a clock change skips starts the day at the first moment after the gap.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return Calendar(std::make_unique<Implementation>(Implementation{.calendar = std::move(calendar)}));
}

std::string Calendar::timeZoneIdentifier() const {
    icu::UnicodeString id;
    implementation_->calendar->getTimeZone().getID(id);
    return text::internal::toUTF8(id);
}

int Calendar::firstWeekday() const { return implementation_->calendar->getFirstDayOfWeek(); }
int Calendar::minimumDaysInFirstWeek() const { return implementation_->calendar->getMinimalDaysInFirstWeek(); }

std::optional<Date> Calendar::startOfDay(Date date) const {
    if (!implementation_->place(date)) return std::nullopt;
    return implementation_->startOfPlacedDay();
}

bool Calendar::isDateInSameDay(Date date, Date other) const {
    auto first = implementation_->day(date);
    auto second = implementation_->day(other);
    return first && second && *first == *second;
}

std::optional<Date> Calendar::dateByAddingDays(int64_t days, Date date) const {
    if (days < std::numeric_limits<int32_t>::min() || days > std::numeric_limits<int32_t>::max()) return std::nullopt;
    if (!implementation_->place(date)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    implementation_->calendar->add(UCAL_DATE, static_cast<int32_t>(days), status);
    if (U_FAILURE(status)) return std::nullopt;
    auto result = implementation_->read();
    if (!result || !isRepresentable(*result)) return std::nullopt;
    return result;
}

std::optional<DateInterval> Calendar::weekInterval(Date date) const {
    auto dayStart = startOfDay(date);
    if (!dayStart || !implementation_->place(*dayStart)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t weekday = implementation_->calendar->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status)) return std::nullopt;
    int32_t daysIntoWeek = (weekday - firstWeekday() + 7) % 7;
    auto shifted = dateByAddingDays(-daysIntoWeek, *dayStart);
    auto weekStart = shifted ? startOfDay(*shifted) : std::nullopt;
    auto next = weekStart ? dateByAddingDays(7, *weekStart) : std::nullopt;
    auto nextWeekStart = next ? startOfDay(*next) : std::nullopt;
    if (!weekStart || !nextWeekStart) return std::nullopt;
    return DateInterval{.start = *weekStart, .duration = nextWeekStart->timeIntervalSince(*weekStart)};
}

struct DateFormatter::Implementation {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view localeIdentifier,
                             std::string_view timeZoneIdentifier)
    : implementation_(std::make_unique<Implementation>()) {
    icu::Locale locale = makeLocale(localeIdentifier);
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(text::internal::toUnicodeString(pattern), locale, status);
    std::unique_ptr<icu::TimeZone> zone = makeTimeZone(timeZoneIdentifier);
    if (zone == nullptr) zone.reset(icu::TimeZone::getGMT()->clone());
    UErrorCode calendarStatus = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), locale, calendarStatus);
    if (U_SUCCESS(calendarStatus)) format->adoptCalendar(calendar.release());
    format->setLenient(false);
    implementation_->format = std::move(format);
}

DateFormatter::DateFormatter(const DateFormatter& other)
    : implementation_(std::make_unique<Implementation>(
          Implementation{.format = std::unique_ptr<icu::SimpleDateFormat>(other.implementation_->format->clone())})) {}
DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    if (this != &other) *this = DateFormatter(other);
    return *this;
}
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

std::string DateFormatter::string(Date date) const {
    icu::UnicodeString out;
    implementation_->format->format(date.secondsSince1970 * millisecondsPerSecond, out);
    return text::internal::toUTF8(out);
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    icu::UnicodeString units = text::internal::toUnicodeString(text);
    icu::ParsePosition position(0);
    UDate milliseconds = implementation_->format->parse(units, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != units.length()) return std::nullopt;
    return Date{.secondsSince1970 = milliseconds / millisecondsPerSecond};
}

}  // namespace corvaline
