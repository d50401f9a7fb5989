#include "Tests/Application/UI/Onboarding/OnboardingViewTestSupport.h"
#include "Tests/Screenshots/ScreenshotCheck.h"

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class OnboardingScreenshotTest : public OnboardingViewTest {
protected:
    void SetUp() override {
        ScreenshotCheck::requireDisplay();
    }
};

TEST_F(OnboardingScreenshotTest, TheFiveStepsMatchTheirGoldenImages) {
    manager->holdRuns = true;
    OnboardingViewWidget& shown = window();
    ASSERT_EQ(shown.size(), QSize(780, 600));
    ScreenshotCheck::expectMatchesGolden(shown, "onboarding-1-welcome");

    view->advanceStep();
    settle();
    ScreenshotCheck::expectMatchesGolden(shown, "onboarding-2-access");

    grantAccess();
    view->advanceStep();
    settle();
    ModelDownloadManager::DownloadProgress report;
    report.phase = ModelDownloadManager::DownloadPhase::downloading;
    report.statusText = "Downloading";
    report.fraction = 0.425;
    report.isFractionDeterminate = true;
    report.bytesPerSecond = 2'500'000;
    report.estimatedRemainingSeconds = 125;
    manager->report(ModelDownloadManager::DownloadState::progress(report));
    settle();
    ScreenshotCheck::expectMatchesGolden(shown, "onboarding-3-model");

    manager->runs.releaseOne();
    settle();
    manager->report(ModelDownloadManager::DownloadState::completed());
    settle();
    view->advanceStep();
    settle();
    ASSERT_NE(shown.practiceField(), nullptr);
    ScreenshotCheck::expectMatchesGolden(shown, "onboarding-4-demo");

    view->advanceStep();
    settle();
    ScreenshotCheck::expectMatchesGolden(shown, "onboarding-5-ready");
}

}  // namespace
}  // namespace corvaline::testing
