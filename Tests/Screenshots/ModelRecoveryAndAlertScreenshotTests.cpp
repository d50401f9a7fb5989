#include "Application/UI/Windowing/AccessibilityPermissionAlertPresenter.h"
#include "Application/UI/Windowing/ApplicationWindowPresenter.h"
#include "Platform/Desktop/AlertWindows.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Desktop/TopLevelWindowContent.h"
#include "Tests/Application/UI/ModelRecovery/ModelRecoveryTestSupport.h"
#include "Tests/Screenshots/ScreenshotCheck.h"

#include <QtWidgets/QWidget>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class ModelRecoveryScreenshotTest : public ModelRecoveryWindowTest {
protected:
    void SetUp() override {
        ScreenshotCheck::requireDisplay();
        desktop::SimulatedDesktop::shared().reset();
    }
    void TearDown() override {
        while (desktop::SimulatedDesktop::shared().answerAlert(std::nullopt)) {
        }
        settle();
        desktop::SimulatedDesktop::shared().reset();
    }
};

TEST_F(ModelRecoveryScreenshotTest, TheModelWindowWhileDownloadingMatchesItsGoldenImage) {
    ModelDownloadManager::DownloadProgress report;
    report.phase = ModelDownloadManager::DownloadPhase::downloading;
    report.statusText = "Downloading";
    report.fraction = 0.425;
    report.isFractionDeterminate = true;
    report.bytesPerSecond = 2'500'000;
    report.estimatedRemainingSeconds = 125;
    downloading(report);

    auto presenter = ApplicationWindowPresenter::make(appState, nullptr);
    presenter->openModelRecovery(coordinator);
    settle();
    QWidget* window = desktop::toolkitWindow(*presenter->modelRecoveryWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->size(), QSize(500, 380));
    ScreenshotCheck::expectMatchesGolden(*window, "model-recovery-downloading");
    presenter->closeModelRecovery();
}

TEST_F(ModelRecoveryScreenshotTest, TheAccessibilityPrimerAlertMatchesItsGoldenImage) {
    AccessibilityPermissionAlertPresenter presenter;
    auto answer = Task<AccessibilityPermissionPresenterDecision>::start(
        [&presenter]() -> Async<AccessibilityPermissionPresenterDecision> {
            co_return co_await presenter.showAccessibilityPermissionPrimer();
        });
    settle();
    ASSERT_EQ(desktop::shownAlertWindows().size(), 1u);
    ScreenshotCheck::expectMatchesGolden(*desktop::shownAlertWindows().front(), "accessibility-primer-alert");
    ASSERT_TRUE(desktop::SimulatedDesktop::shared().answerAlert(0));
    settle();
    EXPECT_EQ(answer.result(), AccessibilityPermissionPresenterDecision::retry);
    EXPECT_TRUE(desktop::shownAlertWindows().empty());
}

}  // namespace
}  // namespace corvaline::testing
