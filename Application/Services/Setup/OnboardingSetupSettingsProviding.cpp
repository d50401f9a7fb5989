#include "Application/Services/Setup/OnboardingSetupSettingsProviding.h"

#include "Application/Services/Settings/AppSettings.h"

namespace corvaline {

namespace {

class AppSettingsProvider final : public OnboardingSetupSettingsProviding {
public:
    explicit AppSettingsProvider(std::shared_ptr<AppSettings> settings) : settings_(std::move(settings)) {}
    void disableSystemInlinePredictions() override { settings_->disableSystemInlinePredictions(); }

private:
    std::shared_ptr<AppSettings> settings_;
};

}  // namespace

std::shared_ptr<OnboardingSetupSettingsProviding> OnboardingSetupSettingsProviding::over(std::shared_ptr<AppSettings> settings) {
    return std::make_shared<AppSettingsProvider>(std::move(settings));
}

}  // namespace corvaline
