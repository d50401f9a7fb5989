#include "Application/UI/Settings/AboutSettingsPane.h"
#include "Application/UI/Settings/AboutSettingsPaneWidget.h"
#include "Application/UI/ProductWebSite.h"
#include "Platform/Core/MainBundle.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(AboutSettingsPaneTest, TheVersionTextTakesOnlyTextsAndFallsBackForEachPart) {
    struct Case {
        BundleInfoDictionary info;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{{"CFBundleShortVersionString", std::string("2.3.1")}, {"CFBundleVersion", std::string("57")}}, "2.3.1 (57)"},
        {{}, "1.0.0 (1)"},
        {{{"CFBundleShortVersionString", std::string("2.3.1")}, {"CFBundleVersion", int64_t{57}}}, "2.3.1 (1)"},
        {{{"CFBundleShortVersionString", 2.5}, {"CFBundleVersion", std::string("9")}}, "1.0.0 (9)"},
    };
    for (const Case& entry : cases) {
        ScopedMainBundleInfo info(entry.info);
        EXPECT_EQ(AboutSettingsPane::versionText(), entry.expected);
    }
    ScopedMainBundleInfo info({{"CFBundleShortVersionString", std::string("3.0")}, {"CFBundleVersion", std::string("7")}});
    const SettingsInfoRow row = AboutSettingsPane::versionRow();
    EXPECT_EQ(row.systemImage, "number");
    EXPECT_EQ(row.tint, ViewColor::secondary());
    EXPECT_EQ(row.title, "Installed version");
    EXPECT_EQ(row.trailing, SettingsTrailing(SettingsTrailingText{.text = "3.0 (7)"}));
}

TEST(AboutSettingsPaneTest, EachLegalLinkOpensItsPageOfTheWebSite) {
    desktop::SimulatedDesktop::shared().reset();
    std::unique_ptr<QWidget> page(makeAboutSettingsPane());
    auto rows = page->findChildren<QAbstractButton*>("aboutLinkRow");
    ASSERT_EQ(rows.size(), 3);
    std::vector<std::string> opened;
    for (QAbstractButton* row : rows) row->click();
    for (const auto& request : desktop::SimulatedDesktop::shared().requests()) opened.push_back(request.url);
    const std::string site = "https://" + std::string(ProductWebSite::host());
    EXPECT_EQ(opened, (std::vector<std::string>{site + "/privacy", site + "/terms", site + "/contact"}));
    EXPECT_EQ(rows[0]->accessibleName(), "Privacy Policy");
    EXPECT_EQ(rows[1]->accessibleName(), "Terms of Service");
    EXPECT_EQ(rows[2]->accessibleName(), "Contact");

    auto* description = page->findChild<QLabel*>("aboutDescription");
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->wordWrap());
    EXPECT_TRUE(description->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(AboutSettingsPane::tagline().empty());
    EXPECT_EQ(page->findChild<QLabel*>("aboutRightsLine")->text().toStdString(), AboutSettingsPane::rightsLine());
}

}  // namespace
}  // namespace corvaline
