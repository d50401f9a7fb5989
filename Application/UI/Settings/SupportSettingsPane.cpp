#include "Application/UI/Settings/SupportSettingsPane.h"

namespace corvaline {

SupportSettingsPane::SupportSettingsPane(std::shared_ptr<AppState> appState, SettingsSupportModeBinding mode)
    : appState_(std::move(appState)), mode_(std::move(mode)) {}

SettingsPaneContent SupportSettingsPane::overviewContent() const {
    std::function<void(SettingsSupportMode)> set = mode_.set;
    return {.pane = {.title = std::string(overviewTitle), .subtitle = std::string(overviewSubtitle)},
            .sections = {{.section = {.title = std::string(helpSectionTitle), .footer = std::string(helpSectionFooter)},
                          .rows = {SettingsRow::action({.systemImage = std::string(reportRowSymbol),
                                                        .tint = reportRowTint(),
                                                        .title = std::string(reportRowTitle),
                                                        .subtitle = std::string(reportRowSubtitle),
                                                        .action = [set] { set(SettingsSupportMode::reportIssue); }})}}}};
}

}  // namespace corvaline
