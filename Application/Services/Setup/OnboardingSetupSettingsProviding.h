#pragma once

#include <memory>

namespace corvaline {

class AppSettings;

// What the onboarding asks of the application's settings.
class OnboardingSetupSettingsProviding {
public:
    virtual ~OnboardingSetupSettingsProviding() = default;

    // Turns the system's own inline text predictions off for all applications.
    virtual void disableSystemInlinePredictions() = 0;

    // The application's settings object (the shared one for the onboarding window).
    static std::shared_ptr<OnboardingSetupSettingsProviding> over(std::shared_ptr<AppSettings> settings);
};

}  // namespace corvaline
