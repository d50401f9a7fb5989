#include "Tests/Application/UI/Settings/SettingsTestSupport.h"

#include "Application/UI/Settings/GeneralSettingsPane.h"
#include "Application/UI/Settings/GeneralSettingsPaneWidget.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class GeneralSettingsPaneTest : public SettingsTest {
protected:
    const SettingsSectionContent& section(const SettingsPaneContent& content, std::string_view title) {
        const SettingsSectionContent* found = content.section(title);
        EXPECT_NE(found, nullptr) << title;
        static const SettingsSectionContent none;
        return found ? *found : none;
    }
    static std::vector<std::string> titles(const SettingsSectionContent& section) {
        std::vector<std::string> result;
        for (const SettingsRow& row : section.rows) {
            if (const auto* toggle = row.as<SettingsToggleRow>()) result.push_back("toggle:" + toggle->title);
            if (const auto* info = row.as<SettingsInfoRow>()) result.push_back("info:" + info->title);
            if (const auto* action = row.as<SettingsActionRow>()) result.push_back("action:" + action->title);
            if (row.is<SettingsCardDivider>()) result.push_back("divider");
        }
        return result;
    }
    SettingsToggleRow toggle(std::string_view sectionTitle) {
        GeneralSettingsPane pane(environment());
        const SettingsPaneContent content = pane.content();
        const SettingsToggleRow* row = section(content, sectionTitle).first<SettingsToggleRow>();
        EXPECT_NE(row, nullptr);
        return row ? *row : SettingsToggleRow{};
    }
};

TEST_F(GeneralSettingsPaneTest, TheStatusHeaderFollowsTheRunStateWithTheAcceptedTotal) {
    GeneralSettingsPane pane(environment());
    const SettingsPaneContent content = pane.content();
    EXPECT_EQ(content.pane.title, "General");
    EXPECT_EQ(content.pane.subtitle, "Status, startup, compatibility, and updates.");
    std::vector<std::string> sections;
    for (const auto& entry : content.sections) sections.push_back(entry.section.title);
    EXPECT_EQ(sections, (std::vector<std::string>{"Status", "Startup", "Compatibility", "Software Update"}));
    EXPECT_EQ(content.sections[0].section.footer, std::nullopt);

    // A fresh AppState is disabled while starting; a fresh install has accepted nothing.
    SettingsStatusHeader header = pane.statusHeader();
    EXPECT_EQ(header.systemImage, "exclamationmark");
    EXPECT_EQ(header.tint, ViewColor::red());
    EXPECT_EQ(header.title, "Starting...");
    EXPECT_EQ(header.subtitle, "Starting...");
    EXPECT_EQ(header.trailingText, "0 accepted");

    ProductivityStatsStore::Payload stored;
    stored.allTimeAcceptedCount = 1500;
    const std::string payload = *ProductivityStatsStore::encoded(stored);
    defaults->setData(ProductivityStatsStore::payloadKey, PreferenceData(payload.begin(), payload.end()));
    pane.appear();
    appState->setReady();
    header = pane.statusHeader();
    EXPECT_EQ((std::tuple{header.systemImage, header.tint, header.title}), (std::tuple{std::string("checkmark"), ViewColor::green(), std::string("Active")}));
    EXPECT_EQ(header.subtitle, "Corvaline is ready to suggest completions in supported apps.");
    EXPECT_EQ(header.trailingText, "1.5k accepted");

    appState->setPaused();
    header = pane.statusHeader();
    EXPECT_EQ((std::tuple{header.systemImage, header.tint, header.title}), (std::tuple{std::string("pause.fill"), ViewColor::orange(), std::string("Paused")}));
    EXPECT_EQ(header.subtitle, "Suggestions are hidden until you resume from the menu bar.");
    EXPECT_EQ(header.trailingText, "1.5k accepted") << "in every status";
}

