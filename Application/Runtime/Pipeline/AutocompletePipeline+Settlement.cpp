// The session's settlement questions asked as serialized mutations, and the short mutations that
// feed outside events into the session: interactions, unavailable proofs and contracts.

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

#include "AutoComplete/Session/AutocompleteSessionCore.h"

#include <utility>

namespace corvaline {

namespace {

// The one command the pipeline makes itself: the caller's guard refused.
constexpr AutocompleteSurfaceRefreshCommand kRefusal{.action = AutocompleteSurfaceRefreshAction::surfaceProofUnavailable,
                                                     .retryTiming = AutocompleteSurfaceRefreshRetryTiming::normal};

}  // namespace

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::settlementDecision(
    std::weak_ptr<AutocompletePipeline> pipeline, SessionQuestion question,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    if (!shouldApply()) co_return kRefusal;
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return kRefusal;
    AutocompletePipeline& self = *granted.pipeline;
    if (isCurrentTaskCancelled() || !shouldApply()) {
        self.endSessionMutation(granted.ticket);
        co_return kRefusal;
    }

    auto ask = [&]() { return question(self.session_); };
    std::optional<AutocompleteSurfaceRefreshDecision> decision = prepareUnderCommitFence(commitFence, ask);
    if (!decision) {
        self.endSessionMutation(granted.ticket);
        co_return std::nullopt;
    }

    // A guard that turns false now leaves the session's settlement advanced and applies nothing.
    if (decision->sessionUpdate && shouldApply()) {
        // A clear that gives the surface up completes even when the caller was cancelled.
        ApplyArguments arguments{};
        arguments.respectCurrentTaskCancellation =
            decision->command.action != AutocompleteSurfaceRefreshAction::surfaceProofUnavailable;
        co_await self.apply(std::move(*decision->sessionUpdate), arguments);
    }
    self.endSessionMutation(granted.ticket);
    co_return decision->command;
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::unfencedSettlementDecision(
    std::weak_ptr<AutocompletePipeline> pipeline, SessionQuestion question, ShouldApply shouldApply) {
    const std::optional<AutocompleteSurfaceRefreshCommand> command =
        co_await settlementDecision(std::move(pipeline), std::move(question), std::nullopt, std::move(shouldApply));
    co_return command.value_or(kRefusal);
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::textMutationSurfaceReadDecision(
    SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason, ShouldApply shouldApply) {
    SessionQuestion question = [surface = std::move(surface), clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.textMutationSurfaceReadDecision(surface, clearSurfaceID, reason);
    };
    return unfencedSettlementDecision(weak_from_this(), std::move(question), std::move(shouldApply));
}

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::textMutationSurfaceReadDecision(
    SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    SessionQuestion question = [surface = std::move(surface), clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.textMutationSurfaceReadDecision(surface, clearSurfaceID, reason);
    };
    return settlementDecision(weak_from_this(), std::move(question), std::move(commitFence), std::move(shouldApply));
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::surfaceReadMissingDecision(
    std::optional<std::string> clearSurfaceID, std::string reason, ShouldApply shouldApply) {
    SessionQuestion question = [clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.surfaceReadMissingDecision(clearSurfaceID, reason);
    };
    return unfencedSettlementDecision(weak_from_this(), std::move(question), std::move(shouldApply));
}

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::surfaceReadMissingDecision(
    std::optional<std::string> clearSurfaceID, std::string reason,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    SessionQuestion question = [clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.surfaceReadMissingDecision(clearSurfaceID, reason);
    };
    return settlementDecision(weak_from_this(), std::move(question), std::move(commitFence), std::move(shouldApply));
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::placementReadinessDecision(
    SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason, ShouldApply shouldApply) {
    SessionQuestion question = [surface = std::move(surface), clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.placementReadinessDecision(surface, clearSurfaceID, reason);
    };
    return unfencedSettlementDecision(weak_from_this(), std::move(question), std::move(shouldApply));
}

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::placementReadinessDecision(
    SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    SessionQuestion question = [surface = std::move(surface), clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.placementReadinessDecision(surface, clearSurfaceID, reason);
    };
    return settlementDecision(weak_from_this(), std::move(question), std::move(commitFence), std::move(shouldApply));
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::geometryStabilityDecision(
    std::optional<SuggestionSurfaceState> previous, SuggestionSurfaceState current, std::optional<std::string> clearSurfaceID,
    std::string reason, ShouldApply shouldApply) {
    SessionQuestion question = [previous = std::move(previous), current = std::move(current),
                                clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.geometryStabilityDecision(previous, current, clearSurfaceID, reason);
    };
    return unfencedSettlementDecision(weak_from_this(), std::move(question), std::move(shouldApply));
}

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::geometryStabilityDecision(
    std::optional<SuggestionSurfaceState> previous, SuggestionSurfaceState current, std::optional<std::string> clearSurfaceID,
    std::string reason, std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    SessionQuestion question = [previous = std::move(previous), current = std::move(current),
                                clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.geometryStabilityDecision(previous, current, clearSurfaceID, reason);
    };
    return settlementDecision(weak_from_this(), std::move(question), std::move(commitFence), std::move(shouldApply));
}

Async<void> AutocompletePipeline::beginSurfaceProofRefresh(ShouldApply shouldApply) {
    std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    if (isCurrentTaskCancelled() || !shouldApply()) co_return;
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return;
    AutocompletePipeline& self = *granted.pipeline;
    if (!isCurrentTaskCancelled() && shouldApply()) self.session_.beginSurfaceProofRefresh();
    self.endSessionMutation(granted.ticket);
}

Async<std::optional<SuggestionSurfaceState>> AutocompletePipeline::handleSurfaceInteraction(
    SuggestionInteraction interaction, std::optional<SuggestionSurfaceState> surfaceProof) {
    std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return std::nullopt;
    AutocompletePipeline& self = *granted.pipeline;
    if (isCurrentTaskCancelled()) {
        self.endSessionMutation(granted.ticket);
        co_return std::nullopt;
    }

    AutocompleteSessionUpdate handled = self.session_.handle(interaction, surfaceProof);
    std::optional<AutocompleteSessionUpdate> recovered = self.recoverProjectedIdleKeystroke(handled, surfaceProof);
    AutocompleteSessionUpdate committing = recovered ? std::move(*recovered) : handled;
    if (!recovered) {
        if (isProjectedIdleKeystrokeUpdate(handled)) self.clearWritingProjectionAnchor();
        committing = fullContextFallbackForUnrecoveredProjectedIdleKeystroke(handled, interaction);
    }
    std::optional<SuggestionSurfaceState> committedProof = committing.surfaceProof;
    const ApplyArguments arguments{};
    co_await self.apply(std::move(committing), arguments);
    self.endSessionMutation(granted.ticket);
    co_return committedProof;
}

Async<bool> AutocompletePipeline::handleSurfaceProofUnavailable(
    std::optional<std::string> surfaceID, std::string reason, bool /*isTextMutation*/,
    std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease, bool retainAcceptanceStartLeaseDuringRecovery) {
    std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(
        pipeline, acceptanceStartLease, retainAcceptanceStartLeaseDuringRecovery, false);
    if (!granted.pipeline) co_return true;
    AutocompletePipeline& self = *granted.pipeline;
    AutocompleteSessionUpdate cleared = self.session_.handleSurfaceProofUnavailable(surfaceID, reason);
    ApplyArguments arguments{};
    arguments.respectCurrentTaskCancellation = false;
    co_await self.apply(std::move(cleared), arguments);
    self.endSessionMutation(granted.ticket);
    co_return true;
}

Async<RuntimeAutocompletePipelineMutationResult> AutocompletePipeline::handleProductWritingContractUnavailable(
    std::optional<std::string> surfaceID, std::string reason, std::optional<RuntimeHostTextMutationCommitFence> commitFence,
    ShouldApply shouldApply) {
    using Result = RuntimeAutocompletePipelineMutationResult;
    std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    if (isCurrentTaskCancelled() || !shouldApply()) co_return Result::skipped;
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return Result::skipped;
    AutocompletePipeline& self = *granted.pipeline;
    if (isCurrentTaskCancelled() || !shouldApply()) {
        self.endSessionMutation(granted.ticket);
        co_return Result::skipped;
    }

    auto prepare = [&]() -> std::optional<AutocompleteSessionUpdate> {
        if (isCurrentTaskCancelled() || !shouldApply()) return std::nullopt;
        return self.session_.handleSurfaceProofUnavailable(surfaceID, reason);
    };
    std::optional<std::optional<AutocompleteSessionUpdate>> guarded = prepareUnderCommitFence(commitFence, prepare);
    if (!guarded || !*guarded) {
        self.endSessionMutation(granted.ticket);
        co_return guarded ? Result::skipped : Result::staleHostTextMutationFence;
    }
    std::optional<AutocompleteSessionUpdate> prepared = std::move(*guarded);
    ApplyArguments arguments{};
    arguments.respectCurrentTaskCancellation = false;
    co_await self.apply(std::move(*prepared), arguments);
    self.endSessionMutation(granted.ticket);
    co_return Result::committed;
}

}  // namespace corvaline
