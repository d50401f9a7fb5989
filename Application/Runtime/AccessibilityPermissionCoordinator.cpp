#include "Application/Runtime/AccessibilityPermissionCoordinator.h"

#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"

#include <chrono>

namespace corvaline {

using Decision = AccessibilityPermissionPresenterDecision;

namespace {

void logLine(std::string_view line) {
    DiagnosticLog::log([line] { return std::string(line); });
}

}  // namespace

std::string_view name(AccessibilityPermissionPresenterDecision decision) {
    return decision == Decision::retry ? "retry" : "quit";
}

std::shared_ptr<AccessibilityPermissionCoordinator> AccessibilityPermissionCoordinator::make(
    std::shared_ptr<AccessibilityPermissionPresenting> presenter, TrustProvider trustProvider) {
    return std::make_shared<AccessibilityPermissionCoordinator>(Private{}, std::move(presenter), std::move(trustProvider));
}

AccessibilityPermissionCoordinator::AccessibilityPermissionCoordinator(Private,
                                                                       std::shared_ptr<AccessibilityPermissionPresenting> presenter,
                                                                       TrustProvider trustProvider)
    : presenter_(std::move(presenter)), trustProvider_(std::move(trustProvider)) {}

void AccessibilityPermissionCoordinator::startAlertFlow(AlertFlow flow) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (isPresentingAlert_) {
        // The flow that is up already ends in the same retry.
        logLine("[App] Accessibility permission alert already showing");
        return;
    }
    // Held from now, so that a second request before the task runs is dropped too.
    isPresentingAlert_ = true;
    Task<void>::start([weakSelf = weak_from_this(), flow = std::move(flow)]() -> Async<void> {
        auto self = weakSelf.lock();
        if (!self) co_return;
        self->isPresentingAlert_ = false;
        co_await flow(self);
    });
}

Async<Decision> AccessibilityPermissionCoordinator::present(
    std::function<Async<Decision>(AccessibilityPermissionPresenting&)> alert) {
    isPresentingAlert_ = true;
    auto presenter = presenter_;
    Decision decision = Decision::quit;
    try {
        decision = co_await alert(*presenter);
    } catch (...) {
        isPresentingAlert_ = false;
        throw;
    }
    isPresentingAlert_ = false;
    co_return decision;
}

void AccessibilityPermissionCoordinator::requestAndWait(bool /*wasAlreadyTrusted*/, RetryOperation onRetry) {
    startAlertFlow([onRetry = std::move(onRetry)](std::shared_ptr<AccessibilityPermissionCoordinator> self) -> Async<void> {
        std::weak_ptr<AccessibilityPermissionCoordinator> weakSelf = self;
        auto primer = [](AccessibilityPermissionPresenting& presenter) { return presenter.showAccessibilityPermissionPrimer(); };
        const Decision decision = co_await self->present(primer);
        if (decision == Decision::quit) {
            self->presenter_->terminateApplication();
            co_return;
        }
        if (self->trustProvider_()) {
            logLine("[App] Accessibility trust already granted after primer, retrying startup");
            onRetry();
            co_return;
        }
        self->presenter_->openAccessibilitySettings();
        self->startTrustPolling("[App] Opened Accessibility settings, polling for Text Field & Keyboard Access...", onRetry);
    });
}

void AccessibilityPermissionCoordinator::showStaleTrustAlert(RetryOperation onRetry) {
    startAlertFlow([onRetry = std::move(onRetry)](std::shared_ptr<AccessibilityPermissionCoordinator> self) -> Async<void> {
        logLine("[App] Stale TCC: AXIsProcessTrusted=true but tap creation failed");
        self->presenter_->openAccessibilitySettings();
        auto alert = [](AccessibilityPermissionPresenting& presenter) { return presenter.showStaleTrustAlert(); };
        const Decision decision = co_await self->present(alert);
        if (decision == Decision::quit) {
            self->presenter_->terminateApplication();
            co_return;
        }
        onRetry();
    });
}

void AccessibilityPermissionCoordinator::startTrustPolling(const std::string& logMessage, RetryOperation onRetry) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (pollingTask_) {
        logLine("[App] Accessibility permission polling already active");
        return;
    }
    DiagnosticLog::log([&] { return logMessage; });
    const uint64_t generation = ++pollingGeneration_;
    pollingTask_.emplace(Task<void>::start(
        [weakSelf = weak_from_this(), onRetry = std::move(onRetry), generation]() -> Async<void> {
            co_await pollForTrust(weakSelf, onRetry, generation);
        }));
}

void AccessibilityPermissionCoordinator::cancelPolling() {
    if (pollingTask_) pollingTask_->cancel();
    pollingTask_.reset();
}

Async<void> AccessibilityPermissionCoordinator::pollForTrust(std::weak_ptr<AccessibilityPermissionCoordinator> weakSelf,
                                                             RetryOperation onRetry, uint64_t generation) {
    // Clears the coordinator's handle while it is still this task's.
    auto clearOwnTask = [generation](AccessibilityPermissionCoordinator& self) {
        if (self.pollingGeneration_ == generation) self.pollingTask_.reset();
    };
    for (int check = 1; check <= maximumTrustChecks; ++check) {
        {
            auto self = weakSelf.lock();
            if (!self) co_return;
            if (self->trustProvider_()) {
                clearOwnTask(*self);
                logLine("[App] Accessibility permission granted, retrying startup");
                self.reset();
                onRetry();
                co_return;
            }
        }
        if (isCurrentTaskCancelled()) co_return;
        if (check == maximumTrustChecks) break;
        // A sleep cut short by cancellation is followed by one more check.
        co_await sleepFor(std::chrono::nanoseconds(trustCheckIntervalNanoseconds));
    }
    auto self = weakSelf.lock();
    if (!self) co_return;
    clearOwnTask(*self);
    DiagnosticLog::log([] { return "[App] Accessibility permission timed out after " + std::to_string(maximumTrustChecks) + "s"; });
    auto alert = [](AccessibilityPermissionPresenting& presenter) { return presenter.showPermissionTimeoutAlert(); };
    const Decision decision = co_await self->present(alert);
    if (decision == Decision::quit) {
        self->presenter_->terminateApplication();
        co_return;
    }
    self->startTrustPolling("[App] Reopened Accessibility settings, polling for Text Field & Keyboard Access", onRetry);
}

}  // namespace corvaline