TEST_F(GeneralSettingsPaneTest, ARefusedLoginChangeSpringsBackAndShowsTheErrorRow) {
    ASSERT_TRUE(settings->launchAtLogin().value());
    loginItem->unregisterFailure = "Autostart directory is read-only";
    toggle("Startup").flip();
    EXPECT_EQ(loginItem->unregisterCount, 1);
    EXPECT_EQ(loginItem->currentStatus, LoginItemStatus::enabled);
    GeneralSettingsPane pane(environment());
    const SettingsSectionContent startup = pane.startupSection();
    EXPECT_EQ(startup.section.footer, "Corvaline starts quietly in the menu bar so suggestions are ready when you begin writing.");
    EXPECT_EQ(titles(startup), (std::vector<std::string>{"toggle:Open Corvaline at login", "divider",
                                                         "info:Autostart directory is read-only"}));
    EXPECT_TRUE(startup.first<SettingsToggleRow>()->isOn) << "the switch shows the login item's real state";
    const SettingsInfoRow* error = startup.first<SettingsInfoRow>();
    EXPECT_EQ(error->systemImage, "exclamationmark.triangle.fill");
    EXPECT_EQ(error->tint, ViewColor::orange());

    // The next successful change clears the row.
    loginItem->unregisterFailure.reset();
    toggle("Startup").flip();
    EXPECT_EQ(loginItem->unregisterCount, 2);
    EXPECT_EQ(titles(pane.startupSection()), (std::vector<std::string>{"toggle:Open Corvaline at login"}));
    EXPECT_FALSE(pane.startupSection().first<SettingsToggleRow>()->isOn);
}

TEST_F(GeneralSettingsPaneTest, TheInlinePredictionSwitchTurnsTheSystemPreferenceOffAndOn) {
    GeneralSettingsPane pane(environment());
    SettingsSectionContent compatibility = pane.compatibilitySection();
    const SettingsToggleRow* row = compatibility.first<SettingsToggleRow>();
    EXPECT_EQ(row->title, "Disable macOS Inline Predictions");
    EXPECT_FALSE(row->isOn);
    EXPECT_EQ(row->trailing, SettingsTrailing(SettingsBadge{.text = "Active", .tint = ViewColor::orange()}));
    EXPECT_EQ(compatibility.section.footer,
              "macOS can show its own inline completions alongside Corvaline. Disabling them "
              "prevents overlapping suggestions.");

    row->flip();
    EXPECT_EQ(global->flag(AppSettings::inlinePredictionPreferenceKey), false);
    compatibility = pane.compatibilitySection();
    row = compatibility.first<SettingsToggleRow>();
    EXPECT_TRUE(row->isOn);
    EXPECT_EQ(row->trailing, SettingsTrailing(SettingsBadge{.text = "Disabled", .tint = ViewColor::green()}));
    EXPECT_EQ(compatibility.section.footer, "macOS inline predictions are disabled, so Corvaline can own the suggestion overlay.");

    row->flip();
    EXPECT_EQ(global->flag(AppSettings::inlinePredictionPreferenceKey), true);
    EXPECT_FALSE(pane.compatibilitySection().first<SettingsToggleRow>()->isOn);
}

