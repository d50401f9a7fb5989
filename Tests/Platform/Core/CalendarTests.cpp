#include "Platform/Core/Calendar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr double hour = 3600;
constexpr double day = 86400;

Date utc(double secondsSince1970) { return Date{.secondsSince1970 = secondsSince1970}; }

Calendar berlinFromMonday() {
    auto calendar = Calendar::gregorian(
        {.localeIdentifier = "de_DE", .timeZoneIdentifier = "Europe/Berlin", .firstWeekday = 2, .minimumDaysInFirstWeek = 4});
    EXPECT_TRUE(calendar.has_value());
    return *calendar;
}

// 2024-03-25 is a Monday (CET); summer time starts on Sunday 2024-03-31 at 02:00.
const Date mondayMidnightBerlin = utc(1711321200);      // 2024-03-24T23:00:00Z
const Date nextMondayMidnightBerlin = utc(1711922400);  // 2024-03-31T22:00:00Z

TEST(Calendar, daysAndWeeksFollowTheTimeZoneAcrossASummerTimeChange) {
    Calendar calendar = berlinFromMonday();
    Date sundayNoon = utc(1711843200 + 10 * hour);  // 2024-03-31T12:00 CEST

    EXPECT_EQ(calendar.startOfDay(sundayNoon), utc(1711843200 - 1 * hour));  // 00:00 CET
    EXPECT_EQ(calendar.startOfDay(mondayMidnightBerlin.addingTimeInterval(5)), mondayMidnightBerlin);
    EXPECT_TRUE(calendar.isDateInSameDay(utc(1711843200 - 1 * hour), sundayNoon));
    EXPECT_FALSE(calendar.isDateInSameDay(sundayNoon, nextMondayMidnightBerlin));

    auto week = calendar.weekInterval(sundayNoon);
    ASSERT_TRUE(week.has_value());
    EXPECT_EQ(week->start, mondayMidnightBerlin);
    EXPECT_EQ(week->duration, 7 * day - hour);
    EXPECT_EQ(week->end(), nextMondayMidnightBerlin);
    EXPECT_TRUE(week->contains(mondayMidnightBerlin));
    EXPECT_FALSE(week->contains(nextMondayMidnightBerlin));
    EXPECT_EQ(calendar.weekInterval(nextMondayMidnightBerlin)->start, nextMondayMidnightBerlin);

    // Whole days keep the wall-clock time: midnight stays midnight over the change.
    EXPECT_EQ(calendar.dateByAddingDays(7, mondayMidnightBerlin), nextMondayMidnightBerlin);
    EXPECT_EQ(calendar.dateByAddingDays(-7, nextMondayMidnightBerlin), mondayMidnightBerlin);
}

TEST(Calendar, aSkippedMidnightStartsTheDayAfterTheGap) {
    // São Paulo moved its clocks from 00:00 to 01:00 on 2018-11-04.
    auto calendar = Calendar::gregorian({.localeIdentifier = "pt_BR", .timeZoneIdentifier = "America/Sao_Paulo"});
    ASSERT_TRUE(calendar.has_value());
    Date noon = utc(1541343600);                             // 2018-11-04T15:00:00Z, 13:00 local
    EXPECT_EQ(calendar->startOfDay(noon), utc(1541300400));  // 03:00Z, 01:00 local
}

TEST(Calendar, refusesUnknownZonesAndDatesItCannotCompute) {
    EXPECT_FALSE(Calendar::gregorian({.localeIdentifier = "en_US", .timeZoneIdentifier = "Mars/Olympus_Mons"}).has_value());
    EXPECT_FALSE(Calendar::gregorian({.localeIdentifier = "en_US", .timeZoneIdentifier = "GMT", .firstWeekday = 8}).has_value());
    Calendar calendar = berlinFromMonday();
    EXPECT_FALSE(calendar.startOfDay(utc(1e300)).has_value());
    EXPECT_FALSE(calendar.startOfDay(utc(std::nan(""))).has_value());
    EXPECT_FALSE(calendar.weekInterval(utc(1e300)).has_value());
    EXPECT_FALSE(calendar.isDateInSameDay(utc(1e300), utc(1e300)));
    Calendar copy = calendar;
    EXPECT_EQ(copy.timeZoneIdentifier(), "Europe/Berlin");
    EXPECT_EQ(copy.firstWeekday(), 2);
    EXPECT_EQ(copy.minimumDaysInFirstWeek(), 4);
}

TEST(DateFormatter, writesAndStrictlyReadsFixedFormatDays) {
    DateFormatter days("yyyy-MM-dd", "en_US_POSIX", "GMT");
    EXPECT_EQ(days.string(utc(1715299200)), "2024-05-10");
    EXPECT_EQ(days.string(utc(1715299200 + day - 1)), "2024-05-10");
    EXPECT_EQ(days.date("2024-05-10"), utc(1715299200));
    for (const char* text : {"2024-02-30", "2024-13-01", "2024-05-10x", "", "May 10"}) {
        EXPECT_FALSE(days.date(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace corvaline
