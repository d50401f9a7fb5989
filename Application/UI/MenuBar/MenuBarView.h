#pragma once

// The menu-bar popover's content: an onboarding variant until onboarding has been completed,
// then the runtime variant with the run state, the one next step that matters (grant access,
// download the model, pause or resume), the productivity figures and the commands. It decides
// nothing about the system: every command calls one of the callbacks it was given.
//
//     MenuBarView view{.environment = environment, .requestAutocompletePaused = pause, .dismissMenu = close, ...};
//     view.appear();                                    // the figures for now
//     MenuBarContent content = view.content();
//     content.primaryButton.action();                   // "Pause Autocomplete": pause(true)
//
// Main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/UI/Settings/SettingsEnvironment.h"
#include "Application/UI/State/AppState.h"
#include "Application/UI/ViewColor.h"
#include "Platform/Core/Observable.h"

namespace corvaline {

struct MenuBarBadge {
    std::string title{};
    ViewColor color{};
    bool operator==(const MenuBarBadge&) const = default;
};

struct MenuBarPrimaryButton {
    std::string systemImage{};
    std::string title{};
    std::function<void()> action{};
};

// The onboarding variant's card under its button.
struct MenuBarNotice {
    std::string title{};
    std::string detail{};
    bool operator==(const MenuBarNotice&) const = default;
};

struct MenuBarStatsValue {
    std::string label{};
    std::string value{};
    ViewColor tint{};
    bool operator==(const MenuBarStatsValue&) const = default;
};

struct MenuBarStatsRow {
    std::string title{};
    ViewColor tint{};
    std::string today{};
    std::string week{};
    std::string allTime{};

    // "Today", "Week" and "All", in the row's tint.
    std::array<MenuBarStatsValue, 3> values() const;
    bool operator==(const MenuBarStatsRow&) const = default;
};

struct MenuBarCommandRow {
    std::string title{};
    std::string subtitle{};
    std::string systemImage{};
    // The key that acts while the popover has keyboard focus ("Ctrl+,"); absent: none.
    std::optional<std::string> shortcut{};
    std::function<void()> action{};
};

struct MenuBarContent {
    enum class Variant { onboarding,
                         runtime };

    Variant variant = Variant::onboarding;
    std::string title{};
    MenuBarBadge badge{};
    MenuBarPrimaryButton primaryButton{};
    // The onboarding variant's card; in the runtime variant, the model that serves.
    std::optional<MenuBarNotice> notice{};
    // Runtime only: "Accepted", then "Saved".
    std::vector<MenuBarStatsRow> statistics{};
    // The footer, top to bottom.
    std::vector<MenuBarCommandRow> commands{};
};

struct MenuBarView {
    static constexpr double width = 318;
    static constexpr std::string_view productivityHeading = "Your productivity";

    // The run state, the settings, the statistics and the update manager the popover shows and
    // uses, and the clock of its "now".
    SettingsEnvironment environment{};
    std::function<void(bool)> requestAutocompletePaused{};
    std::function<void()> dismissMenu{};
    std::function<void()> openOnboarding{};
    std::function<void(AppState::SettingsDestination)> openSettingsWindow{};
    std::function<void(AppState::PermissionRequirement)> openPermissionSettings{};
    std::function<void()> openModelRecovery{};
    // Ends the application ("Quit Corvaline"); the desktop's termination request when absent.
    std::function<void()> terminate{};

    // Everything the content depends on; the popover looks the same while this is equal.
    struct Inputs {
        bool runtime = false;
        AppState::Status status = AppState::Status::disabled;
        std::optional<AppState::PermissionRequirement> permissionRequirement{};
        std::optional<AppState::ModelRecoveryRequirement> modelRecoveryRequirement{};
        std::string modeLabel{};
        bool autocompletePaused = false;
        std::optional<std::array<int64_t, 6>> statistics{};
        std::optional<AppState::ServingModel> servingModel{};
        bool operator==(const Inputs&) const = default;
    };

    // Reads "hasCompletedOnboarding" now.
    bool showsRuntimeVariant() const;
    // The popover came on screen: the runtime variant refreshes the statistics for now, so that
    // the day and the week roll over even without a new acceptance.
    void appear() const;
    // Called after any published change of the run state, the settings or the statistics.
    SubscriptionToken observe(std::function<void()> changed) const;

    Inputs inputs() const;
    MenuBarContent content() const;
};

std::string_view name(MenuBarContent::Variant variant);

}  // namespace corvaline
