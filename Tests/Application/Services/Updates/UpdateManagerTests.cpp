#include "Application/Services/Updates/UpdateManager.h"

#include "Application/Services/Updates/MonthlyUpdateReminderPolicy.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using Decision = MonthlyUpdateReminderDecision;
constexpr double day = 86400;
constexpr auto oneDay = std::chrono::hours(24);

TEST(MonthlyUpdateReminderPolicy, countsThirtyDaysFromTheLastReminder) {
    const Date now{.secondsSince1970 = 1'700'000'000};
    struct Case {
        bool automatic;
        std::optional<double> daysSinceLast;
        std::optional<double> timeUntilDue;
        bool due;
    };
    const std::vector<Case> cases = {
        {true, std::nullopt, std::nullopt, false},
        {true, 40, std::nullopt, false},
        {false, std::nullopt, 0, true},
        {false, 29, day, false},
        {false, 30, 0, true},
        {false, 31, 0, true},
        {false, -5, 35 * day, false},  // the clock was set back
    };
    for (const Case& c : cases) {
        std::optional<Date> last;
        if (c.daysSinceLast) last = now.addingTimeInterval(-*c.daysSinceLast * day);
        EXPECT_EQ(MonthlyUpdateReminderPolicy::timeUntilDue(c.automatic, last, now), c.timeUntilDue);
        EXPECT_EQ(MonthlyUpdateReminderPolicy::isDue(c.automatic, last, now), c.due);
    }
    EXPECT_EQ(MonthlyUpdateReminderPolicy::interval, 30 * day);
}

class CountingDriver final : public UpdateManagingDriver {
public:
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automaticChecks = enabled; }
    bool automaticallyDownloadsUpdates() const override { return automaticDownloads; }
    void setAutomaticallyDownloadsUpdates(bool enabled) override { automaticDownloads = enabled; }
    void startUpdating() override { ++starts; }
    void checkForUpdates() override { ++checks; }

    bool automaticChecks = true;
    bool automaticDownloads = false;
    int starts = 0;
    int checks = 0;
};

// Holds each reminder until the test answers it.
class HeldPresenter final : public MonthlyUpdateReminderPresenting {
public:
    Async<Decision> showMonthlyUpdateReminder() override {
        ++shown;
        auto hold = [this](Continuation<Decision> continuation) { waiting.push_back(continuation); };
        co_return co_await withContinuation<Decision>(hold);
    }
    void answer(Decision decision) {
        ASSERT_FALSE(waiting.empty());
        Continuation<Decision> continuation = waiting.front();
        waiting.erase(waiting.begin());
        continuation.resume(decision);
    }

    int shown = 0;
    std::vector<Continuation<Decision>> waiting;
};

