#include "Application/UI/Settings/AppCompatibilityPane.h"
#include "Application/UI/Settings/AppCompatibilityPaneWidget.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Tests/Application/UI/Settings/SettingsPageTestSupport.h"
#include "Tests/Screenshots/ScreenshotCheck.h"

#include <cstdlib>

namespace corvaline::testing {
namespace {

class AppsPageScreenshotTest : public SettingsPageTest {
protected:
    void SetUp() override {
        if (const auto& reason = ScreenshotCheck::unavailableReason()) {
            if (std::getenv("CI")) FAIL() << "the screenshot checks need Xvfb under CI: " << *reason;
            GTEST_SKIP() << "no virtual display, screenshot checks skipped: " << *reason;
        }
    }

    desktop::OffscreenEventLoopHarness harness{executor};
};

TEST_F(AppsPageScreenshotTest, TheAppsPageWithOneRowExpandedMatchesItsGoldenImage) {
    // One host installed, so both kinds of icon show.
    desktop::RunningApplication host;
    host.processIdentifier = 4321;
    host.bundleIdentifier = "com.openai.codex";
    host.localizedName = "ChatGPT";
    host.bundleLocation = "/Applications/ChatGPT.app";
    host.iconName = "chatgpt-icon";
    world().launch(host);

    auto pane = std::make_shared<AppCompatibilityPane>(appState);
    pane->toggle("claude");
    AppCompatibilityPaneWidget page(pane);
    // The detail area of a settings window at its size at creation (sidebar and line beside it).
    page.resize(720 - 204 - 1, 540);
    page.show();
    ASSERT_TRUE(harness.settle());
    ScreenshotCheck::expectMatchesGolden(page, "settings-apps-expanded");
}

}  // namespace
}  // namespace corvaline::testing
