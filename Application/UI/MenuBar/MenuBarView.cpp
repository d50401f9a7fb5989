#include "Application/UI/MenuBar/MenuBarView.h"

#include "Application/Services/Productivity/ProductivityStatsStore.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/Services/Updates/UpdateManager.h"
#include "Platform/Desktop/Workspace.h"

#include <utility>

namespace corvaline {

namespace {

// A command that closes the popover before it leads elsewhere.
std::function<void()> dismissingFirst(const MenuBarView& view, std::function<void()> then) {
    return [dismiss = view.dismissMenu, then = std::move(then)] {
        if (dismiss) dismiss();
        if (then) then();
    };
}

MenuBarCommandRow quitRow(const MenuBarView& view) {
    // Not dismissed first: termination follows.
    return MenuBarCommandRow{.title = "Quit Corvaline",
                             .subtitle = "Stop autocomplete completely",
                             .systemImage = "power",
                             .shortcut = "Ctrl+Q",
                             .action = [terminate = view.terminate] {
                                 if (terminate) {
                                     terminate();
                                 } else {
                                     desktop::CurrentApplication::terminate();
                                 }
                             }};
}

MenuBarContent onboardingContent(const MenuBarView& view) {
    return MenuBarContent{
        .variant = MenuBarContent::Variant::onboarding,
        .title = "Corvaline",
        .badge = {.title = "Setup", .color = ViewColor::orange()},
        .primaryButton = {.systemImage = "arrow.right.circle.fill",
                          .title = "Continue Onboarding",
                          .action = dismissingFirst(view, view.openOnboarding)},
        .notice = MenuBarNotice{.title = "Onboarding in progress", .detail = "Finish setup to start autocomplete."},
        .statistics = {},
        .commands = {quitRow(view)},
    };
}

MenuBarBadge runtimeBadge(const MenuBarView::Inputs& inputs) {
    if (inputs.permissionRequirement) return {"Setup", ViewColor::orange()};
    if (inputs.modelRecoveryRequirement) return {"Model", ViewColor::orange()};
    if (inputs.autocompletePaused) return {"Paused", ViewColor::orange()};
    switch (inputs.status) {
        case AppState::Status::ready: return {"Active", ViewColor::green()};
        case AppState::Status::paused: return {"Paused", ViewColor::orange()};
        case AppState::Status::disabled: break;
    }
    return {"Disabled", ViewColor::red()};
}

MenuBarPrimaryButton runtimePrimaryButton(const MenuBarView& view, const MenuBarView::Inputs& inputs) {
    if (const auto requirement = inputs.permissionRequirement) {
        auto open = [open = view.openPermissionSettings, requirement = *requirement] {
            if (open) open(requirement);
        };
        if (*requirement == AppState::PermissionRequirement::accessibility) {
            return {"hand.raised", "Turn On Text Field & Keyboard Access", dismissingFirst(view, std::move(open))};
        }
        return {"arrow.clockwise", "Refresh Text Field & Keyboard Access", dismissingFirst(view, std::move(open))};
    }
    if (inputs.modelRecoveryRequirement) {
        return {"arrow.down.circle", "Open Model Download", dismissingFirst(view, view.openModelRecovery)};
    }
    // Follows the user's switch, not the run state: the button flips as soon as it is switched.
    const bool resume = inputs.autocompletePaused;
    return {resume ? "play.fill" : "pause.fill", resume ? "Resume Autocomplete" : "Pause Autocomplete",
            [request = view.requestAutocompletePaused, paused = !resume] {
                if (request) request(paused);
            }};
}

}  // namespace

std::array<MenuBarStatsValue, 3> MenuBarStatsRow::values() const {
    return {MenuBarStatsValue{"Today", today, tint}, MenuBarStatsValue{"Week", week, tint},
            MenuBarStatsValue{"All", allTime, tint}};
}

bool MenuBarView::showsRuntimeVariant() const { return environment.settings->hasCompletedOnboarding(); }

void MenuBarView::appear() const {
    if (showsRuntimeVariant()) environment.productivityStats->refresh(environment.now ? environment.now() : Clock::now());
}

SubscriptionToken MenuBarView::observe(std::function<void()> changed) const {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    std::vector<SubscriptionToken> tokens;
    tokens.push_back(environment.appState->objectWillChange().subscribe([shared] { (*shared)(); }));
    tokens.push_back(environment.settings->objectWillChange().subscribe([shared] { (*shared)(); }));
    bool initial = true;
    tokens.push_back(environment.productivityStats->snapshot().subscribe(
        [shared, initial](const ProductivityStatsSnapshot&) mutable {
            if (!std::exchange(initial, false)) (*shared)();
        }));
    return SubscriptionToken::combining(std::move(tokens));
}

MenuBarView::Inputs MenuBarView::inputs() const {
    const AppState& state = *environment.appState;
    Inputs inputs{
        .runtime = showsRuntimeVariant(),
        .status = state.status().value(),
        .permissionRequirement = state.permissionRequirement().value(),
        .modelRecoveryRequirement = state.modelRecoveryRequirement().value(),
        .modeLabel = state.modeLabel().value(),
        .autocompletePaused = environment.settings->autocompletePaused().value(),
        .servingModel = state.servingModel().value(),
    };
    if (inputs.runtime) {
        const ProductivityStatsSnapshot& stats = environment.productivityStats->snapshot().value();
        inputs.statistics = std::array<int64_t, 6>{stats.acceptedToday, stats.acceptedThisWeek,
                                                   stats.acceptedAllTime, stats.savedSecondsToday,
                                                   stats.savedSecondsThisWeek, stats.savedSecondsAllTime};
    }
    return inputs;
}

MenuBarContent MenuBarView::content() const {
    const Inputs current = inputs();
    if (!current.runtime) return onboardingContent(*this);

    using Store = ProductivityStatsStore;
    const ProductivityStatsSnapshot& stats = environment.productivityStats->snapshot().value();
    const bool needsSetup = current.permissionRequirement || current.modelRecoveryRequirement;
    MenuBarContent content{
        .variant = MenuBarContent::Variant::runtime,
        .title = needsSetup ? current.modeLabel : "Corvaline",
        .badge = runtimeBadge(current),
        .primaryButton = runtimePrimaryButton(*this, current),
        .notice = current.servingModel ? std::optional(MenuBarNotice{.title = "Model: " + current.servingModel->name,
                                                                     .detail = current.servingModel->note.value_or("")})
                                       : std::nullopt,
        .statistics =
            {
                MenuBarStatsRow{.title = "Accepted",
                                .tint = ViewColor::blue(),
                                .today = Store::formattedCount(stats.acceptedToday),
                                .week = Store::formattedCount(stats.acceptedThisWeek),
                                .allTime = Store::formattedCount(stats.acceptedAllTime)},
                MenuBarStatsRow{.title = "Saved",
                                .tint = ViewColor::green(),
                                .today = Store::formattedDuration(stats.savedSecondsToday),
                                .week = Store::formattedDuration(stats.savedSecondsThisWeek),
                                .allTime = Store::formattedDuration(stats.savedSecondsAllTime)},
            },
        .commands =
            {
                MenuBarCommandRow{.title = "Settings",
                                  .subtitle = "Shortcuts, privacy, supported apps",
                                  .systemImage = "gearshape",
                                  .shortcut = "Ctrl+,",
                                  .action = dismissingFirst(*this,
                                                            [open = openSettingsWindow] {
                                                                if (open) open(AppState::SettingsDestination::general);
                                                            })},
                // There is no application menu here: the update check is one of the popover's rows.
                MenuBarCommandRow{.title = "Check for Updates...",
                                  .subtitle = "Look for a newer version of Corvaline",
                                  .systemImage = "arrow.triangle.2.circlepath",
                                  .shortcut = std::nullopt,
                                  .action = dismissingFirst(*this,
                                                            [updates = environment.updateManager] {
                                                                if (updates) updates->checkForUpdates();
                                                            })},
                quitRow(*this),
            },
    };
    // While the chosen model installs behind the one that serves, its progress is one row away.
    if (current.servingModel && current.servingModel->installing) {
        content.commands.insert(content.commands.begin(),
                                MenuBarCommandRow{.title = "Model Download",
                                                  .subtitle = *current.servingModel->installing + " is installing",
                                                  .systemImage = "arrow.down.circle",
                                                  .shortcut = std::nullopt,
                                                  .action = dismissingFirst(*this, openModelRecovery)});
    }
    return content;
}

std::string_view name(MenuBarContent::Variant variant) {
    switch (variant) {
        case MenuBarContent::Variant::onboarding: return "onboarding";
        case MenuBarContent::Variant::runtime: return "runtime";
    }
    return "runtime";
}

}  // namespace corvaline
