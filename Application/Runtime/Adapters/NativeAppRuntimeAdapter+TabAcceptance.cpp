// Tab acceptance: every step proves that the lifecycle, the gate's acceptance epoch and the
// target process are still those the Tab was captured under, and so does every posted event and
// pasteboard borrow of the injection. Plain Tabs the gate buffered meanwhile are accepted
// afterwards, one at a time, under the same checks (NativeAppRuntimeAdapter+BufferedTabs.cpp).

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

namespace corvaline {

Async<void> NativeAppRuntimeAdapter::acceptTab(int32_t processIdentifier, uint64_t acceptanceEpoch,
                                               SuggestionAcceptanceToken acceptanceToken, uint64_t generation) {
    bufferedRepeatRequiresLiveRefresh_ = false;
    bufferedRepeatRetryAfterRevision_.reset();
    const TabAcceptanceOutcome outcome = co_await acceptSingleTab(processIdentifier, AcceptedSuggestionSource::capturedTab,
                                                                  acceptanceEpoch, acceptanceToken, std::nullopt, generation);
    std::optional<SuggestionAcceptanceToken> retained;
    if (outcome == TabAcceptanceOutcome::rejectedRetainingAcceptance && lifecycleIsCurrent(generation, processIdentifier)) {
        retained = acceptanceToken;
    }
    const bool finished = co_await finishCapturedTabAcceptanceAndReconcileDisplay(acceptanceEpoch, acceptanceToken, retained,
                                                                                  processIdentifier, generation);
    if (finished) {
        std::string trigger = outcome == TabAcceptanceOutcome::accepted ? "acceptedCapture"
                              : retained                                ? "retainedRejection"
                                                                        : "replacementAfterRejectedCapture";
        co_await acceptReadyBufferedPlainTabRepeatsAfterCapturedTab(processIdentifier, std::move(trigger), generation);
    }
    autocompleteCoordinator()->resumePendingWritingProjectionLeaseRevalidationIfNeeded(processIdentifier);
}

namespace native_app_runtime_adapter_detail {

// Removes both currentness registrations of one acceptance when it ends, whatever the result.
class AcceptanceRegistrations final {
public:
    AcceptanceRegistrations(std::function<void()> removeAdapterRegistration, std::shared_ptr<RuntimeTabCaptureGate> gate,
                            RuntimeTabCaptureGate::AcceptanceEpochCurrentnessRegistration gateRegistration)
        : removeAdapterRegistration_(std::move(removeAdapterRegistration)),
          gate_(std::move(gate)),
          gateRegistration_(gateRegistration) {}
    AcceptanceRegistrations(const AcceptanceRegistrations&) = delete;
    AcceptanceRegistrations& operator=(const AcceptanceRegistrations&) = delete;
    ~AcceptanceRegistrations() {
        removeAdapterRegistration_();
        gate_->releaseAcceptanceEpochCurrentnessRegistration(gateRegistration_);
    }

private:
    std::function<void()> removeAdapterRegistration_;
    std::shared_ptr<RuntimeTabCaptureGate> gate_;
    RuntimeTabCaptureGate::AcceptanceEpochCurrentnessRegistration gateRegistration_;
};

}  // namespace native_app_runtime_adapter_detail

Async<NativeAppRuntimeAdapter::TabAcceptanceOutcome> NativeAppRuntimeAdapter::acceptSingleTab(
    int32_t processIdentifier, AcceptedSuggestionSource source, uint64_t acceptanceEpoch,
    SuggestionAcceptanceToken acceptanceToken, std::optional<SuggestionSurfaceState> suggestionSurface, uint64_t generation) {
    using Outcome = TabAcceptanceOutcome;
    const std::shared_ptr<RuntimeTabCaptureGate> gate = tabCaptureGate_;
    if (!lifecycleIsCurrent(generation, processIdentifier) || !gate->isAcceptanceEpochCurrent(acceptanceEpoch)) {
        co_return Outcome::notAccepted;
    }

    auto invalidation = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    const std::optional<uint64_t> registration = registerLifecycleCurrentnessInvalidation(generation, invalidation);
    if (!registration) co_return Outcome::notAccepted;
    const auto gateRegistration = gate->registerAcceptanceEpochCurrentnessInvalidation(acceptanceEpoch, invalidation);
    if (!gateRegistration) {
        removeLifecycleCurrentnessInvalidation(*registration);
        co_return Outcome::notAccepted;
    }
    std::weak_ptr<NativeAppRuntimeAdapter> weak = this->weak_from_this();
    const uint64_t adapterRegistration = *registration;
    native_app_runtime_adapter_detail::AcceptanceRegistrations registrations(
        [weak, adapterRegistration] {
            if (std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock()) alive->removeLifecycleCurrentnessInvalidation(adapterRegistration);
        },
        gate, *gateRegistration);

    const ShouldContinue shouldContinue = [weak, generation, processIdentifier, gate, acceptanceEpoch] {
        std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock();
        return alive && alive->lifecycleIsCurrent(generation, processIdentifier) && gate->isAcceptanceEpochCurrent(acceptanceEpoch);
    };
    std::optional<AutocompleteAcceptanceStartLeaseGuard> lease =
        co_await engine_->waitUntilAcceptanceCanStart(acceptanceToken.surfaceID(), invalidation, shouldContinue);
    if (!lease) co_return Outcome::notAccepted;
    if (invalidation->isInvalidated() || !shouldContinue()) {
        cancelAcceptanceStartReservation(*lease);
        co_return Outcome::notAccepted;
    }

    const std::optional<std::string> surfaceID = currentSurfaceID();
    const std::optional<AXUIElement> root =
        activeProcessIdentifier_ == processIdentifier ? app_->root(processIdentifier) : std::nullopt;
    if (!root) {
        co_await engine_->handleSurfaceProofUnavailable(surfaceID, "tabAcceptanceRootMissing", false, lease->lease(), false);
        cancelAcceptanceStartReservation(*lease);
        co_return Outcome::notAccepted;
    }
    prepareHostAccessibilityBridgeIfNeeded(*root, processIdentifier, "tabAcceptance");
    if (!gate->isAcceptanceEpochCurrent(acceptanceEpoch)) {
        cancelAcceptanceStartReservation(*lease);
        co_return Outcome::notAccepted;
    }

    const std::optional<SuggestionSurfaceState> surface =
        suggestionSurface ? suggestionSurface : autocompleteCoordinator()->suggestionSurfaceForAcceptance(processIdentifier, root);
    if (!surface || !engine_->canAcceptNext(*surface, acceptanceToken)) {
        std::string reason = surface ? "tabAcceptanceNotReady" : "tabAcceptanceSurfaceMissing";
        co_await engine_->handleSurfaceProofUnavailable(surfaceID, std::move(reason), false, lease->lease(), true);
        cancelAcceptanceStartReservation(*lease);
        co_return Outcome::notAccepted;
    }

    // Every check runs again at the moment of each post and each pasteboard borrow.
    auto currentTarget = [weak, processIdentifier]() -> std::optional<int32_t> {
        std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock();
        return alive ? alive->currentAcceptanceTargetProcessIdentifier(processIdentifier) : std::nullopt;
    };
    auto lifecycleCheck = [weak, generation, processIdentifier] {
        std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock();
        return alive && alive->lifecycleIsCurrent(generation, processIdentifier);
    };
    auto authorize = [lifecycleCheck, gate, acceptanceEpoch, processIdentifier,
                      currentTarget](const SuggestionInjectionPostAuthorization::PostingStep& post) {
        if (!lifecycleCheck()) return false;
        return gate->postIfAcceptanceEpochCurrent(acceptanceEpoch, processIdentifier, currentTarget, post);
    };
    auto validateDestination = [lifecycleCheck, gate, acceptanceEpoch, currentTarget] {
        return lifecycleCheck() && gate->isAcceptanceEpochCurrent(acceptanceEpoch) && currentTarget().has_value();
    };
    const std::string tokenSurfaceID = acceptanceToken.surfaceID();
    auto beginLease = [weak, lifecycleCheck, gate, acceptanceEpoch, processIdentifier, currentTarget,
                       tokenSurfaceID]() -> std::optional<SuggestionProtectedPasteboardLease> {
        std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock();
        if (!alive || !lifecycleCheck() || !alive->engine_->writingProjectionLeaseAllowsAcceptance(tokenSurfaceID)) {
            return std::nullopt;
        }
        return gate->beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(acceptanceEpoch, processIdentifier, currentTarget);
    };
    auto postAuthorization = std::make_shared<const SuggestionInjectionPostAuthorization>(
        SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier), authorize, validateDestination,
        beginLease);

