#pragma once

// Calendar days and weeks, and fixed-format date texts, on ICU.
//
//     auto calendar = Calendar::gregorian({.localeIdentifier = "de_DE", .timeZoneIdentifier = "Europe/Berlin",
//                                          .firstWeekday = 2, .minimumDaysInFirstWeek = 4});
//     std::optional<Date> midnight = calendar->startOfDay(Clock::now());
//
//     DateFormatter days("yyyy-MM-dd", "en_US_POSIX", "GMT");
//     days.string(date);           // "2024-05-10"
//     days.date("2024-5-9");       // strict: absent
//
// A Calendar or DateFormatter value is used by one thread at a time (copies are independent).
// An operation the calendar cannot compute (a date far outside its range) gives no value.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Concurrency/Clock.h"

namespace corvaline {

// A span of time from `start`, `duration` seconds long; contains() is half-open.
struct DateInterval {
    Date start;
    double duration = 0;

    Date end() const { return start.addingTimeInterval(duration); }
    bool contains(Date date) const { return start <= date && date < end(); }
    bool operator==(const DateInterval&) const = default;
};

class Calendar final {
public:
    struct Options {
        std::string localeIdentifier;    // "" for the current locale
        std::string timeZoneIdentifier;  // "" for the current time zone
        int firstWeekday = 1;            // 1 is Sunday, 2 Monday, ... 7 Saturday
        int minimumDaysInFirstWeek = 1;  // 1 through 7
    };

    // A Gregorian calendar; absent for an unknown time zone or out-of-range options.
    static std::optional<Calendar> gregorian(const Options& options);

    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;
    ~Calendar();

    std::string timeZoneIdentifier() const;
    int firstWeekday() const;
    int minimumDaysInFirstWeek() const;

    // The first moment of the date's day.
    std::optional<Date> startOfDay(Date date) const;
    bool isDateInSameDay(Date date, Date other) const;
    // The date moved by whole days, keeping its wall-clock time where the day has it.
    std::optional<Date> dateByAddingDays(int64_t days, Date date) const;
    // The week that contains the date: from its first weekday's start of day to the next week's.
    std::optional<DateInterval> weekInterval(Date date) const;

private:
    struct Implementation;
    explicit Calendar(std::unique_ptr<Implementation> implementation);
    std::unique_ptr<Implementation> implementation_;
};

class DateFormatter final {
public:
    // An empty locale or time zone identifier means the current one. An unknown time zone is GMT.
    DateFormatter(std::string_view pattern, std::string_view localeIdentifier, std::string_view timeZoneIdentifier);
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    std::string string(Date date) const;
    // Parsed strictly (no lenient reading) and only when the pattern takes the whole text.
    std::optional<Date> date(std::string_view text) const;

private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation_;
};

}  // namespace corvaline
