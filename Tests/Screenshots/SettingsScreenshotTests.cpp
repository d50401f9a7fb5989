#include "Tests/Application/UI/Settings/SettingsTestSupport.h"
#include "Tests/Screenshots/ScreenshotCheck.h"

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class SettingsScreenshotTest : public SettingsTest {
protected:
    void SetUp() override {
        ScreenshotCheck::requireDisplay();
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
