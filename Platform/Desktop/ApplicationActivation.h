#pragma once

// This application's place among the others: its activation policy (regular: a Dock icon and
// it can be frontmost; accessory: the menu bar only) and activation. Linux has no Dock icon
// to show or hide, so the policy is recorded only; activating brings this process to the front
// of the simulated desktop. Main thread.

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvaline::desktop {

enum class ActivationPolicy { regular,
                              accessory,
                              prohibited };
std::string_view name(ActivationPolicy policy);

class ApplicationActivation final {
public:
    ApplicationActivation() = delete;

    static void setActivationPolicy(ActivationPolicy policy);
    // Accessory at launch: a menu-bar application.
    static ActivationPolicy activationPolicy();
    static void activate(bool ignoringOtherApps);

    // For tests: every policy set since the last reset, and the activations.
    static std::vector<ActivationPolicy> policyChanges();
    static size_t activationCount();
    static void reset();
};

}  // namespace corvaline::desktop
