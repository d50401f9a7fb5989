#include "Application/Services/Updates/UpdateManager.h"

#include "Application/Services/Updates/MonthlyUpdateReminderPolicy.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/MainBundle.h"
#include "Platform/Core/NoDestructor.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace corvaline {

namespace {

// The driver over our own updater; only the manager's source knows it.
class StandardUpdateManagingDriver final : public UpdateManagingDriver {
public:
    explicit StandardUpdateManagingDriver(std::shared_ptr<updates::Updater> updaterController)
        : updaterController(std::move(updaterController)) {}

    bool automaticallyChecksForUpdates() const override { return updaterController->automaticallyChecksForUpdates(); }
    void setAutomaticallyChecksForUpdates(bool enabled) override { updaterController->setAutomaticallyChecksForUpdates(enabled); }
    bool automaticallyDownloadsUpdates() const override { return updaterController->automaticallyDownloadsUpdates(); }
    void setAutomaticallyDownloadsUpdates(bool enabled) override { updaterController->setAutomaticallyDownloadsUpdates(enabled); }
    void startUpdating() override { updaterController->startUpdater(); }
    void checkForUpdates() override { updaterController->checkForUpdates(); }

    const std::shared_ptr<updates::Updater> updaterController;
};

// The release feed: "CORVALINE_UPDATE_FEED_URL" when set, else the build's "CorvalineUpdateFeedURL".
std::string releaseFeedURL() {
    if (const char* fromEnvironment = std::getenv("CORVALINE_UPDATE_FEED_URL")) return fromEnvironment;
    return MainBundle::string("CorvalineUpdateFeedURL").value_or("");
}

}  // namespace

const std::shared_ptr<UpdateManager>& UpdateManager::shared() {
    static NoDestructor<std::shared_ptr<UpdateManager>> manager([] {
        auto updater = updates::Updater::make({.feedURL = releaseFeedURL(),
                                               .currentVersion = MainBundle::string("CFBundleShortVersionString").value_or(""),
                                               .applicationName = "Corvaline"});
        return std::make_shared<UpdateManager>(
            std::make_shared<StandardUpdateManagingDriver>(updater),
            UserDefaults::standard(), [] { return Clock::now(); }, updater);
    }());
    return *manager;
}

UpdateManager::UpdateManager(std::shared_ptr<UpdateManagingDriver> driver, std::shared_ptr<UserDefaults> userDefaults,
                             DateProvider dateProvider, std::shared_ptr<updates::Updater> standardUpdater)
    : updateDriver_(std::move(driver)),
      standardUpdater_(std::move(standardUpdater)),
      userDefaults_(std::move(userDefaults)),
      dateProvider_(std::move(dateProvider)) {}

UpdateManager::~UpdateManager() {
    if (monthlyReminderTask_) monthlyReminderTask_->cancel();
}

void UpdateManager::start(std::weak_ptr<MonthlyUpdateReminderPresenting> monthlyReminderPresenter) {
    CORVALINE_ASSERT_MAIN_THREAD();
    monthlyReminderPresenter_ = std::move(monthlyReminderPresenter);
    updateDriver_->startUpdating();
    scheduleMonthlyReminderIfNeeded();
}

void UpdateManager::checkForUpdates() {
    CORVALINE_ASSERT_MAIN_THREAD();
    updateDriver_->startUpdating();
    if (!updateDriver_->automaticallyChecksForUpdates()) {
        recordMonthlyReminderMoment();
        scheduleMonthlyReminderIfNeeded();
    }
    updateDriver_->checkForUpdates();
}

void UpdateManager::setAutomaticallyChecksForUpdates(bool enabled, bool resetMonthlyReminderClock) {
    CORVALINE_ASSERT_MAIN_THREAD();
    updateDriver_->setAutomaticallyChecksForUpdates(enabled);
    if (!enabled && resetMonthlyReminderClock) recordMonthlyReminderMoment();
    scheduleMonthlyReminderIfNeeded();
}

