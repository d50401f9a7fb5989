#include "CorvalineApp/UnsavedSettingsNotice.h"

#include <atomic>
#include <string>

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

desktop::Alert unsavedSettingsAlert(const UserDefaults::WriteFailure& failure) {
    return desktop::Alert{
        .style = desktop::AlertStyle::warning,
        .messageText = "Corvaline cannot save its settings",
        .informativeText = "Your changes could not be written to " + failure.file.string() + " (" + failure.reason +
                           "). They apply until Corvaline quits; saving is tried again with your next change.",
        .buttons = {"OK"},
    };
}

UnsavedSettingsNotice::UnsavedSettingsNotice(std::vector<std::shared_ptr<UserDefaults>> domains)
    : domains_(std::move(domains)) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto said = std::make_shared<std::atomic<bool>>(false);
    for (const auto& domain : domains_) {
        if (!domain) continue;
        domain->setWriteFailureObserver([said](const UserDefaults::WriteFailure& failure) {
            if (said->exchange(true)) return;
            // The handle may go: the task runs to its end, which is the alert's answer.
            Task<void>::start([alert = unsavedSettingsAlert(failure)]() -> Async<void> {
                co_await desktop::runAlert(alert);
            });
        });
    }
}

UnsavedSettingsNotice::~UnsavedSettingsNotice() {
    for (const auto& domain : domains_) {
        if (domain) domain->setWriteFailureObserver(nullptr);
    }
}

}  // namespace corvaline
