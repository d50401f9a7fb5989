#include "Application/UI/Settings/SuggestionsSettingsPane.h"

namespace corvaline {

SettingsPane SuggestionsSettingsPane::pane() {
    return {.title = "Suggestions", .subtitle = "Keyboard shortcuts and suggestion behavior."};
}

SettingsSection SuggestionsSettingsPane::shortcutsSection() {
    return {.title = "While a Suggestion Is Visible", .footer = std::nullopt};
}

std::vector<SuggestionsSettingsPane::ShortcutRow> SuggestionsSettingsPane::shortcutRows() {
    return {{accept, "Accept next word"}, {dismiss, "Dismiss suggestion"}};
}

SettingsSectionContent SuggestionsSettingsPane::behaviourSection() {
    auto info = [](std::string symbol, ViewColor tint, std::string title, std::string subtitle) {
        return SettingsRow::info(
            {.systemImage = std::move(symbol), .tint = tint, .title = std::move(title), .subtitle = std::move(subtitle)});
    };
    return {.section = {.title = "How Suggestions Work", .footer = std::nullopt},
            .rows = SettingsRow::separated({
                info("text.cursor", ViewColor::blue(), "Appears automatically",
                     "Calibrated to your typing speed and habits."),
                info("arrow.left", ViewColor::secondary(), "Dismissed on navigation",
                     "Arrow keys, Home, End, or clicking elsewhere."),
                info("app.badge.checkmark", ViewColor::green(), "Limited to supported apps",
                     "Configure supported integrations in Apps."),
                info("speedometer", ViewColor::purple(), "Adaptive timing",
                     "Uses typing cadence to pick better suggestion openings."),
            })};
}

}  // namespace corvaline
