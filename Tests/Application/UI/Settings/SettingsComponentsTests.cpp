#include "Application/UI/Settings/SettingsColors.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/SymbolImage.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace views;

std::vector<std::string> kinds(const std::vector<SettingsRow>& rows) {
    std::vector<std::string> result;
    for (const SettingsRow& row : rows) result.push_back(row.is<SettingsCardDivider>() ? "divider" : "row");
    return result;
}

SettingsInfoRow info(std::string title, std::optional<std::string> subtitle = std::nullopt) {
    return {.systemImage = "number", .tint = ViewColor::blue(), .title = std::move(title), .subtitle = std::move(subtitle)};
}

TEST(SettingsComponentsTest, RowsAreSeparatedByOneDividerBetweenNeighbours) {
    EXPECT_TRUE(SettingsRow::separated({}).empty());
    EXPECT_EQ(kinds(SettingsRow::separated({SettingsRow::info(info("a"))})), (std::vector<std::string>{"row"}));
    EXPECT_EQ(kinds(SettingsRow::separated({SettingsRow::info(info("a")), SettingsRow::info(info("b")),
                                            SettingsRow::info(info("c"))})),
              (std::vector<std::string>{"row", "divider", "row", "divider", "row"}));
}

TEST(SettingsComponentsTest, TheSwitchAsksForTheOtherPositionAndReadsOnOrOff) {
    std::vector<bool> asked;
    SettingsToggleRow row{.title = "Open at login", .isOn = true, .setIsOn = [&](bool on) { asked.push_back(on); }};
    EXPECT_EQ(row.accessibilityValue(), "On");
    row.flip();
    EXPECT_EQ(asked, (std::vector<bool>{false}));
    EXPECT_TRUE(row.isOn) << "the row does not flip itself";
    row.isOn = false;
    EXPECT_EQ(row.accessibilityValue(), "Off");
    SettingsToggleRow{.title = "Without a binding"}.flip();
}

TEST(SettingsComponentsTest, ThePaletteIsNamedSystemColours) {
    EXPECT_EQ(SettingsColors::windowBackground, SettingsColors::detailBackground);
    EXPECT_EQ(SettingsColors::sidebarBackground, ViewColor::of(ViewColor::Role::underPageBackground, 0.72));
    EXPECT_EQ(SettingsColors::sidebarSelection, ViewColor::primary(0.13));
    EXPECT_EQ(SettingsColors::cardBackground, ViewColor::of(ViewColor::Role::controlBackground, 0.82));
    EXPECT_EQ(SettingsColors::elevatedCardBackground, ViewColor::of(ViewColor::Role::controlBackground));
    EXPECT_EQ(SettingsColors::divider, ViewColor::of(ViewColor::Role::separator, 0.7));
    EXPECT_EQ(SettingsColors::subtleStroke, ViewColor::primary(0.07));
    EXPECT_EQ((SettingsStatusHeader{.tint = ViewColor::green()}.circleFill()), ViewColor::green(0.16));
    EXPECT_FALSE(SymbolImage::glyph(SettingsActionRow::chevronSymbol).empty());
}

