// Plain Tabs the gate buffered while an acceptance ran, accepted afterwards one at a time under
// the same checks as the first, and the display commits deferred until they finish.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

namespace corvaline {

void NativeAppRuntimeAdapter::handleAutocompleteTabCaptureUpdate(const AutocompleteTabCaptureUpdate& update) {
    if (!update.is<AutocompleteTabCaptureUpdate::Available>() &&
        !update.is<AutocompleteTabCaptureUpdate::SettleExactPhysicalAcceptance>()) {
        return;
    }
    if (!tabCaptureGate_->isPublisherActive(runtimeAdapterID_) ||
        bufferedTabRepeatAcceptancePolicy_ != NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh ||
        !tabCaptureGate_->hasBufferedPlainTabRepeat() || !activeProcessIdentifier_) {
        return;
    }
    std::weak_ptr<NativeAppRuntimeAdapter> weak = this->weak_from_this();
    const int32_t processIdentifier = *activeProcessIdentifier_;
    const uint64_t generation = lifecycle_.generation();
    Task<void>::start([weak, processIdentifier, generation] {
        return acceptBufferedRepeatsAfterCaptureUpdate(weak, processIdentifier, generation);
    });
}

Async<void> NativeAppRuntimeAdapter::acceptBufferedRepeatsAfterCaptureUpdate(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                                             int32_t processIdentifier,
                                                                             uint64_t generation) {
    std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock();
    if (!alive || !alive->tabCaptureGate_->isPublisherActive(alive->runtimeAdapterID_) ||
        alive->lifecycle_.generation() != generation) {
        co_return;
    }
    co_await alive->acceptReadyBufferedPlainTabRepeats(processIdentifier, "tabCaptureUpdate", generation);
}

Async<void> NativeAppRuntimeAdapter::acceptReadyBufferedPlainTabRepeatsAfterCapturedTab(int32_t processIdentifier,
                                                                                        std::string trigger,
                                                                                        uint64_t generation) {
    if (!lifecycleIsCurrent(generation, processIdentifier) ||
        bufferedTabRepeatAcceptancePolicy_ != NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh) {
        co_return;
    }
    co_await acceptReadyBufferedPlainTabRepeats(processIdentifier, std::move(trigger), generation);
}

Async<void> NativeAppRuntimeAdapter::acceptReadyBufferedPlainTabRepeats(int32_t processIdentifier, std::string trigger,
                                                                        uint64_t generation) {
    const std::shared_ptr<RuntimeTabCaptureGate> gate = tabCaptureGate_;
    while (lifecycleIsCurrent(generation, processIdentifier)) {
        const std::optional<RuntimeBufferedPlainTabRepeat> ready = gate->peekReadyBufferedPlainTabRepeat();
        if (!ready) co_return;
        const std::optional<SuggestionAcceptanceToken> token = ready->acceptanceToken();
        if (!token) co_return;
        std::optional<SuggestionSurfaceState> surface = bufferedRepeatAcceptanceSurface(processIdentifier, *token);
        if (!surface) co_return;
        const std::optional<RuntimeBufferedPlainTabRepeat> claimed = gate->claimReadyBufferedPlainTabRepeat();
        if (!claimed) co_return;
        if (claimed->isAutorepeat()) {
            // Consumed without accepting.
            co_await finishClaimedBufferedPlainTabRepeatAndReconcileDisplay(claimed->acceptanceEpoch, false, std::nullopt,
                                                                            processIdentifier, generation);
            co_return;
        }
        const TabAcceptanceOutcome outcome =
            co_await acceptBufferedPlainTabRepeat(*claimed, processIdentifier, std::move(*surface), trigger, generation);
        if (!lifecycleIsCurrent(generation, processIdentifier)) {
            co_await finishClaimedBufferedPlainTabRepeatAndReconcileDisplay(claimed->acceptanceEpoch, false, std::nullopt,
                                                                            processIdentifier, generation);
            co_return;
        }
        switch (outcome) {
            case TabAcceptanceOutcome::accepted: {
                const bool finished = co_await finishClaimedBufferedPlainTabRepeatAndReconcileDisplay(
                    claimed->acceptanceEpoch, false, std::nullopt, processIdentifier, generation);
                if (!finished) co_return;
                bufferedRepeatRequiresLiveRefresh_ = false;
                bufferedRepeatRetryAfterRevision_.reset();
                break;
            }
            case TabAcceptanceOutcome::rejectedRetainingAcceptance: {
                // The repeat goes back to the head of the buffer and waits for a newer live proof.
                bufferedRepeatRequiresLiveRefresh_ = true;
                const std::optional<SuggestionSurfaceState> current = engine_->currentSurfaceProof();
                bufferedRepeatRetryAfterRevision_ = current ? std::optional<uint64_t>(current->revisionId) : std::nullopt;
                co_await finishClaimedBufferedPlainTabRepeatAndReconcileDisplay(claimed->acceptanceEpoch, true,
                                                                                claimed->acceptanceToken(), processIdentifier,
                                                                                generation);
                co_return;
            }
            case TabAcceptanceOutcome::notAccepted:
                co_await finishClaimedBufferedPlainTabRepeatAndReconcileDisplay(claimed->acceptanceEpoch, false, std::nullopt,
                                                                                processIdentifier, generation);
                bufferedRepeatRequiresLiveRefresh_ = false;
                bufferedRepeatRetryAfterRevision_.reset();
                co_return;
        }
    }
}

std::optional<SuggestionSurfaceState> NativeAppRuntimeAdapter::bufferedRepeatAcceptanceSurface(
    int32_t processIdentifier, const SuggestionAcceptanceToken& acceptanceToken) {
    const std::optional<SuggestionSurfaceState> current = engine_->currentSurfaceProof();
    const bool currentIsLive = current && current->proofKind == SuggestionSurfaceProofKind::live;
    if (bufferedRepeatRequiresLiveRefresh_ && !(currentIsLive && current->revisionId > bufferedRepeatRetryAfterRevision_.value_or(0))) {
        return std::nullopt;
    }
    if (!tabCaptureGate_->hasBufferedPlainTabRepeat()) return std::nullopt;
    if (bufferedTabRepeatAcceptancePolicy_ == NativeAppBufferedTabRepeatAcceptancePolicy::liveSurfaceAfterRefresh && !currentIsLive) {
        return std::nullopt;
    }
    std::optional<SuggestionSurfaceState> candidate = autocompleteCoordinator()->suggestionSurfaceForAcceptance(processIdentifier);
    if (!candidate || !engine_->canAcceptNext(*candidate, acceptanceToken)) return std::nullopt;
    return candidate;
}

Async<NativeAppRuntimeAdapter::TabAcceptanceOutcome> NativeAppRuntimeAdapter::acceptBufferedPlainTabRepeat(
    RuntimeBufferedPlainTabRepeat repeat, int32_t processIdentifier, SuggestionSurfaceState suggestionSurface,
    std::string trigger, uint64_t generation) {
    (void)trigger;
    const std::optional<SuggestionAcceptanceToken> token = repeat.acceptanceToken();
    if (!token) co_return TabAcceptanceOutcome::notAccepted;
    co_return co_await acceptSingleTab(processIdentifier, AcceptedSuggestionSource::bufferedRepeat, repeat.acceptanceEpoch, *token,
                                       std::move(suggestionSurface), generation);
}

Async<bool> NativeAppRuntimeAdapter::finishClaimedBufferedPlainTabRepeatAndReconcileDisplay(
    uint64_t acceptanceEpoch, bool requeue, std::optional<SuggestionAcceptanceToken> retainedToken, int32_t processIdentifier,
    uint64_t generation) {
    tabCaptureGate_->finishClaimedBufferedPlainTabRepeat(acceptanceEpoch, requeue, std::move(retainedToken));
    co_return co_await reconcileDeferredDisplayAfterTabCompletion(processIdentifier, generation);
}

Async<bool> NativeAppRuntimeAdapter::retryDeferredDisplayCommit(int32_t processIdentifier) {
    const uint64_t generation = lifecycle_.generation();
    if (!lifecycleIsCurrent(generation, processIdentifier) || !engine_->currentSurfaceProof()) co_return false;
    const std::shared_ptr<Engine> engine = engine_;
    const bool committed = co_await engine->retryDeferredDisplayCommit();
    co_return committed&& lifecycleIsCurrent(generation, processIdentifier);
}

}  // namespace corvaline