    const std::optional<AutocompleteAcceptanceStartLease> startLease = lease->lease();
    const AutocompleteAcceptanceResult result =
        co_await engine_->acceptNext(*surface, acceptanceToken, postAuthorization, startLease, invalidation, shouldContinue);
    if (const AutocompleteAcceptanceRejection* rejection = result.rejection()) {
        Outcome outcome = Outcome::notAccepted;
        if (lifecycleIsCurrent(generation, processIdentifier) && rejection->retainedVisibleAcceptance()) {
            autocompleteCoordinator()->scheduleRefresh({.processIdentifier = processIdentifier,
                                                        .reason = "tabAcceptanceRetainedAfterNoAttempt",
                                                        .purpose = RuntimeAutocompleteRefreshPurpose::acceptance(),
                                                        .timing = AutocompleteSurfaceRefreshRetryTiming::typingFlow});
            outcome = Outcome::rejectedRetainingAcceptance;
        }
        cancelAcceptanceStartReservation(*lease);
        co_return outcome;
    }
    const auto* accepted = result.as<AutocompleteAcceptanceResult::Accepted>();
    // Recorded even when the lifecycle moved on while typing: the text was typed. Only the local
    // recorder sees the text.
    acceptedSuggestionUsageRecorder_->recordAcceptedSuggestion(accepted->acceptedText, accepted->surface, appBundleId_, source);
    if (lifecycleIsCurrent(generation, processIdentifier)) {
        autocompleteCoordinator()->scheduleRefresh({.processIdentifier = processIdentifier,
                                                    .reason = "tabAccepted",
                                                    .purpose = RuntimeAutocompleteRefreshPurpose::acceptance(),
                                                    .timing = AutocompleteSurfaceRefreshRetryTiming::normal});
        gate->allowBufferedPlainTabRepeatWhileSwallowing();
    }
    cancelAcceptanceStartReservation(*lease);
    co_return Outcome::accepted;
}

Async<bool> NativeAppRuntimeAdapter::finishCapturedTabAcceptanceAndReconcileDisplay(
    uint64_t expectedEpoch, SuggestionAcceptanceToken acceptanceToken, std::optional<SuggestionAcceptanceToken> retainedToken,
    int32_t processIdentifier, uint64_t generation) {
    if (!tabCaptureGate_->finishCapturedTabAcceptance(expectedEpoch, acceptanceToken, runtimeAdapterID_, std::move(retainedToken))) {
        co_return false;
    }
    co_return co_await reconcileDeferredDisplayAfterTabCompletion(processIdentifier, generation);
}

Async<bool> NativeAppRuntimeAdapter::reconcileDeferredDisplayAfterTabCompletion(int32_t processIdentifier,
                                                                                uint64_t generation) {
    // A display change the gate made wait during the acceptance is committed now.
    co_await engine_->retryDeferredDisplayCommit();
    co_return lifecycleIsCurrent(generation, processIdentifier);
}

}  // namespace corvaline
