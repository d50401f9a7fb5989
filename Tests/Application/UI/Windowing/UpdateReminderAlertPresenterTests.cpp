#include "Application/UI/Windowing/UpdateReminderAlertPresenter.h"

#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Decision = MonthlyUpdateReminderDecision;

class UpdateReminderAlertPresenterTest : public ::testing::Test {
protected:
    UpdateReminderAlertPresenterTest() { desktop().reset(); }
    ~UpdateReminderAlertPresenterTest() override {
        while (desktop().answerAlert(std::nullopt)) {
        }
        executor.runUntilIdle();
        desktop().reset();
    }
    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }

    Task<Decision> show() {
        return Task<Decision>::start([presenter = presenter]() -> Async<Decision> {
            co_return co_await presenter->showMonthlyUpdateReminder();
        });
    }

    TestExecutor executor;
    std::shared_ptr<UpdateReminderAlertPresenter> presenter = std::make_shared<UpdateReminderAlertPresenter>();
};

TEST_F(UpdateReminderAlertPresenterTest, theFirstButtonChecksNowAndAnyOtherAnswerWaits) {
    struct Case {
        std::optional<size_t> answer;
        Decision decision;
    };
    for (const Case& c : {Case{0, Decision::checkNow}, Case{1, Decision::notNow}, Case{std::nullopt, Decision::notNow}}) {
        desktop().reset();
        Task<Decision> task = show();
        executor.runUntilIdle();
        // The answer is awaited: the main thread goes on while the alert is up.
        ASSERT_EQ(desktop().waitingAlertCount(), 1u);
        EXPECT_FALSE(task.isFinished());
        ASSERT_TRUE(desktop().answerAlert(c.answer));
        executor.runUntilIdle();
        EXPECT_EQ(task.result(), c.decision);
    }
    const std::vector<desktop::AlertRecord> alerts = desktop().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert,
              (desktop::Alert{.style = desktop::AlertStyle::informational,
                              .messageText = "Check for Corvaline updates?",
                              .informativeText = "Automatic weekly checks are off. Corvaline can do a quick manual check "
                                                 "now, or remind you again next month.",
                              .buttons = {"Check for Updates", "Not Now"}}));
}

}  // namespace
}  // namespace corvaline
