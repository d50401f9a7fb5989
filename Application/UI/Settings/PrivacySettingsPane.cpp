#include "Application/UI/Settings/PrivacySettingsPane.h"

#include "Application/Services/Settings/AppSettings.h"

namespace corvaline {

PrivacySettingsPane::PrivacySettingsPane(std::shared_ptr<AppSettings> settings) : settings_(std::move(settings)) {}

const Observable<bool>& PrivacySettingsPane::analyticsEnabled() const { return settings_->productAnalyticsEnabled(); }

namespace {

void write(AppSettings& settings, bool enabled) {
    if (enabled != settings.productAnalyticsEnabled().value()) settings.setProductAnalyticsEnabled(enabled);
}

}  // namespace

void PrivacySettingsPane::setAnalyticsEnabled(bool enabled) { write(*settings_, enabled); }

SettingsToggleRow PrivacySettingsPane::analyticsToggle() const {
    std::weak_ptr<AppSettings> weakSettings = settings_;
    return {.title = std::string(analyticsToggleTitle),
            .subtitle = std::string(analyticsToggleSubtitle),
            .isOn = settings_->productAnalyticsEnabled().value(),
            .setIsOn =
                [weakSettings](bool enabled) {
                    if (auto settings = weakSettings.lock()) write(*settings, enabled);
                },
            .trailing = std::nullopt};
}

}  // namespace corvaline
