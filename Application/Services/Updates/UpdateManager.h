#pragma once

// The one place that starts, configures and asks the software updater, and the monthly
// reminder to check for updates while automatic checks are off.
//
//     auto updates = UpdateManager::shared();
//     updates->setAutomaticallyChecksForUpdates(false, /*resetMonthlyReminderClock=*/true);
//     updates->start(reminderPresenter);                   // once the runtime is running
//     updates->checkForUpdates();                          // "Check for Updates..."
//
// While automatic checks are off, a reminder alert comes every 30 days, counted from the last
// reminder (stored under "Corvaline.updates.lastMonthlyReminderAt"); a manual check counts as
// this month's reminder. Nothing is scheduled before start(); at most one wait is pending and
// at most one alert is up. The pending wait holds the manager weakly. Main thread.

#include <functional>
#include <memory>
#include <optional>

#include "Application/Services/Updates/MonthlyUpdateReminderPresenting.h"
#include "Application/Services/Updates/UpdateManagingDriver.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/Updates/Updater.h"

namespace corvaline {

class UpdateManager final : public std::enable_shared_from_this<UpdateManager> {
public:
    static constexpr std::string_view lastMonthlyReminderAtKey = "Corvaline.updates.lastMonthlyReminderAt";
    using DateProvider = std::function<Date()>;

    // Over the standard updater, the standard defaults and the clock; made on first use.
    static const std::shared_ptr<UpdateManager>& shared();

    // `standardUpdater` is the updater behind `driver` when it is the standard one.
    UpdateManager(std::shared_ptr<UpdateManagingDriver> driver, std::shared_ptr<UserDefaults> userDefaults,
                  DateProvider dateProvider, std::shared_ptr<updates::Updater> standardUpdater = nullptr);
    ~UpdateManager();
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // Keeps the presenter weakly, starts the updater and schedules the reminder.
    void start(std::weak_ptr<MonthlyUpdateReminderPresenting> monthlyReminderPresenter);
    // A manual check; while automatic checks are off it also restarts the 30 days.
    void checkForUpdates();
    // With the flag off and `resetMonthlyReminderClock`, the 30 days start now.
    void setAutomaticallyChecksForUpdates(bool enabled, bool resetMonthlyReminderClock);

    bool automaticallyChecksForUpdates() const;
    // Also reschedules the reminder.
    void setAutomaticallyChecksForUpdates(bool enabled);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool enabled);
    // The standard updater; none for a manager over another driver.
    const std::shared_ptr<updates::Updater>& updater() const { return standardUpdater_; }

    // Replaces the pending wait (if any) by one for the next due reminder, when a presenter is
    // held and automatic checks are off. A due reminder still shows on a later turn.
    void scheduleMonthlyReminderIfNeeded();

    bool isPresentingMonthlyReminder() const { return isPresentingMonthlyReminder_; }
    bool hasPendingMonthlyReminder() const { return monthlyReminderTask_.has_value(); }

private:
    std::optional<Date> lastMonthlyReminderAt() const;
    void recordMonthlyReminderMoment();
    static Async<void> showMonthlyReminderIfNeeded(std::weak_ptr<UpdateManager> weakManager);

    std::shared_ptr<UpdateManagingDriver> updateDriver_;
    std::shared_ptr<updates::Updater> standardUpdater_;
    std::shared_ptr<UserDefaults> userDefaults_;
    DateProvider dateProvider_;
    bool isPresentingMonthlyReminder_ = false;
    std::weak_ptr<MonthlyUpdateReminderPresenting> monthlyReminderPresenter_;
    std::optional<Task<void>> monthlyReminderTask_;
};

}  // namespace corvaline
