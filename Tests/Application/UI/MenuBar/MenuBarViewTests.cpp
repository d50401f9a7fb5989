#include "Tests/Application/UI/MenuBar/MenuBarTestSupport.h"

#include <gmock/gmock.h>

#include <functional>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;

class MenuBarViewTest : public MenuBarTest {
protected:
    MenuBarView view() {
        return MenuBarView{
            .environment = environment(),
            .requestAutocompletePaused = pauseRequests(),
            .dismissMenu = [this] { log.push_back("dismiss"); },
            .openOnboarding = [this] { log.push_back("onboarding"); },
            .openSettingsWindow =
                [this](AppState::SettingsDestination destination) {
                    log.push_back("settings " + std::string(name(destination)));
                },
            .openPermissionSettings =
                [this](AppState::PermissionRequirement requirement) {
                    log.push_back("permission " + std::string(name(requirement)));
                },
            .openModelRecovery = [this] { log.push_back("model"); },
            .terminate = [this] { log.push_back("terminate"); },
        };
    }

    static std::vector<std::string> titles(const MenuBarContent& content) {
        std::vector<std::string> titles;
        for (const auto& row : content.commands) titles.push_back(row.title);
        return titles;
    }

    const MenuBarCommandRow& command(const MenuBarContent& content, std::string_view title) {
        for (const auto& row : content.commands) {
            if (row.title == title) return row;
        }
        ADD_FAILURE() << "no command " << title;
        return content.commands.front();
    }
};

struct RunState {
    std::string name;
    std::function<void(AppState&)> apply;
};

std::vector<RunState> runStates() {
    return {
        {"launch", [](AppState&) {}},
        {"ready", [](AppState& state) { state.setReady(); }},
        {"paused", [](AppState& state) { state.setPaused(); }},
        {"accessibility", [](AppState& state) {
             state.setDisabled("Text Field & Keyboard Access Needed", AppState::PermissionRequirement::accessibility);
         }},
        {"model", [](AppState& state) { state.setModelRecoveryRequired("Model Download Required"); }},
    };
}

TEST_F(MenuBarViewTest, BeforeOnboardingIsCompletedOnlyTheOnboardingVariantShowsWhateverTheRunState) {
    settings->setAutocompletePaused(true);
    for (const RunState& state : runStates()) {
        SCOPED_TRACE(state.name);
        state.apply(*appState);
        const MenuBarContent content = view().content();
        EXPECT_EQ(content.variant, MenuBarContent::Variant::onboarding);
        EXPECT_EQ(content.title, "Corvaline");
        EXPECT_EQ(content.badge, (MenuBarBadge{"Setup", ViewColor::orange()}));
        EXPECT_EQ(content.primaryButton.title, "Continue Onboarding");
        EXPECT_EQ(content.primaryButton.systemImage, "arrow.right.circle.fill");
        EXPECT_EQ(content.notice, (MenuBarNotice{"Onboarding in progress", "Finish setup to start autocomplete."}));
        EXPECT_TRUE(content.statistics.empty());
        EXPECT_THAT(titles(content), ElementsAre("Quit Corvaline"));
    }
    log.clear();
    view().content().primaryButton.action();
    EXPECT_THAT(log, ElementsAre("dismiss", "onboarding"));
}

