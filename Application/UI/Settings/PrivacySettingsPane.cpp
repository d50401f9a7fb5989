#include "Application/UI/Settings/PrivacySettingsPane.h"

#include "Application/Services/Settings/AppSettings.h"

namespace corvaline {

PrivacySettingsPane::PrivacySettingsPane(std::shared_ptr<AppSettings> settings) : settings_(std::move(settings)) {}

const Observable<bool>& PrivacySettingsPane::analyticsEnabled() const { return settings_->productAnalyticsEnabled(); }

void PrivacySettingsPane::setAnalyticsEnabled(bool enabled) {
    if (enabled == settings_->productAnalyticsEnabled().value()) return;
    settings_->setProductAnalyticsEnabled(enabled);
}

}  // namespace corvaline
