#pragma once

// The dialogue with the user about the Accessibility permission: a primer before the settings
// open, a check of trust once a second while the user looks for the switch (at most 300
// checks), a time-out alert, and an alert asking to switch a stale permission off and on.
//
//     coordinator->requestAndWait(false, [weakOrchestrator] { ... start again ... });
//
// The alerts are awaited, never run in a nested loop, so each flow is a main-thread task of
// its own. At most one polling task and one alert flow exist; a request while an alert is up
// is dropped, as is one while polling runs. `onRetry` runs at most once per flow, on the main
// thread. The tasks hold the coordinator weakly. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

enum class AccessibilityPermissionPresenterDecision { retry,
                                                      quit };

class AccessibilityPermissionPresenting {
public:
    virtual ~AccessibilityPermissionPresenting() = default;
    virtual void openAccessibilitySettings() = 0;
    virtual Async<AccessibilityPermissionPresenterDecision> showAccessibilityPermissionPrimer() = 0;
    virtual Async<AccessibilityPermissionPresenterDecision> showStaleTrustAlert() = 0;
    // Opens the settings itself before it answers retry.
    virtual Async<AccessibilityPermissionPresenterDecision> showPermissionTimeoutAlert() = 0;
    virtual void terminateApplication() = 0;
};

class AccessibilityPermissionCoordinator final : public std::enable_shared_from_this<AccessibilityPermissionCoordinator> {
public:
    static constexpr int maximumTrustChecks = 300;
    static constexpr uint64_t trustCheckIntervalNanoseconds = 1'000'000'000;

    using TrustProvider = std::function<bool()>;
    using RetryOperation = std::function<void()>;

    static std::shared_ptr<AccessibilityPermissionCoordinator> make(std::shared_ptr<AccessibilityPermissionPresenting> presenter,
                                                                    TrustProvider trustProvider);

    // The first request: the primer, then the settings and polling unless trust came meanwhile.
    void requestAndWait(bool wasAlreadyTrusted, RetryOperation onRetry);
    // The refresh: the settings, then the stale-trust alert; its first button retries at once.
    void showStaleTrustAlert(RetryOperation onRetry);
    void startTrustPolling(const std::string& logMessage, RetryOperation onRetry);

    bool hasPollingTask() const { return pollingTask_.has_value(); }
    const std::optional<Task<void>>& pollingTask() const { return pollingTask_; }
    // The runtime has started: the polling ends without a time-out alert.
    void cancelPolling();
    // An alert of a flow is up (or about to be).
    bool isPresentingAlert() const { return isPresentingAlert_; }

private:
    struct Private {};

public:
    AccessibilityPermissionCoordinator(Private, std::shared_ptr<AccessibilityPermissionPresenting> presenter,
                                       TrustProvider trustProvider);

private:
    using AlertFlow = std::function<Async<void>(std::shared_ptr<AccessibilityPermissionCoordinator>)>;
    // Starts the flow in a task of its own unless an alert is up.
    void startAlertFlow(AlertFlow flow);
    // Awaits one alert with the alert guard held.
    Async<AccessibilityPermissionPresenterDecision> present(
        std::function<Async<AccessibilityPermissionPresenterDecision>(AccessibilityPermissionPresenting&)> alert);
    static Async<void> pollForTrust(std::weak_ptr<AccessibilityPermissionCoordinator> weakCoordinator,
                                    RetryOperation onRetry, uint64_t pollingGeneration);

    std::optional<Task<void>> pollingTask_;
    uint64_t pollingGeneration_ = 0;
    bool isPresentingAlert_ = false;
    std::shared_ptr<AccessibilityPermissionPresenting> presenter_;
    TrustProvider trustProvider_;
};

std::string_view name(AccessibilityPermissionPresenterDecision decision);

}  // namespace corvaline
