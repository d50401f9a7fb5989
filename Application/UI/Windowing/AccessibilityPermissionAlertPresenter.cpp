#include "Application/UI/Windowing/AccessibilityPermissionAlertPresenter.h"

#include "Platform/Desktop/Workspace.h"

#include <cstddef>
#include <optional>

namespace corvaline {

using Decision = AccessibilityPermissionPresenterDecision;

namespace {

constexpr std::string_view quitButton = "Quit Corvaline";

Async<Decision> run(desktop::Alert alert) {
    const std::optional<size_t> answer = co_await desktop::runAlert(std::move(alert));
    co_return answer == size_t{0} ? Decision::retry : Decision::quit;
}

}  // namespace

desktop::Alert AccessibilityPermissionAlertPresenter::primerAlert() {
    return desktop::Alert{
        .style = desktop::AlertStyle::informational,
        .messageText = "Set Up Text Field & Keyboard Access",
        .informativeText =
            "Corvaline uses macOS Accessibility to read the text field you're writing in, follow your "
            "typing flow, and place suggestions at the cursor. Everything stays on this Mac, and "
            "Corvaline only inserts text when you accept a suggestion.",
        .buttons = {"Turn On Text Field & Keyboard Access", std::string(quitButton)},
    };
}

desktop::Alert AccessibilityPermissionAlertPresenter::staleTrustAlert() {
    return desktop::Alert{
        .style = desktop::AlertStyle::informational,
        .messageText = "Refresh Text Field & Keyboard Access",
        .informativeText =
            "macOS shows Corvaline as trusted, but rejected the keyboard event path Corvaline needs. In "
            "Privacy & Security > Accessibility, turn Corvaline off, then on, and click I've Refreshed "
            "Access.",
        .buttons = {"I've Refreshed Access", std::string(quitButton)},
    };
}

desktop::Alert AccessibilityPermissionAlertPresenter::timeoutAlert() {
    return desktop::Alert{
        .style = desktop::AlertStyle::informational,
        .messageText = "Turn On Text Field & Keyboard Access",
        .informativeText =
            "Corvaline is still waiting for Accessibility in System Settings. Turn on Corvaline under "
            "Privacy & Security > Accessibility, and suggestions will start automatically once macOS "
            "confirms access.",
        .buttons = {"Turn On Text Field & Keyboard Access", std::string(quitButton)},
    };
}

void AccessibilityPermissionAlertPresenter::openAccessibilitySettings() {
    desktop::Workspace::openURL(accessibilitySettingsURL);
}

Async<Decision> AccessibilityPermissionAlertPresenter::showAccessibilityPermissionPrimer() {
    co_return co_await run(primerAlert());
}

Async<Decision> AccessibilityPermissionAlertPresenter::showStaleTrustAlert() { co_return co_await run(staleTrustAlert()); }

Async<Decision> AccessibilityPermissionAlertPresenter::showPermissionTimeoutAlert() {
    const Decision decision = co_await run(timeoutAlert());
    if (decision == Decision::retry) openAccessibilitySettings();
    co_return decision;
}

void AccessibilityPermissionAlertPresenter::terminateApplication() { desktop::CurrentApplication::terminate(); }

}  // namespace corvaline