// The widgets, offscreen.
class SettingsComponentWidgetsTest : public ::testing::Test {
protected:
    template <class T = QWidget>
    static std::vector<T*> named(QWidget* root, const char* name) {
        std::vector<T*> found;
        for (T* child : root->findChildren<T*>(name)) found.push_back(child);
        return found;
    }
    static QString text(QWidget* root, const char* name) {
        auto labels = root->findChildren<QLabel*>(name);
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
};

TEST_F(SettingsComponentWidgetsTest, ASectionShowsItsFooterOnlyWhenItHasOne) {
    std::unique_ptr<QWidget> bare(makeSettingsSection({.title = "Version", .footer = std::nullopt},
                                                      {makeSettingsInfoRow(info("Installed version"))}));
    EXPECT_EQ(text(bare.get(), "settingsSectionTitle"), "Version");
    EXPECT_EQ(named(bare.get(), "settingsCard").size(), 1u);
    EXPECT_TRUE(named(bare.get(), "settingsSectionFooter").empty());

    std::unique_ptr<QWidget> footed(makeSettingsSection(SettingsSectionContent{
        .section = {.title = "Startup", .footer = "Starts quietly."},
        .rows = SettingsRow::separated({SettingsRow::info(info("a")), SettingsRow::info(info("b"))}),
    }));
    EXPECT_EQ(text(footed.get(), "settingsSectionFooter"), "Starts quietly.");
    EXPECT_EQ(named(footed.get(), "settingsInfoRow").size(), 2u);
    ASSERT_EQ(named(footed.get(), "settingsCardDivider").size(), 1u);
    footed->resize(400, footed->sizeHint().height());
    footed->show();
    QWidget* divider = named(footed.get(), "settingsCardDivider").front();
    EXPECT_EQ(divider->height(), 1);
    EXPECT_EQ(divider->layout()->contentsMargins().left(), 14);
}

TEST_F(SettingsComponentWidgetsTest, ThePaneColumnStaysWithin560PointsAndScrollsWhenTall) {
    std::vector<QWidget*> sections;
    for (int i = 0; i < 12; ++i) {
        sections.push_back(makeSettingsSection({.title = "Section", .footer = std::nullopt}, {makeSettingsInfoRow(info("Row"))}));
    }
    std::unique_ptr<QScrollArea> pane(makeSettingsPane(
        {.title = "A pane title long enough to be cut rather than wrap onto a second line of the title block",
         .subtitle = "Subtitle"},
        sections));
    pane->resize(1400, 300);
    pane->show();
    QWidget* column = named(pane.get(), "settingsPaneColumn").front();
    EXPECT_EQ(column->width(), 560);
    EXPECT_EQ(column->x(), 28);
    EXPECT_GT(pane->verticalScrollBar()->maximum(), 0) << "content taller than the pane scrolls";
    auto* title = pane->findChild<QLabel*>("settingsPaneTitle");
    EXPECT_FALSE(title->wordWrap());
    EXPECT_LE(title->width(), 560);
    EXPECT_TRUE(column->isAncestorOf(title)) << "the title block scrolls with the page";
}

TEST_F(SettingsComponentWidgetsTest, ALongSubtitleWrapsAndMakesTheRowTaller) {
    std::unique_ptr<QWidget> shortRow(makeSettingsInfoRow(info("Title", "Short")));
    std::unique_ptr<QWidget> longRow(makeSettingsInfoRow(
        info("Title", "A subtitle that runs on and on, far longer than one line of a narrow card can hold, so it wraps.")));
    for (QWidget* row : {shortRow.get(), longRow.get()}) {
        row->resize(300, row->heightForWidth(300));
        row->show();
    }
    EXPECT_GT(longRow->heightForWidth(300), shortRow->heightForWidth(300));
}

TEST_F(SettingsComponentWidgetsTest, AStatusHeaderShowsACapsuleOnlyWithTrailingText) {
    SettingsStatusHeader header{.systemImage = "checkmark", .tint = ViewColor::green(), .title = "Active", .subtitle = "Ready.", .trailingText = std::nullopt};
    std::unique_ptr<QWidget> bare(makeSettingsStatusHeader(header));
    EXPECT_TRUE(named(bare.get(), "settingsStatusTrailing").empty());
    header.trailingText = "12 accepted";
    std::unique_ptr<QWidget> withText(makeSettingsStatusHeader(header));
    ASSERT_EQ(named(withText.get(), "settingsStatusTrailing").size(), 1u);
    EXPECT_EQ(text(withText.get(), "settingsTrailingText"), "12 accepted");
}

TEST_F(SettingsComponentWidgetsTest, TheSwitchRequestsAndKeepsItsPositionAndTheActionRowRunsItsAction) {
    std::vector<bool> asked;
    std::unique_ptr<QWidget> toggle(makeSettingsToggleRow(
        {.title = "Check automatically", .isOn = false, .setIsOn = [&](bool on) { asked.push_back(on); }, .trailing = SettingsBadge{.text = "Active", .tint = ViewColor::orange()}}));
    auto* control = toggle->findChild<SettingsSwitch*>("settingsSwitch");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->accessibleName(), "Check automatically");
    EXPECT_EQ(control->accessibleDescription(), "Off");
    EXPECT_EQ(text(toggle.get(), "settingsBadgeText"), "Active");
    control->click();
    EXPECT_EQ(asked, (std::vector<bool>{true}));
    EXPECT_FALSE(control->isOn());

    int runs = 0;
    std::unique_ptr<QWidget> action(makeSettingsActionRow(
        {.systemImage = "arrow.triangle.2.circlepath", .tint = ViewColor::blue(), .title = "Check now", .action = [&] { ++runs; }}));
    static_cast<QAbstractButton*>(action.get())->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(text(action.get(), "settingsRowTitle"), "Check now");
}

}  // namespace
}  // namespace corvaline
