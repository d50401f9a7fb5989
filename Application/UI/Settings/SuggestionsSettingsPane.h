#pragma once

// The settings window's Suggestions page: the keys of a visible suggestion and how suggestions
// behave. Informational only: it binds to no setting and reads no state, so it looks the same
// whatever the system is doing.

#include <array>
#include <string_view>

#include "Application/UI/ViewColor.h"

namespace corvaline {

struct SuggestionsSettingsPane {
    SuggestionsSettingsPane() = delete;

    // A key as drawn in a shortcut row: a badge at least `minimumWidth` points wide.
    struct KeyCap {
        std::string_view label;
        double minimumWidth;
    };
    struct ShortcutRow {
        KeyCap keyCap;
        std::string_view description;
    };
    struct BehaviourRow {
        std::string_view symbol;
        ViewColor tint;
        std::string_view title;
        std::string_view subtitle;
    };

    static constexpr std::string_view title = "Suggestions";
    static constexpr std::string_view subtitle = "Keyboard shortcuts and suggestion behavior.";
    static constexpr std::string_view shortcutsSectionTitle = "While a Suggestion Is Visible";
    static constexpr std::string_view behaviourSectionTitle = "How Suggestions Work";

    static constexpr KeyCap accept{"Tab", 44};
    static constexpr KeyCap dismiss{"Esc", 36};
    static constexpr std::array<ShortcutRow, 2> shortcutRows{{
        {accept, "Accept next word"},
        {dismiss, "Dismiss suggestion"},
    }};
    static constexpr std::array<BehaviourRow, 4> behaviourRows{{
        {"text.cursor", ViewColor{ViewColor::Role::blue, 1}, "Appears automatically",
         "Calibrated to your typing speed and habits."},
        {"arrow.left", ViewColor{ViewColor::Role::secondary, 1}, "Dismissed on navigation",
         "Arrow keys, Home, End, or clicking elsewhere."},
        {"app.badge.checkmark", ViewColor{ViewColor::Role::green, 1}, "Limited to supported apps",
         "Configure supported integrations in Apps."},
        {"speedometer", ViewColor{ViewColor::Role::purple, 1}, "Adaptive timing",
         "Uses typing cadence to pick better suggestion openings."},
    }};
};

}  // namespace corvaline
