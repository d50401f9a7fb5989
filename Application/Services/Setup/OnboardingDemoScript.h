#pragma once

// The fixed conversation the onboarding demo's prompt is built from.

#include <vector>

#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

struct OnboardingDemoScript {
    OnboardingDemoScript() = delete;

    // Two turns without a role, oldest first; built once.
    static const std::vector<ChatProductContextTurn>& contextTurns();
};

}  // namespace corvaline