bool UpdateManager::automaticallyChecksForUpdates() const { return updateDriver_->automaticallyChecksForUpdates(); }

void UpdateManager::setAutomaticallyChecksForUpdates(bool enabled) {
    CORVALINE_ASSERT_MAIN_THREAD();
    updateDriver_->setAutomaticallyChecksForUpdates(enabled);
    scheduleMonthlyReminderIfNeeded();
}

bool UpdateManager::automaticallyDownloadsUpdates() const { return updateDriver_->automaticallyDownloadsUpdates(); }

void UpdateManager::setAutomaticallyDownloadsUpdates(bool enabled) { updateDriver_->setAutomaticallyDownloadsUpdates(enabled); }

std::optional<Date> UpdateManager::lastMonthlyReminderAt() const { return userDefaults_->date(lastMonthlyReminderAtKey); }

void UpdateManager::recordMonthlyReminderMoment() { userDefaults_->setDate(lastMonthlyReminderAtKey, dateProvider_()); }

void UpdateManager::scheduleMonthlyReminderIfNeeded() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (monthlyReminderTask_) monthlyReminderTask_->cancel();
    monthlyReminderTask_.reset();
    if (monthlyReminderPresenter_.expired()) return;
    const bool automatic = updateDriver_->automaticallyChecksForUpdates();
    if (automatic) return;
    const double delay = MonthlyUpdateReminderPolicy::timeUntilDue(automatic, lastMonthlyReminderAt(), dateProvider_(),
                                                                   MonthlyUpdateReminderPolicy::interval)
                             .value_or(0);
    monthlyReminderTask_ = Task<void>::start([weakManager = weak_from_this(), delay]() -> Async<void> {
        if (delay > 0) {
            const auto nanoseconds = std::chrono::nanoseconds(static_cast<int64_t>(std::llround(delay * 1e9)));
            if (!co_await sleepFor(nanoseconds)) co_return;
        }
        if (isCurrentTaskCancelled()) co_return;
        if (auto manager = weakManager.lock()) {
            manager->monthlyReminderTask_.reset();
        } else {
            co_return;
        }
        co_await showMonthlyReminderIfNeeded(weakManager);
    });
}

Async<void> UpdateManager::showMonthlyReminderIfNeeded(std::weak_ptr<UpdateManager> weakManager) {
    std::shared_ptr<MonthlyUpdateReminderPresenting> presenter;
    {
        auto manager = weakManager.lock();
        if (!manager) co_return;
        presenter = manager->monthlyReminderPresenter_.lock();
        if (!presenter || manager->isPresentingMonthlyReminder_) co_return;
        const Date now = manager->dateProvider_();
        const bool automatic = manager->updateDriver_->automaticallyChecksForUpdates();
        const std::optional<Date> last = manager->lastMonthlyReminderAt();
        if (automatic) {
            manager->scheduleMonthlyReminderIfNeeded();
            co_return;
        }
        if (last && MonthlyUpdateReminderPolicy::timeUntilDue(automatic, last, now).value_or(0) > 0) {
            manager->scheduleMonthlyReminderIfNeeded();
            co_return;
        }
        // Stored before the alert: a reminder the application quits under still counts as shown.
        manager->isPresentingMonthlyReminder_ = true;
        manager->userDefaults_->setDate(lastMonthlyReminderAtKey, now);
    }
    const MonthlyUpdateReminderDecision decision = co_await presenter->showMonthlyUpdateReminder();
    presenter.reset();
    auto manager = weakManager.lock();
    if (!manager) co_return;
    manager->isPresentingMonthlyReminder_ = false;
    if (decision == MonthlyUpdateReminderDecision::checkNow) {
        manager->checkForUpdates();
    } else {
        manager->scheduleMonthlyReminderIfNeeded();
    }
}

}  // namespace corvaline
