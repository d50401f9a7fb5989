#pragma once

// The onboarding window's fixed values.

namespace corvaline {

struct OnboardingConfiguration {
    OnboardingConfiguration() = delete;

    // The Access step's re-check of trust and input-event access.
    static constexpr double permissionPollIntervalSeconds = 0.5;
    static constexpr double windowWidth = 780;
    static constexpr double windowHeight = 600;
};

}  // namespace corvaline
