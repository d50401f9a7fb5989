#include "Application/UI/Settings/AppCompatibilityPaneWidget.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Tests/Application/UI/Settings/SettingsTestSupport.h"
#include "Tests/Screenshots/ScreenshotCheck.h"

#include <QtWidgets/QAbstractButton>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class AppsPageScreenshotTest : public SettingsTest {
protected:
    AppsPageScreenshotTest() { desktop::SimulatedDesktop::shared().reset(); }
    ~AppsPageScreenshotTest() override { desktop::SimulatedDesktop::shared().reset(); }

    void SetUp() override {
        ScreenshotCheck::requireDisplay();
    }
};

TEST_F(AppsPageScreenshotTest, TheAppsPageWithOneRowExpandedMatchesItsGoldenImage) {
    // One host installed, so both kinds of icon show.
    desktop::RunningApplication host;
    host.processIdentifier = 4321;
    host.bundleIdentifier = "com.openai.codex";
    host.localizedName = "ChatGPT";
    host.bundleLocation = "/Applications/ChatGPT.app";
    host.iconName = "chatgpt-icon";
    desktop::SimulatedDesktop::shared().launch(host);

    SettingsViewWidget& shown = window();
    shown.sidebarButtons()[static_cast<std::size_t>(SettingsTab::apps)]->click();
    settle();
    auto* page = dynamic_cast<AppCompatibilityPaneWidget*>(shown.pageWidget());
    ASSERT_NE(page, nullptr);
    page->rowButton("claude")->click();
    settle();
    ASSERT_NE(page->reportButton(), nullptr);
    ASSERT_EQ(shown.size(), QSize(720, 540));
    ScreenshotCheck::expectMatchesGolden(shown, "settings-apps-expanded");
}

}  // namespace
}  // namespace corvaline::testing
