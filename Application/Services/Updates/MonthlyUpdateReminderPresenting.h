#pragma once

#include <string_view>

#include "Platform/Core/Concurrency/Async.h"

namespace corvaline {

enum class MonthlyUpdateReminderDecision { checkNow,
                                           notNow };

// "checkNow", "notNow".
constexpr std::string_view name(MonthlyUpdateReminderDecision decision) {
    return decision == MonthlyUpdateReminderDecision::checkNow ? "checkNow" : "notNow";
}

// Shows the reminder to check for updates and answers the user's choice. Main thread.
class MonthlyUpdateReminderPresenting {
public:
    virtual ~MonthlyUpdateReminderPresenting() = default;
    virtual Async<MonthlyUpdateReminderDecision> showMonthlyUpdateReminder() = 0;
};

}  // namespace corvaline
