#include "Tests/Application/UI/Settings/SettingsTestSupport.h"
#include "Tests/Screenshots/ScreenshotCheck.h"

#include <cstdlib>

namespace corvaline::testing {
namespace {

class SettingsScreenshotTest : public SettingsTest {
protected:
    void SetUp() override {
        if (const auto& reason = ScreenshotCheck::unavailableReason()) {
            if (std::getenv("CI")) FAIL() << "the screenshot checks need Xvfb under CI: " << *reason;
            GTEST_SKIP() << "no virtual display, screenshot checks skipped: " << *reason;
        }
    }
};

TEST_F(SettingsScreenshotTest, TheGeneralPageMatchesItsGoldenImage) {
    ProductivityStatsStore::Payload stored;
    stored.allTimeAcceptedCount = 1234;
    const std::string payload = *ProductivityStatsStore::encoded(stored);
    defaults->setData(ProductivityStatsStore::payloadKey, PreferenceData(payload.begin(), payload.end()));
    settings->setAutomaticUpdateChecks(false);
    appState->setReady();

    SettingsViewWidget& shown = window();
    ASSERT_EQ(shown.size(), QSize(720, 540));
    ScreenshotCheck::expectMatchesGolden(shown, "settings-general");
}

}  // namespace
}  // namespace corvaline::testing
