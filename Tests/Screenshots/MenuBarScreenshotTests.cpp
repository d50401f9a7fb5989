#include "Tests/Application/UI/MenuBar/MenuBarTestSupport.h"
#include "Tests/Screenshots/ScreenshotCheck.h"

#include <cstdlib>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class MenuBarScreenshotTest : public MenuBarTest {
protected:
    void SetUp() override {
        if (const auto& reason = ScreenshotCheck::unavailableReason()) {
            if (std::getenv("CI")) FAIL() << "the screenshot checks need Xvfb under CI: " << *reason;
            GTEST_SKIP() << "no virtual display, screenshot checks skipped: " << *reason;
        }
    }
};

// No tray host runs on the virtual display, so the popover's content is shown by itself.
TEST_F(MenuBarScreenshotTest, TheRuntimePopoverMatchesItsGoldenImage) {
    ProductivityStatsStore::Payload stored;
    stored.allTimeAcceptedCount = 1234;
    stored.allTimeAcceptedWordCount = 9000;
    stored.allTimeTimeSavingAcceptedCount = 1234;
    const std::string payload = *ProductivityStatsStore::encoded(stored);
    defaults->setData(ProductivityStatsStore::payloadKey, PreferenceData(payload.begin(), payload.end()));
    completeOnboarding();
    appState->setReady();

    MenuBarViewWidget shown(MenuBarView{.environment = environment()});
    shown.show();
    settle();
    ASSERT_EQ(shown.width(), 318);
    ASSERT_EQ(shown.content().variant, MenuBarContent::Variant::runtime);
    ScreenshotCheck::expectMatchesGolden(shown, "menubar-popover-runtime");
}

}  // namespace
}  // namespace corvaline::testing