TEST_F(GeneralSettingsPaneTest, UpdateSwitchReachesTheSettingsAndTheManualCheckOnlyShowsWhileAutomaticChecksAreOff) {
    GeneralSettingsPane pane(environment());
    SettingsSectionContent update = pane.softwareUpdateSection();
    EXPECT_EQ(titles(update), (std::vector<std::string>{"toggle:Check for updates automatically"}));
    EXPECT_EQ(update.section.footer, "Checks once per week for new versions.");

    update.first<SettingsToggleRow>()->flip();
    EXPECT_FALSE(settings->automaticUpdateChecks().value());
    EXPECT_FALSE(driver->automaticChecks) << "handed to the update manager";
    EXPECT_EQ(defaults->flag(AppSettings::automaticUpdateChecksKey), false);
    update = pane.softwareUpdateSection();
    EXPECT_EQ(titles(update), (std::vector<std::string>{"toggle:Check for updates automatically", "divider",
                                                        "action:Check for updates now"}));
    EXPECT_EQ(update.section.footer, "A gentle reminder appears once per month.");
    const SettingsActionRow* check = update.first<SettingsActionRow>();
    EXPECT_EQ(check->systemImage, "arrow.triangle.2.circlepath");
    EXPECT_EQ(check->tint, ViewColor::blue());
    check->activate();
    EXPECT_EQ(driver->checks, 1);

    update.first<SettingsToggleRow>()->flip();
    EXPECT_TRUE(settings->automaticUpdateChecks().value());
    EXPECT_EQ(titles(pane.softwareUpdateSection()), (std::vector<std::string>{"toggle:Check for updates automatically"}));
}

TEST_F(GeneralSettingsPaneTest, ShowingThePageRereadsWhatChangedElsewhere) {
    settings->disableSystemInlinePredictions();
    GeneralSettingsPane pane(environment());
    // Changed behind the page's back: in System Settings, by another process, on another day.
    global->setFlag(AppSettings::inlinePredictionPreferenceKey, true);
    loginItem->currentStatus = LoginItemStatus::requiresApproval;
    auto other = std::make_shared<ProductivityStatsStore>(defaults, ProductivityStatsStore::defaultCalendar());
    other->recordAcceptedSuggestion("hello there", now);
    EXPECT_EQ(pane.statusHeader().trailingText, "0 accepted");
    EXPECT_TRUE(pane.compatibilitySection().first<SettingsToggleRow>()->isOn);

    pane.appear();
    EXPECT_EQ(pane.statusHeader().trailingText, "1 accepted");
    EXPECT_FALSE(pane.compatibilitySection().first<SettingsToggleRow>()->isOn);
    EXPECT_FALSE(pane.startupSection().first<SettingsToggleRow>()->isOn) << "awaiting approval counts as off";
}

TEST_F(GeneralSettingsPaneTest, TheWidgetRedrawsOnChangesAndTheSwitchSpringsBack) {
    window();
    auto* page = dynamic_cast<GeneralSettingsPaneWidget*>(widget->pageWidget());
    ASSERT_NE(page, nullptr);
    auto switches = [&] { return page->findChildren<views::SettingsSwitch*>("settingsSwitch"); };
    ASSERT_EQ(switches().size(), 3);
    EXPECT_EQ(switches()[0]->accessibleName(), "Open Corvaline at login");
    EXPECT_TRUE(switches()[0]->isOn());

    loginItem->unregisterFailure = "denied";
    switches()[0]->click();
    settle();
    EXPECT_TRUE(switches()[0]->isOn()) << "a refused change springs back";
    QStringList titles;
    for (QLabel* title : page->findChildren<QLabel*>("settingsRowTitle")) titles << title->text();
    EXPECT_TRUE(titles.contains("denied"));

    switches()[2]->click();
    settle();
    EXPECT_FALSE(switches()[2]->isOn());
    ASSERT_EQ(page->findChildren<QAbstractButton*>("settingsActionRow").size(), 1);
    page->findChildren<QAbstractButton*>("settingsActionRow").front()->click();
    EXPECT_EQ(driver->checks, 1);

    // Counters of the run state do not draw the page again; a new status does.
    QScrollArea* drawn = page->paneWidget();
    appState->setSuggestionsShown(3);
    settle();
    EXPECT_EQ(page->paneWidget(), drawn);
    appState->setReady();
    settle();
    EXPECT_NE(page->paneWidget(), drawn);
    titles.clear();
    for (QLabel* title : page->findChildren<QLabel*>("settingsRowTitle")) titles << title->text();
    EXPECT_TRUE(titles.contains("Active"));
}

}  // namespace
}  // namespace corvaline::testing
