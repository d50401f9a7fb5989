// App switches: what an activation changes at once (a focus boundary, a reset lease, no Tab for
// the old target), what it changes once no keystroke is in flight (the support state, a reset
// and a pre-typing acquisition of the new front app), and the once-a-second validation of the
// front app's support with its tolerance for the login window.

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/InputGateway/InputTargetBundles.h"
#include "Application/Runtime/Pipeline/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Pipeline/RuntimeTabCaptureGate.h"
#include "Diagnostics/DiagnosticLog.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Desktop/Workspace.h"

#include <utility>

namespace corvaline {

using inputgateway::isDedicatedIntegration;
using inputgateway::runningBundleIdOfProcess;
using inputgateway::trimmedNonEmpty;

namespace {

constexpr std::string_view loginWindowBundleId = "com.apple.loginwindow";

RuntimeResetContext appSwitchContext(std::string reason) {
    return RuntimeResetContext{.kind = RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::appSwitch()),
                               .diagnosticReason = std::move(reason)};
}

}  // namespace

RuntimeSurfaceProofRefresh InputController::makePretypingFocusRefresh(RuntimeSurfaceProofRefreshReason reason,
                                                                      RuntimeSurfaceProofRefreshOrigin origin,
                                                                      const std::optional<std::string>& bundleId,
                                                                      std::optional<int32_t> processIdentifier) const {
    const auto front = currentFrontTarget();
    const auto target = runtimeTargetIdentity(bundleId, processIdentifier, front.bundleId, front.processIdentifier);
    std::optional<uint64_t> generationFence;
    std::optional<uint64_t> resolutionFence;
    if (target.processIdentifier) {
        generationFence = HostTextMutationCaptureFence::latestGeneration(*target.processIdentifier);
        resolutionFence = HostTextMutationCaptureFence::latestRuntimeResolutionGeneration(*target.processIdentifier);
    }
    return RuntimeSurfaceProofRefresh(reason, std::move(origin), target.bundleId, target.processIdentifier, true, true,
                                      LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration(),
                                      generationFence, resolutionFence);
}

void InputController::observeAppSwitchBoundary() {
    auto front = desktop::Workspace::frontmostApplication();
    const auto snapshot =
        HostFocusBoundaryCaptureFence::recordBoundary(front ? std::optional(front->processIdentifier) : std::nullopt);
    RuntimeResetLease lease = runtimeEventHandler_->beginActiveReset(appSwitchContext("appSwitchObserved"));
    pendingAppSwitchFocusBoundaries_.push_back(PendingAppSwitchFocusBoundary{.snapshot = snapshot, .resetLease = lease});
    // No Tab may be captured for the old target.
    tabCaptureGate_->clearVisibleAcceptance(std::nullopt, std::nullopt);
}

