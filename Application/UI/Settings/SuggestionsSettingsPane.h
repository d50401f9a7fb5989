#pragma once

// The settings window's Suggestions page: the keys of a visible suggestion and how suggestions
// behave. Informational only: it binds to no setting and reads no state, so it looks the same
// whatever the system is doing. The keys are fixed; no setting changes them.

#include <string_view>
#include <vector>

#include "Application/UI/Settings/SettingsComponents.h"

namespace corvaline {

struct SuggestionsSettingsPane {
    SuggestionsSettingsPane() = delete;

    // A key as drawn in a shortcut row: a badge at least `minimumWidth` points wide. It only
    // looks like a key and reacts to nothing.
    struct KeyCap {
        std::string_view label;
        double minimumWidth;
    };
    struct ShortcutRow {
        KeyCap keyCap;
        std::string_view description;
    };

    static constexpr KeyCap accept{"Tab", 44};
    static constexpr KeyCap dismiss{"Esc", 36};

    static SettingsPane pane();
    // "While a Suggestion Is Visible": Tab, then Esc.
    static SettingsSection shortcutsSection();
    static std::vector<ShortcutRow> shortcutRows();
    // "How Suggestions Work": four information rows with dividers between them.
    static SettingsSectionContent behaviourSection();
};

}  // namespace corvaline
