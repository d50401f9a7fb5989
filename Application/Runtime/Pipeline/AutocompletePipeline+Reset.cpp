// Reset and runtime cancellation: everything the runtime holds for a suggestion goes, the model's
// prompt cache is kept or dropped as decided, and the clear goes through the display ledger.

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

#include <cassert>
#include <utility>

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

AutocompletePipeline::RuntimeCancellationCachePolicyDecision AutocompletePipeline::cancellationCachePolicyDecision(
    const std::optional<std::string>& surfaceID, std::string_view source) const {
    const AutocompleteCancellationCachePolicy policy = session_.cancellationCachePolicyForClear(surfaceID);
    if (surfaceID) {
        return {.cachePolicy = policy, .cachePolicySource = std::string(source), .nilSurfacePreservedActiveCache = false};
    }
    if (policy == AutocompleteCancellationCachePolicy::preserveCache) {
        return {.cachePolicy = policy,
                .cachePolicySource = std::string(source) + ":nilSurfaceActiveCachePreservation",
                .nilSurfacePreservedActiveCache = true};
    }
    return {.cachePolicy = policy,
            .cachePolicySource = std::string(source) + ":nilSurfaceNoActiveCache",
            .nilSurfacePreservedActiveCache = false};
}

void AutocompletePipeline::dropWritingProjectionLeaseRevalidationRequirements() {
    retainedWritingProjectionLeaseRevalidationRequirement_.reset();
    publishedWritingProjectionLeaseRevalidationRequirement_.reset();
}

void AutocompletePipeline::dropRuntimeSurfaceState() {
    acceptedSurfaceProof_.reset();
    clearWritingProjectionAnchor();
    dropWritingProjectionLeaseRevalidationRequirements();
    idlePreparedFocusRoutingIdentifier_.reset();
}

Async<void> AutocompletePipeline::cancelRuntimeWorkAndClear(std::optional<std::string> clearSurfaceID,
                                                            AutocompleteCancellationCachePolicy cachePolicy,
                                                            std::string reason) {
    // A display commit or render feedback of an earlier apply is stale from here on.
    advance(applyEpoch_);
    hardCancelActiveModelRequest(cachePolicy, reason);
    dropRuntimeSurfaceState();
    session_.cancelFullContextRecovery();
    const PhysicalDisplayClearSettlement settlement = co_await settlePhysicalDisplayClear(std::move(clearSurfaceID));
    (void)settlement;
}

Async<void> AutocompletePipeline::cancelRuntimeWork(std::optional<std::string> surfaceID, std::string reason,
                                                    AutocompleteCancellationCachePolicy cachePolicy,
                                                    std::string /*cachePolicySource*/,
                                                    bool /*nilSurfacePreservedActiveCache*/) {
    return cancelRuntimeWorkOperation(weak_from_this(), std::move(surfaceID), std::move(reason), cachePolicy);
}

Async<void> AutocompletePipeline::cancelRuntimeWorkOperation(std::weak_ptr<AutocompletePipeline> pipeline,
                                                             std::optional<std::string> surfaceID, std::string reason,
                                                             AutocompleteCancellationCachePolicy cachePolicy) {
    std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
    if (!self) co_return;
    CORVALINE_ASSERT_MAIN_THREAD();
    // Without a ticket the clear below is settled only because nothing else owns the ledger: an
    // acceptance suspended in acceptNext would overwrite it with its own feedback.
    assert(!self->hasActiveAcceptanceTransaction() && "runtime work is cancelled only after an acceptance has ended");

    // Only the accepted proof names the surface: what the hand-off displays is not consulted.
    std::optional<std::string> clearSurfaceID = std::move(surfaceID);
    if (!clearSurfaceID && self->acceptedSurfaceProof_) clearSurfaceID = self->acceptedSurfaceProof_->surfaceID;
    co_await self->cancelRuntimeWorkAndClear(std::move(clearSurfaceID), cachePolicy, std::move(reason));
}

Async<bool> AutocompletePipeline::reset(std::optional<std::string> surfaceID, std::string reason,
                                        std::function<bool()> shouldContinue,
                                        std::optional<AutocompleteCancellationCachePolicy> cancellationCachePolicyOverride) {
    return resetOperation(weak_from_this(), std::move(surfaceID), std::move(reason), std::move(shouldContinue),
                          cancellationCachePolicyOverride);
}

Async<bool> AutocompletePipeline::resetOperation(
    std::weak_ptr<AutocompletePipeline> pipeline, std::optional<std::string> surfaceID, std::string reason,
    std::function<bool()> shouldContinue, std::optional<AutocompleteCancellationCachePolicy> cancellationCachePolicyOverride) {
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return false;
    AutocompletePipeline& self = *granted.pipeline;
    if (!shouldContinue()) {
        self.endSessionMutation(granted.ticket);
        co_return false;
    }

    std::optional<std::string> clearSurfaceID = surfaceID;
    if (!clearSurfaceID && self.acceptedSurfaceProof_) clearSurfaceID = self.acceptedSurfaceProof_->surfaceID;
    if (!clearSurfaceID) {
        if (const std::optional<SuggestionDisplayPlan>& plan = self.suggestionHandoff_->currentDisplayPlan()) {
            clearSurfaceID = plan->surfaceID();
        }
    }
    // The decision asks about the surface the caller named, not the one resolved for the clear.
    const RuntimeCancellationCachePolicyDecision decision =
        cancellationCachePolicyOverride
            ? RuntimeCancellationCachePolicyDecision{.cachePolicy = *cancellationCachePolicyOverride,
                                                     .cachePolicySource = "explicitResetOverride",
                                                     .nilSurfacePreservedActiveCache = false}
            : self.cancellationCachePolicyDecision(surfaceID, "sessionReset");

    co_await self.cancelRuntimeWorkAndClear(clearSurfaceID, decision.cachePolicy, reason);
    if (!shouldContinue()) {
        // The cancellation and the clear stay done; the session keeps its state.
        self.endSessionMutation(granted.ticket);
        co_return false;
    }
    // Whatever was set again while the clear was suspended goes too.
    self.dropRuntimeSurfaceState();

    AutocompleteSessionUpdate update = self.session_.reset(clearSurfaceID, reason);
    const ApplyArguments arguments{};
    co_await self.apply(std::move(update), arguments);
    self.endSessionMutation(granted.ticket);
    co_return true;
}

}  // namespace corvaline
