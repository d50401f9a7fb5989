#pragma once

// The Accessibility permission alerts, each with two buttons: the first answers retry, any
// other outcome quit. The time-out alert also opens the settings before it answers retry.
// Answers are awaited; nothing runs a nested loop.

#include "Application/Runtime/AccessibilityPermissionCoordinator.h"
#include "Platform/Desktop/Alerts.h"

#include <string_view>

namespace corvaline {

class AccessibilityPermissionAlertPresenter final : public AccessibilityPermissionPresenting {
public:
    static constexpr std::string_view accessibilitySettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

    static desktop::Alert primerAlert();
    static desktop::Alert staleTrustAlert();
    static desktop::Alert timeoutAlert();

    void openAccessibilitySettings() override;
    Async<AccessibilityPermissionPresenterDecision> showAccessibilityPermissionPrimer() override;
    Async<AccessibilityPermissionPresenterDecision> showStaleTrustAlert() override;
    Async<AccessibilityPermissionPresenterDecision> showPermissionTimeoutAlert() override;
    void terminateApplication() override;
};

}  // namespace corvaline