TEST_F(MenuBarViewTest, TheRuntimeHeaderAndPrimaryControlFollowTheFirstMatchingRow) {
    completeOnboarding();
    struct Case {
        std::string state;
        bool pauseSetting;
        std::string title;
        MenuBarBadge badge;
        std::string button;
        std::string icon;
        std::vector<std::string> pressed;
    };
    const std::vector<Case> cases{
        {"accessibility", false, "Text Field & Keyboard Access Needed", {"Setup", ViewColor::orange()}, "Turn On Text Field & Keyboard Access", "hand.raised", {"dismiss", "permission accessibility"}},
        // The permission wins over the pause switch.
        {"accessibility", true, "Text Field & Keyboard Access Needed", {"Setup", ViewColor::orange()}, "Turn On Text Field & Keyboard Access", "hand.raised", {"dismiss", "permission accessibility"}},
        {"refresh", false, "Refresh Needed", {"Setup", ViewColor::orange()}, "Refresh Text Field & Keyboard Access", "arrow.clockwise", {"dismiss", "permission textFieldAccessRefresh"}},
        {"model", true, "Model Download Required", {"Model", ViewColor::orange()}, "Open Model Download", "arrow.down.circle", {"dismiss", "model"}},
        {"ready", false, "Corvaline", {"Active", ViewColor::green()}, "Pause Autocomplete", "pause.fill", {"pause"}},
        // The switch flips the button before the orchestrator has paused.
        {"ready", true, "Corvaline", {"Paused", ViewColor::orange()}, "Resume Autocomplete", "play.fill", {"resume"}},
        {"paused", false, "Corvaline", {"Paused", ViewColor::orange()}, "Pause Autocomplete", "pause.fill", {"pause"}},
        {"disabled", false, "Corvaline", {"Disabled", ViewColor::red()}, "Pause Autocomplete", "pause.fill", {"pause"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state + (c.pauseSetting ? " with the pause switch on" : ""));
        if (c.state == "accessibility") {
            appState->setDisabled("Text Field & Keyboard Access Needed", AppState::PermissionRequirement::accessibility);
        } else if (c.state == "refresh") {
            appState->setDisabled("Refresh Needed", AppState::PermissionRequirement::textFieldAccessRefresh);
        } else if (c.state == "model") {
            appState->setModelRecoveryRequired("Model Download Required");
        } else if (c.state == "ready") {
            appState->setReady();
        } else if (c.state == "paused") {
            appState->setPaused();
        } else {
            appState->setDisabled("Input Error", std::nullopt);
        }
        settings->setAutocompletePaused(c.pauseSetting);
        const MenuBarContent content = view().content();
        EXPECT_EQ(content.variant, MenuBarContent::Variant::runtime);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.badge, c.badge);
        EXPECT_EQ(content.primaryButton.title, c.button);
        EXPECT_EQ(content.primaryButton.systemImage, c.icon);
        log.clear();
        content.primaryButton.action();
        EXPECT_EQ(log, c.pressed);
    }
}

TEST_F(MenuBarViewTest, TheRuntimeVariantNamesTheModelThatServesAndWhyWhenItStandsIn) {
    completeOnboarding();
    appState->setReady();
    EXPECT_EQ(view().content().notice, std::nullopt);
    appState->setServingModel(AppState::ServingModel{.name = "HuggingFaceTB/SmolLM2-135M"});
    EXPECT_EQ(view().content().notice, (MenuBarNotice{"Model: HuggingFaceTB/SmolLM2-135M", ""}));
    appState->setServingModel(AppState::ServingModel{.name = "Embedded trigram model", .note = "The hub cannot be reached."});
    EXPECT_EQ(view().content().notice, (MenuBarNotice{"Model: Embedded trigram model", "The hub cannot be reached."}));
    EXPECT_THAT(titles(view().content()), ElementsAre("Settings", "Check for Updates...", "Quit Corvaline"));

    // While the chosen model installs, its download is one row away.
    appState->setServingModel(AppState::ServingModel{.name = "Embedded trigram model",
                                                     .note = "It serves while tiny-lab/TinyChat-1M installs.",
                                                     .installing = "tiny-lab/TinyChat-1M"});
    const MenuBarContent installing = view().content();
    EXPECT_EQ(installing.notice,
              (MenuBarNotice{"Model: Embedded trigram model", "It serves while tiny-lab/TinyChat-1M installs."}));
    EXPECT_THAT(titles(installing), ElementsAre("Model Download", "Settings", "Check for Updates...", "Quit Corvaline"));
    EXPECT_EQ(command(installing, "Model Download").subtitle, "tiny-lab/TinyChat-1M is installing");
    log.clear();
    command(installing, "Model Download").action();
    EXPECT_THAT(log, ElementsAre("dismiss", "model"));
    EXPECT_EQ(installing.primaryButton.title, "Pause Autocomplete");
}

