#pragma once

// The monthly reminder to check for updates, as an alert: "Check for Updates" (the default)
// answers checkNow, anything else notNow. The answer is awaited; nothing runs a nested loop.

#include "Application/Services/Updates/MonthlyUpdateReminderPresenting.h"
#include "Platform/Desktop/Alerts.h"

namespace corvaline {

class UpdateReminderAlertPresenter final : public MonthlyUpdateReminderPresenting {
public:
    static desktop::Alert alert();

    Async<MonthlyUpdateReminderDecision> showMonthlyUpdateReminder() override;
};

}  // namespace corvaline
