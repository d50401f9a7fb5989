#pragma once

// When the reminder to check for updates is due while automatic checks are off: every 30 days.

#include <optional>

#include "Platform/Core/Concurrency/Clock.h"

namespace corvaline {

class MonthlyUpdateReminderPolicy final {
public:
    MonthlyUpdateReminderPolicy() = delete;

    // 30 days of 86,400 seconds.
    static constexpr double interval = 2'592'000;

    // None while automatic checks are on; 0 without a last reminder; else what is left of the
    // interval since the last reminder, at least 0 (a last reminder in the future postpones it).
    static std::optional<double> timeUntilDue(bool automaticChecksEnabled, std::optional<Date> lastReminderAt, Date now,
                                              double interval = MonthlyUpdateReminderPolicy::interval);
    // Never while automatic checks are on; at once without a last reminder; else once the
    // whole interval has passed.
    static bool isDue(bool automaticChecksEnabled, std::optional<Date> lastReminderAt, Date now,
                      double interval = MonthlyUpdateReminderPolicy::interval);
};

}  // namespace corvaline