class UpdateManagerTest : public ::testing::Test {
protected:
    UpdateManagerTest() { executor.setDate(Date{.secondsSince1970 = 1'700'000'000}); }
    ~UpdateManagerTest() override {
        while (!presenter->waiting.empty()) presenter->answer(Decision::notNow);
        executor.runUntilIdle();
        manager.reset();
    }

    std::optional<Date> stored() const { return temporary.defaults()->date(UpdateManager::lastMonthlyReminderAtKey); }
    void runAhead(std::chrono::nanoseconds duration) {
        executor.advance(duration);
        executor.runUntilIdle();
    }

    TestExecutor executor;
    TemporaryUserDefaults temporary;
    std::shared_ptr<CountingDriver> driver = std::make_shared<CountingDriver>();
    std::shared_ptr<HeldPresenter> presenter = std::make_shared<HeldPresenter>();
    std::shared_ptr<UpdateManager> manager =
        std::make_shared<UpdateManager>(driver, temporary.defaults(), [] { return Clock::now(); });
};

TEST_F(UpdateManagerTest, withChecksOffAndNoStoredMomentTheReminderComesOnALaterTurnAndThenEveryThirtyDays) {
    driver->automaticChecks = false;
    manager->start(presenter);
    EXPECT_EQ(driver->starts, 1);
    EXPECT_EQ(presenter->shown, 0);
    executor.runUntilIdle();
    EXPECT_EQ(presenter->shown, 1);
    EXPECT_TRUE(manager->isPresentingMonthlyReminder());
    const Date shownAt = Clock::now();
    EXPECT_EQ(stored(), shownAt);

    runAhead(2 * oneDay);  // the user takes a while to answer
    presenter->answer(Decision::notNow);
    executor.runUntilIdle();
    EXPECT_FALSE(manager->isPresentingMonthlyReminder());
    EXPECT_EQ(stored(), shownAt);
    runAhead(28 * oneDay - 1s);
    EXPECT_EQ(presenter->shown, 1);
    runAhead(1s);
    EXPECT_EQ(presenter->shown, 2);

    // "Check for Updates": a manual check that counts as this month's reminder.
    presenter->answer(Decision::checkNow);
    executor.runUntilIdle();
    EXPECT_EQ(driver->checks, 1);
    EXPECT_EQ(driver->starts, 2);
    EXPECT_EQ(stored(), Clock::now());
    runAhead(30 * oneDay - 1s);
    EXPECT_EQ(presenter->shown, 2);
    runAhead(1s);
    EXPECT_EQ(presenter->shown, 3);
}

TEST_F(UpdateManagerTest, nothingIsScheduledBeforeStartAndSwitchingChecksOnCancelsTheWait) {
    manager->setAutomaticallyChecksForUpdates(false, /*resetMonthlyReminderClock=*/true);
    const Date switchedOffAt = Clock::now();
    EXPECT_EQ(stored(), switchedOffAt);
    EXPECT_FALSE(manager->hasPendingMonthlyReminder());
    runAhead(40 * oneDay);
    EXPECT_EQ(presenter->shown, 0);

    // Started 40 days after the switch: already due.
    manager->start(presenter);
    executor.runUntilIdle();
    EXPECT_EQ(presenter->shown, 1);
    presenter->answer(Decision::notNow);
    executor.runUntilIdle();
    EXPECT_TRUE(manager->hasPendingMonthlyReminder());

    manager->setAutomaticallyChecksForUpdates(true, /*resetMonthlyReminderClock=*/false);
    EXPECT_FALSE(manager->hasPendingMonthlyReminder());
    runAhead(60 * oneDay);
    EXPECT_EQ(presenter->shown, 1);

    // Off again with the reset: 30 days from now, although the stored moment is 60 days old.
    manager->setAutomaticallyChecksForUpdates(false, /*resetMonthlyReminderClock=*/true);
    runAhead(30 * oneDay - 1s);
    EXPECT_EQ(presenter->shown, 1);
    runAhead(1s);
    EXPECT_EQ(presenter->shown, 2);
}

TEST_F(UpdateManagerTest, aManualCheckRestartsTheThirtyDaysOnlyWhileAutomaticChecksAreOff) {
    manager->start(presenter);
    const Date earlier = Clock::now().addingTimeInterval(-10 * day);
    temporary.defaults()->setDate(UpdateManager::lastMonthlyReminderAtKey, earlier);
    manager->checkForUpdates();
    EXPECT_EQ(driver->checks, 1);
    EXPECT_EQ(driver->starts, 2);
    EXPECT_EQ(stored(), earlier);
    EXPECT_FALSE(manager->hasPendingMonthlyReminder());

    driver->automaticChecks = false;
    manager->checkForUpdates();
    EXPECT_EQ(driver->checks, 2);
    EXPECT_EQ(stored(), Clock::now());
    EXPECT_TRUE(manager->hasPendingMonthlyReminder());
    runAhead(30 * oneDay - 1s);
    EXPECT_EQ(presenter->shown, 0);
    runAhead(1s);
    EXPECT_EQ(presenter->shown, 1);
}

TEST_F(UpdateManagerTest, noSecondAlertWhileOneIsUpAndNoneWithoutAPresenter) {
    driver->automaticChecks = false;
    manager->start(presenter);
    executor.runUntilIdle();
    ASSERT_EQ(presenter->shown, 1);
    // Another reminder falls due while the alert is up (the stored moment went away).
    temporary.defaults()->set(UpdateManager::lastMonthlyReminderAtKey, PreferenceValue(std::string("not a date")));
    manager->scheduleMonthlyReminderIfNeeded();
    executor.runUntilIdle();
    EXPECT_EQ(presenter->shown, 1);
    presenter->answer(Decision::notNow);
    executor.runUntilIdle();

    // The presenter is held weakly: once it is gone nothing is scheduled.
    auto gone = std::make_shared<HeldPresenter>();
    manager->start(gone);
    gone.reset();
    manager->scheduleMonthlyReminderIfNeeded();
    EXPECT_FALSE(manager->hasPendingMonthlyReminder());
}

TEST_F(UpdateManagerTest, aStoredMomentInTheFuturePostponesTheReminderByThatMuch) {
    driver->automaticChecks = false;
    temporary.defaults()->setDate(UpdateManager::lastMonthlyReminderAtKey, Clock::now().addingTimeInterval(5 * day));
    manager->start(presenter);
    runAhead(35 * oneDay - 1s);
    EXPECT_EQ(presenter->shown, 0);
    runAhead(1s);
    EXPECT_EQ(presenter->shown, 1);
    manager->setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(driver->automaticDownloads);
}

}  // namespace
}  // namespace corvaline
