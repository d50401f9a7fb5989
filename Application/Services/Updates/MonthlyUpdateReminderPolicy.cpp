#include "Application/Services/Updates/MonthlyUpdateReminderPolicy.h"

#include <algorithm>

namespace corvaline {

std::optional<double> MonthlyUpdateReminderPolicy::timeUntilDue(bool automaticChecksEnabled,
                                                                std::optional<Date> lastReminderAt, Date now,
                                                                double interval) {
    if (automaticChecksEnabled) return std::nullopt;
    if (!lastReminderAt) return 0.0;
    return std::max(0.0, interval - now.timeIntervalSince(*lastReminderAt));
}

bool MonthlyUpdateReminderPolicy::isDue(bool automaticChecksEnabled, std::optional<Date> lastReminderAt, Date now,
                                        double interval) {
    if (automaticChecksEnabled) return false;
    if (!lastReminderAt) return true;
    return timeUntilDue(automaticChecksEnabled, lastReminderAt, now, interval) == 0.0;
}

}  // namespace corvaline
