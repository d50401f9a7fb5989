// Surface-only refreshes: the session is reconciled with a fresh proof under the current writing
// contract, an idle or diverged session may be recovered through the anchored projection, and the
// anchor is kept, re-anchored, suspended or dropped.

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

#include <charconv>
#include <utility>

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"

namespace corvaline {

namespace {

bool containsNonWhitespaceCharacter(std::string_view draft) {
    for (std::string_view character : text::graphemes(draft)) {
        if (!text::isWhiteSpaceCharacter(character)) return true;
    }
    return false;
}

// A decimal floating-point text that always shows a fraction: 5000.0, 1500.5.
std::string decimalText(double value) {
    char buffer[64];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, written.ptr);
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

Async<RuntimeAutocompletePipelineMutationResult> AutocompletePipeline::refreshSurface(
    SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy stableWritingProjectionPolicy,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    return refreshSurfaceOperation(weak_from_this(), std::move(surface), stableWritingProjectionPolicy,
                                   std::move(commitFence), std::move(shouldApply));
}

Async<void> AutocompletePipeline::refreshSurface(SuggestionSurfaceState surface, bool allowsStableWritingProjection) {
    const StableWritingProjectionRefreshPolicy policy = allowsStableWritingProjection
                                                            ? StableWritingProjectionRefreshPolicy::useIfProven
                                                            : StableWritingProjectionRefreshPolicy::invalidate;
    ShouldApply always = [] { return true; };
    const RuntimeAutocompletePipelineMutationResult result =
        co_await refreshSurfaceOperation(weak_from_this(), std::move(surface), policy, std::nullopt, std::move(always));
    (void)result;
}

Async<void> AutocompletePipeline::refresh(WritingAutocompleteContract writing, SuggestionSurfaceState surface) {
    ShouldApply always = [] { return true; };
    const RuntimeAutocompletePipelineMutationResult result = co_await updateOperation(
        weak_from_this(), std::move(writing), std::move(surface), std::nullopt, std::nullopt, std::move(always));
    (void)result;
}

Async<RuntimeAutocompletePipelineMutationResult> AutocompletePipeline::refreshSurfaceOperation(
    std::weak_ptr<AutocompletePipeline> pipeline, SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy policy,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    using Result = RuntimeAutocompletePipelineMutationResult;
    // An older revision of the surface already accepted: nothing to do, and nothing went wrong.
    auto isOutdated = [&surface](const AutocompletePipeline& self) {
        const std::optional<SuggestionSurfaceState>& accepted = self.acceptedSurfaceProof_;
        return accepted && sameSuggestionString(accepted->surfaceID, surface.surfaceID) &&
               accepted->revisionId > surface.revisionId;
    };
    if (isCurrentTaskCancelled() || !shouldApply()) co_return Result::skipped;
    {
        std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
        if (!self) co_return Result::skipped;
        if (isOutdated(*self)) co_return Result::committed;
    }

    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return Result::skipped;
    AutocompletePipeline& self = *granted.pipeline;
    if (isCurrentTaskCancelled() || !shouldApply()) {
        self.endSessionMutation(granted.ticket);
        co_return Result::skipped;
    }
    if (isOutdated(self)) {
        self.endSessionMutation(granted.ticket);
        co_return Result::committed;
    }

    auto prepare = [&]() -> std::optional<AutocompleteSessionUpdate> {
        if (!shouldApply()) return std::nullopt;
        return self.prepareSurfaceRefreshCommit(surface, policy, commitFence);
    };
    std::optional<std::optional<AutocompleteSessionUpdate>> guarded = prepareUnderCommitFence(commitFence, prepare);
    if (!guarded || !*guarded) {
        self.endSessionMutation(granted.ticket);
        co_return guarded ? Result::skipped : Result::staleHostTextMutationFence;
    }
    std::optional<AutocompleteSessionUpdate> prepared = std::move(*guarded);
    const ApplyArguments arguments{};
    co_await self.apply(std::move(*prepared), arguments);
    self.endSessionMutation(granted.ticket);
    co_return Result::committed;
}

std::optional<AutocompletePipeline::WritingProjectionAnchor> AutocompletePipeline::reanchored(
    const std::optional<WritingProjectionAnchor>& previous, const ProjectedWriting& projection,
    const SuggestionSurfaceState& surface, const std::optional<RuntimeHostTextMutationCommitFence>& commitFence,
    WritingProjectionAnchorAvailability availability) const {
    if (!previous || !commitFence) return std::nullopt;
    return WritingProjectionAnchor{
        .writing = projection.writing,
        .surface = surface,
        .establishedAtUptimeNanoseconds = previous->establishedAtUptimeNanoseconds,
        .hostTextMutationCommitFence = *commitFence,
        .availability = availability,
    };
}

std::optional<AutocompleteSessionUpdate> AutocompletePipeline::prepareSurfaceRefreshCommit(
    const SuggestionSurfaceState& surface, StableWritingProjectionRefreshPolicy policy,
    const std::optional<RuntimeHostTextMutationCommitFence>& commitFence) {
    using Policy = StableWritingProjectionRefreshPolicy;
    const std::optional<WritingProjectionAnchor> entry = writingProjectionAnchor_;

    bool expired = false;
    if (policy == Policy::useIfProven && entry) {
        const uint64_t now = uptimeNanoseconds_();
        expired = now < entry->establishedAtUptimeNanoseconds ||
                  now - entry->establishedAtUptimeNanoseconds >= stableWritingProjectionMaximumAgeNanoseconds_;
    }

    std::optional<ProjectedWriting> validated;
    if (policy == Policy::invalidate) {
        clearWritingProjectionAnchor();
    } else if (!expired && entry &&
               !(policy == Policy::useIfProven &&
                 entry->availability == WritingProjectionAnchorAvailability::suspendedAwaitingFullContext)) {
        validated = validatedWritingProjectionForSurfaceRefresh(surface, *entry, commitFence,
                                                                policy == Policy::suspendIfFrameBacked);
    }
    const std::optional<ProjectedWriting> reusable = policy == Policy::useIfProven ? validated : std::nullopt;

    AutocompleteSessionUpdate update = session_.updateSurface(surface);

    if (reusable) {
        const bool idleRecovery = isIdleNonEmptySurfaceRecheck(update) && containsNonWhitespaceCharacter(surface.draft);
        const bool divergenceRecovery = !idleRecovery && isSurfaceOnlyDraftDivergedUpdate(update);
        if (idleRecovery || divergenceRecovery) {
            AutocompleteSessionUpdate recovered = session_.update(reusable->writing, surface, std::nullopt);
            recovered.cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache;
            if (idleRecovery) {
                recovered = appendingDecision(std::move(recovered), "writing.idleSurfaceRefreshRecovered",
                                              [projection = *reusable] { return idleSurfaceRefreshRecoveredFields(projection); });
            } else {
                recovered = appendingDecision(std::move(recovered),
                                              "model.cachePreservedForSurfaceRefreshDraftDivergenceRecovery",
                                              [mode = reusable->mode] { return projectionModeFields(mode); });
            }
            replaceWritingProjectionAnchor(
                reanchored(entry, *reusable, surface, commitFence, WritingProjectionAnchorAvailability::usable));
            return recovered;
        }
    }

    switch (policy) {
        case Policy::useIfProven:
            if (reusable && update.requiredReadScope == AutocompleteReadScope::surfaceOnly) {
                replaceWritingProjectionAnchor(
                    reanchored(entry, *reusable, surface, commitFence, WritingProjectionAnchorAvailability::usable));
            } else {
                clearWritingProjectionAnchor();
                session_.fullContextRecoveryObligation.reset();
            }
            break;
        case Policy::suspendIfFrameBacked:
            if (validated) {
                replaceWritingProjectionAnchor(reanchored(entry, *validated, surface, commitFence,
                                                          WritingProjectionAnchorAvailability::suspendedAwaitingFullContext));
                (void)session_.requireFullContextRecovery(surface.surfaceID);
            } else {
                clearWritingProjectionAnchor();
                session_.fullContextRecoveryObligation.reset();
            }
            break;
        case Policy::invalidate:
            clearWritingProjectionAnchor();
            session_.fullContextRecoveryObligation.reset();
            break;
    }

    if (expired) {
        return fullContextRevalidationUpdate(update, surface, "writing.stableProjectionExpired", std::nullopt);
    }
    if (entry && !writingProjectionAnchor_) {
        return fullContextRevalidationUpdate(update, surface, "writing.stableProjectionInvalidated",
                                             stableProjectionInvalidatedFields(policy));
    }
    return update;
}

AutocompleteSessionUpdate AutocompletePipeline::fullContextRevalidationUpdate(
    const AutocompleteSessionUpdate& update, const SuggestionSurfaceState& surface, const std::string& decisionName,
    std::optional<AutocompleteSessionDecision::Fields> decisionFields) const {
    AutocompleteSessionUpdate revalidation = update;
    if (!revalidation.surfaceProof) revalidation.surfaceProof = surface;
    revalidation.requiredReadScope = AutocompleteReadScope::fullContext;
    if (decisionFields) {
        return appendingDecision(std::move(revalidation), decisionName,
                                 [fields = std::move(*decisionFields)] { return fields; });
    }
    return appendingDecision(std::move(revalidation), decisionName,
                             [maximumAge = stableWritingProjectionMaximumAgeNanoseconds_] {
                                 return stableProjectionExpiredFields(maximumAge);
                             });
}

AutocompleteSessionDecision::Fields AutocompletePipeline::stableProjectionExpiredFields(uint64_t maximumAgeNanoseconds) {
    return {{"reason", "surroundingContextRevalidationLeaseExpired"},
            {"maximumAgeMs", decimalText(static_cast<double>(maximumAgeNanoseconds) / 1'000'000.0)}};
}

AutocompleteSessionDecision::Fields AutocompletePipeline::stableProjectionInvalidatedFields(
    StableWritingProjectionRefreshPolicy policy) {
    return {{"reason", std::string(name(policy))}};
}

AutocompleteSessionDecision::Fields AutocompletePipeline::idleSurfaceRefreshRecoveredFields(const ProjectedWriting& projection) {
    return {{"projectionMode", projection.mode},
            {"contextFrameID", projection.writing.promptContextFrameID().value_or("nil")}};
}

bool AutocompletePipeline::isIdleNonEmptySurfaceRecheck(const AutocompleteSessionUpdate& update) {
    return update.display.is<AutocompleteDisplayUpdate::Unchanged>() && !update.modelRequest &&
           update.requiredReadScope == AutocompleteReadScope::fullContext &&
           update.routingOutcome == AutocompleteSessionRoutingOutcome::idleNonEmptySurfaceRecheck;
}

bool AutocompletePipeline::isSurfaceOnlyDraftDivergedUpdate(const AutocompleteSessionUpdate& update) {
    return update.display.is<AutocompleteDisplayUpdate::Clear>() && !update.modelRequest &&
           update.cancellationCachePolicy == AutocompleteCancellationCachePolicy::preserveCache &&
           update.routingOutcome == AutocompleteSessionRoutingOutcome::surfaceOnlyDraftDiverged;
}

}  // namespace corvaline
