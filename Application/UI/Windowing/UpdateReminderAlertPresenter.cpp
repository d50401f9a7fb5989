#include "Application/UI/Windowing/UpdateReminderAlertPresenter.h"

#include <cstddef>
#include <optional>

namespace corvaline {

desktop::Alert UpdateReminderAlertPresenter::alert() {
    return desktop::Alert{
        .style = desktop::AlertStyle::informational,
        .messageText = "Check for Corvaline updates?",
        .informativeText =
            "Automatic weekly checks are off. Corvaline can do a quick manual check now, or remind you "
            "again next month.",
        .buttons = {"Check for Updates", "Not Now"},
    };
}

Async<MonthlyUpdateReminderDecision> UpdateReminderAlertPresenter::showMonthlyUpdateReminder() {
    const std::optional<size_t> answer = co_await desktop::runAlert(alert());
    co_return answer == size_t{0} ? MonthlyUpdateReminderDecision::checkNow : MonthlyUpdateReminderDecision::notNow;
}

}  // namespace corvaline