TEST_F(MenuBarViewTest, TheFooterCommandsDismissFirstExceptQuit) {
    completeOnboarding();
    appState->setReady();
    const MenuBarContent content = view().content();
    EXPECT_THAT(titles(content), ElementsAre("Settings", "Check for Updates...", "Quit Corvaline"));
    EXPECT_EQ(command(content, "Settings").shortcut, "Ctrl+,");
    EXPECT_EQ(command(content, "Quit Corvaline").shortcut, "Ctrl+Q");

    command(content, "Settings").action();
    EXPECT_THAT(log, ElementsAre("dismiss", "settings general"));
    log.clear();
    command(content, "Check for Updates...").action();
    EXPECT_THAT(log, ElementsAre("dismiss"));
    EXPECT_EQ(driver->checks, 1);
    log.clear();
    command(content, "Quit Corvaline").action();
    EXPECT_THAT(log, ElementsAre("terminate"));
}

TEST_F(MenuBarViewTest, ACommandWithNothingBehindItStillDismisses) {
    completeOnboarding();
    appState->setDisabled("Text Field & Keyboard Access Needed", AppState::PermissionRequirement::accessibility);
    MenuBarView bare = view();
    bare.openPermissionSettings = nullptr;
    bare.openSettingsWindow = nullptr;
    const MenuBarContent content = bare.content();
    content.primaryButton.action();
    command(content, "Settings").action();
    EXPECT_THAT(log, ElementsAre("dismiss", "dismiss"));
}

TEST_F(MenuBarViewTest, StatisticsShowTheFormattedSnapshotAndRollOverWhenThePopoverAppears) {
    completeOnboarding();
    const auto values = [](const MenuBarStatsRow& row) { return std::vector<std::string>{row.today, row.week, row.allTime}; };
    {
        const MenuBarContent content = view().content();
        ASSERT_EQ(content.statistics.size(), 2u);
        EXPECT_EQ(content.statistics[0].title, "Accepted");
        EXPECT_EQ(content.statistics[0].tint, ViewColor::blue());
        EXPECT_THAT(values(content.statistics[0]), ElementsAre("0", "0", "0"));
        EXPECT_EQ(content.statistics[1].title, "Saved");
        EXPECT_EQ(content.statistics[1].tint, ViewColor::green());
        EXPECT_THAT(values(content.statistics[1]), ElementsAre("0m", "0m", "0m"));
        const auto cells = content.statistics[0].values();
        EXPECT_EQ(cells[0], (MenuBarStatsValue{"Today", "0", ViewColor::blue()}));
        EXPECT_EQ(cells[2].label, "All");
    }

    ProductivityStatsStore::Payload stored;
    stored.allTimeAcceptedCount = 1234;
    const std::string payload = *ProductivityStatsStore::encoded(stored);
    defaults->setData(ProductivityStatsStore::payloadKey, PreferenceData(payload.begin(), payload.end()));
    stats->recordAcceptedSuggestion("thanks", now);
    EXPECT_EQ(view().content().statistics[0].allTime, "1.2k");
    EXPECT_EQ(view().content().statistics[0].today, "1");

    // Two days later with nothing new: the figures roll over only once the popover appears.
    now = now.addingTimeInterval(2 * 86400);
    const MenuBarView later = view();
    EXPECT_EQ(later.content().statistics[0].today, "1");
    later.appear();
    EXPECT_EQ(later.content().statistics[0].today, "0");
    EXPECT_EQ(later.content().statistics[0].allTime, "1.2k");
}

TEST_F(MenuBarViewTest, EveryPublishedChangeOfWhatItShowsIsObserved) {
    completeOnboarding();
    const MenuBarView shown = view();
    int changes = 0;
    SubscriptionToken token = shown.observe([&] { ++changes; });
    EXPECT_EQ(changes, 0);
    appState->setReady();
    const int afterState = changes;
    EXPECT_GT(afterState, 0);
    settings->setAutocompletePaused(true);
    EXPECT_GT(changes, afterState);
    const int afterSettings = changes;
    stats->recordAcceptedSuggestion("thanks", now);
    EXPECT_GT(changes, afterSettings);
}

}  // namespace
}  // namespace corvaline::testing