bool InputController::handleAppSwitch(std::vector<DeferredAppSwitchObservation> deferredActivationObservations) {
    const double startedAt = Clock::now().secondsSince1970;
    const uint64_t uptime = Clock::uptimeNanoseconds();
    auto front = desktop::Workspace::frontmostApplication();
    std::optional<std::string> bundleId = trimmedNonEmpty(frontmostBundleIdProvider_());
    if (!bundleId && front) bundleId = trimmedNonEmpty(front->bundleIdentifier);

    if (typingTargetCoordinator_.keystrokeProcessingDepth() > 0) {
        if (deferredActivationObservations.empty()) {
            deferredActivationObservations.push_back(
                DeferredAppSwitchObservation{.bundleId = bundleId, .capturedAtUptimeNanoseconds = uptime});
        }
        typingTargetCoordinator_.deferAppSwitchObservations(deferredActivationObservations);
        return false;
    }

    const std::optional<int32_t> frontProcess = front ? std::optional(front->processIdentifier) : std::nullopt;
    const bool armedInFront = tabCaptureGate_->hasVisibleAcceptance(frontProcess);
    const std::string bundleText = bundleId.value_or("nil");
    auto logSlowSwitch = [&] {
        const double elapsedMs = (Clock::now().secondsSince1970 - startedAt) * 1000;
        if (elapsedMs > 5) {
            DiagnosticLog::log([&] { return "[Input] App switch handled in " + std::to_string(elapsedMs) + " ms"; });
        }
    };

    // A deferred activation replayed against where the typing went meanwhile.
    bool lockMatches = false;
    if (!deferredActivationObservations.empty()) {
        if (auto lock = typingTargetCoordinator_.currentTypingTargetLock()) {
            if (lock->bundleId != bundleId) {
                // A late activation of an app the typing did not go to.
                tabCaptureGate_->noteDeferredFrontmostMismatch();
                const std::string reason = "deferredAppSwitchMismatchAfterVisibleRevocation:" + bundleText;
                scheduleRuntimeActiveReset(reason, appSwitchContext(reason), std::nullopt, 0);
                logSlowSwitch();
                return true;
            }
            lockMatches = true;
        }
    }
    if (!lockMatches && !bundleId && armedInFront) return true;

    const bool supported = hasDedicatedRuntimeSupport(bundleId);
    frontmostSupportState_->update(bundleId, supported);
    applyLiveInputState("appSwitch");
    if (!supported) {
        const std::string reason = "frontmostUnsupported:appSwitch:" + bundleText;
        scheduleRuntimeActiveReset(reason, appSwitchContext(reason), std::nullopt, 0);
    } else if (pretypingAcquisitionSkipReason(bundleId, frontProcess)) {
        const std::string reason = "appSwitchPretypingAcquisitionBlocked:" + bundleText;
        scheduleRuntimeActiveReset(reason, appSwitchContext(reason), std::nullopt, 0);
    } else if (!armedInFront) {
        // The suggestion still on screen in the front process stays; otherwise read it afresh.
        auto refresh = makePretypingFocusRefresh(RuntimeSurfaceProofRefreshReason::appSwitch,
                                                 RuntimeSurfaceProofRefreshOrigin::independent(), bundleId, frontProcess);
        const uint64_t delay = runtimeEventHandler_->pretypingSurfaceAcquisitionDelayNanoseconds(refresh);
        const std::string reason = "appSwitchPretypingSurfaceAcquisition:" + bundleText;
        scheduleRuntimeActiveReset(reason, appSwitchContext(reason), std::move(refresh), delay);
    }
    logSlowSwitch();
    return true;
}

void InputController::resolvePendingAppSwitchBoundaries() {
    for (const auto& boundary : pendingAppSwitchFocusBoundaries_) {
        focusBoundaryRuntimeOrder_.markResolved(boundary.snapshot.globalGeneration);
    }
    pendingAppSwitchFocusBoundaries_.clear();
}

bool InputController::updateFrontmostSupportState() {
    const auto candidate = trimmedNonEmpty(frontmostBundleIdProvider_());
    const bool storedSupported = frontmostSupportState_->supported();
    const auto storedBundle = frontmostSupportState_->bundleId();
    if (!storedSupported || hasDedicatedRuntimeSupport(candidate) || (candidate && *candidate != loginWindowBundleId)) {
        return updateFrontmostSupportState(candidate, "frontmostValidation", true);
    }
    // The login window (or nothing) in front while a supported app was in use: keep it when the
    // system still demonstrably works for that app.
    if (auto evidence = supportedTargetEvidenceForFrontmostValidation(); evidence && evidence->first == storedBundle) {
        return updateFrontmostSupportState(evidence->first, "frontmostValidationTargetEvidence", true);
    }
    return updateFrontmostSupportState(candidate, "frontmostValidation", true);
}

std::optional<std::pair<std::string, std::string>> InputController::supportedTargetEvidenceForFrontmostValidation() {
    auto dedicatedBundleOf = [](std::optional<int32_t> process) -> std::optional<std::string> {
        if (!process) return std::nullopt;
        auto bundle = runningBundleIdOfProcess(*process);
        return isDedicatedIntegration(bundle) ? bundle : std::nullopt;
    };
    if (auto bundle = dedicatedBundleOf(tabCaptureGate_->acceptanceProtectedTargetProcessIdentifier())) {
        return std::pair(*bundle, std::string("acceptanceProtectedEventTarget"));
    }
    if (auto lock = typingTargetCoordinator_.currentTypingTargetLock();
        lock && !lock->bundleId.empty() && isDedicatedIntegration(lock->bundleId)) {
        return std::pair(lock->bundleId, std::string("recentTypingEventTarget"));
    }
    if (auto bundle = dedicatedBundleOf(runtimeEventHandler_->protectedTargetProcessIdentifierForIndeterminateFrontmost())) {
        return std::pair(*bundle, std::string("runtimeProtectedEventTarget"));
    }
    return std::nullopt;
}

}  // namespace corvaline
