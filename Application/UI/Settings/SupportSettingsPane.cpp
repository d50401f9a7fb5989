#include "Application/UI/Settings/SupportSettingsPane.h"

namespace corvaline {

SupportSettingsPane::SupportSettingsPane(std::shared_ptr<AppState> appState, SettingsSupportModeBinding mode)
    : appState_(std::move(appState)), mode_(std::move(mode)) {}

}  // namespace corvaline
