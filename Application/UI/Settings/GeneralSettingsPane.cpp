#include "Application/UI/Settings/GeneralSettingsPane.h"

#include "Application/Services/Productivity/ProductivityStatsStore.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/Services/Updates/UpdateManager.h"
#include "Application/UI/State/AppState.h"

namespace corvaline {

GeneralSettingsPane::GeneralSettingsPane(SettingsEnvironment environment) : environment_(std::move(environment)) {}

void GeneralSettingsPane::appear() {
    environment_.productivityStats->refresh(environment_.now ? environment_.now() : Clock::now());
    environment_.settings->refreshSystemInlinePredictionState();
    environment_.settings->refreshLaunchAtLoginState();
}

SubscriptionToken GeneralSettingsPane::observe(std::function<void()> changed) const {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    std::vector<SubscriptionToken> tokens;
    tokens.push_back(environment_.appState->objectWillChange().subscribe([shared] { (*shared)(); }));
    tokens.push_back(environment_.settings->objectWillChange().subscribe([shared] { (*shared)(); }));
    bool initial = true;
    tokens.push_back(environment_.productivityStats->snapshot().subscribe(
        [shared, initial](const ProductivityStatsSnapshot&) mutable {
            if (!std::exchange(initial, false)) (*shared)();
        }));
    return SubscriptionToken::combining(std::move(tokens));
}

GeneralSettingsPane::Inputs GeneralSettingsPane::inputs() const {
    const AppState& state = *environment_.appState;
    const AppSettings& settings = *environment_.settings;
    return Inputs{
        .status = static_cast<int>(state.status().value()),
        .modeLabel = state.modeLabel().value(),
        .acceptedAllTime = environment_.productivityStats->snapshot().value().acceptedAllTime,
        .launchAtLogin = settings.launchAtLogin().value(),
        .launchAtLoginError = settings.launchAtLoginError().value(),
        .systemInlinePredictionsEnabled = settings.systemInlinePredictionsEnabled().value(),
        .automaticUpdateChecks = settings.automaticUpdateChecks().value(),
    };
}

SettingsPaneContent GeneralSettingsPane::content() const {
    return SettingsPaneContent{
        .pane = {.title = "General", .subtitle = "Status, startup, compatibility, and updates."},
        .sections =
            {
                SettingsSectionContent{.section = {.title = "Status", .footer = std::nullopt},
                                       .rows = {SettingsRow::statusHeader(statusHeader())}},
                startupSection(),
                compatibilitySection(),
                softwareUpdateSection(),
            },
    };
}

SettingsStatusHeader GeneralSettingsPane::statusHeader() const {
    const AppState& state = *environment_.appState;
    SettingsStatusHeader header;
    switch (state.status().value()) {
        case AppState::Status::ready:
            header = {.systemImage = "checkmark", .tint = ViewColor::green(), .title = "Active", .subtitle = "Corvaline is ready to suggest completions in supported apps."};
            break;
        case AppState::Status::paused:
            header = {.systemImage = "pause.fill", .tint = ViewColor::orange(), .title = "Paused", .subtitle = "Suggestions are hidden until you resume from the menu bar."};
            break;
        case AppState::Status::disabled:
            header = {.systemImage = "exclamationmark", .tint = ViewColor::red(), .title = state.modeLabel().value(), .subtitle = state.statusDescription()};
            break;
    }
    const int64_t accepted = environment_.productivityStats->snapshot().value().acceptedAllTime;
    header.trailingText = ProductivityStatsStore::formattedCount(accepted) + " accepted";
    return header;
}

SettingsSectionContent GeneralSettingsPane::startupSection() const {
    const std::shared_ptr<AppSettings>& settings = environment_.settings;
    SettingsSectionContent section{
        .section = {.title = "Startup",
                    .footer = "Corvaline starts quietly in the menu bar so suggestions are ready when you begin writing."},
        .rows = {SettingsRow::toggle({
            .title = "Open Corvaline at login",
            .isOn = settings->launchAtLogin().value(),
            // The switch then shows the login item's real state: a refused change springs back.
            .setIsOn = [settings](bool on) { settings->setLaunchAtLogin(on); },
        })},
    };
    if (const auto& error = settings->launchAtLoginError().value()) {
        section.rows.push_back(SettingsRow::divider());
        section.rows.push_back(SettingsRow::info(
            {.systemImage = "exclamationmark.triangle.fill", .tint = ViewColor::orange(), .title = *error}));
    }
    return section;
}

SettingsSectionContent GeneralSettingsPane::compatibilitySection() const {
    const std::shared_ptr<AppSettings>& settings = environment_.settings;
    const bool systemPredictions = settings->systemInlinePredictionsEnabled().value();
    return SettingsSectionContent{
        .section = {.title = "Compatibility",
                    .footer = systemPredictions
                                  ? "macOS can show its own inline completions alongside Corvaline. Disabling them "
                                    "prevents overlapping suggestions."
                                  : "macOS inline predictions are disabled, so Corvaline can own the suggestion overlay."},
        .rows = {SettingsRow::toggle({
            .title = "Disable macOS Inline Predictions",
            .isOn = !systemPredictions,
            .setIsOn =
                [settings](bool disable) {
                    if (disable) {
                        settings->disableSystemInlinePredictions();
                    } else {
                        settings->enableSystemInlinePredictions();
                    }
                },
            .trailing = systemPredictions ? SettingsBadge{.text = "Active", .tint = ViewColor::orange()}
                                          : SettingsBadge{.text = "Disabled", .tint = ViewColor::green()},
        })},
    };
}

SettingsSectionContent GeneralSettingsPane::softwareUpdateSection() const {
    const std::shared_ptr<AppSettings>& settings = environment_.settings;
    const bool automatic = settings->automaticUpdateChecks().value();
    SettingsSectionContent section{
        .section = {.title = "Software Update",
                    .footer = automatic ? "Checks once per week for new versions." : "A gentle reminder appears once per month."},
        .rows = {SettingsRow::toggle({
            .title = "Check for updates automatically",
            .isOn = automatic,
            .setIsOn = [settings](bool on) { settings->setAutomaticUpdateChecks(on); },
        })},
    };
    if (!automatic) {
        section.rows.push_back(SettingsRow::divider());
        section.rows.push_back(SettingsRow::action({
            .systemImage = "arrow.triangle.2.circlepath",
            .tint = ViewColor::blue(),
            .title = "Check for updates now",
            .action = [updates = environment_.updateManager] { updates->checkForUpdates(); },
        }));
    }
    return section;
}

}  // namespace corvaline
