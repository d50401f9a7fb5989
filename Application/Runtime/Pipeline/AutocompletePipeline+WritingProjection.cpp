// The writing projection anchor: established by a full update read under a settled fence, kept or
// re-anchored by surface refreshes, and its lease, whose end asks the runtime for a full-context
// revalidation while work still depends on the context.

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

#include <chrono>
#include <utility>

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

bool AutocompletePipeline::isSettled(const HostTextMutationCaptureFence::Snapshot& snapshot) {
    const bool allPresent = snapshot.capturedGeneration && snapshot.hostDeliveryGeneration &&
                            snapshot.runtimeResolutionGeneration;
    if (allPresent) {
        return *snapshot.capturedGeneration == *snapshot.hostDeliveryGeneration &&
               *snapshot.capturedGeneration == *snapshot.runtimeResolutionGeneration;
    }
    return !snapshot.capturedGeneration && !snapshot.hostDeliveryGeneration && !snapshot.runtimeResolutionGeneration;
}

bool AutocompletePipeline::isFresh(const WritingProjectionAnchor& anchor) const {
    const uint64_t now = uptimeNanoseconds_();
    if (now < anchor.establishedAtUptimeNanoseconds) return false;
    return now - anchor.establishedAtUptimeNanoseconds < stableWritingProjectionMaximumAgeNanoseconds_;
}

bool AutocompletePipeline::hostTextMutationCommitFence(const RuntimeHostTextMutationCommitFence& fence,
                                                       const RuntimeHostTextMutationCommitFence& canAdvance) {
    if (fence.processIdentifier != canAdvance.processIdentifier) return false;
    if (!isSettled(fence.snapshot) || !isSettled(canAdvance.snapshot)) return false;
    if (!canAdvance.snapshot.capturedGeneration) return true;
    if (!fence.snapshot.capturedGeneration) return false;
    return *fence.snapshot.capturedGeneration >= *canAdvance.snapshot.capturedGeneration;
}

void AutocompletePipeline::updateWritingProjectionAnchor(const WritingAutocompleteContract& writing,
                                                         const SuggestionSurfaceState& surface,
                                                         const std::optional<RuntimeHostTextMutationCommitFence>& commitFence) {
    const bool observationMatches = !surface.surroundingContextObservationRevision ||
                                    writing.surroundingContextObservationRevision() ==
                                        surface.surroundingContextObservationRevision;
    const bool establishes = sameSuggestionString(writing.surfaceID(), surface.surfaceID) &&
                             writing.revisionId() == surface.revisionId && observationMatches &&
                             SuggestionTextBytes::equals(writing.userDraft(), surface.draft) &&
                             surface.proofKind == SuggestionSurfaceProofKind::live && commitFence &&
                             isSettled(commitFence->snapshot);
    if (!establishes) {
        replaceWritingProjectionAnchor(std::nullopt);
        return;
    }
    retainedWritingProjectionLeaseRevalidationRequirement_.reset();
    publishedWritingProjectionLeaseRevalidationRequirement_.reset();
    session_.fullContextRecoveryObligation.reset();
    replaceWritingProjectionAnchor(WritingProjectionAnchor{
        .writing = writing,
        .surface = surface,
        .establishedAtUptimeNanoseconds = uptimeNanoseconds_(),
        .hostTextMutationCommitFence = *commitFence,
        .availability = WritingProjectionAnchorAvailability::usable,
    });
}

void AutocompletePipeline::replaceWritingProjectionAnchor(std::optional<WritingProjectionAnchor> anchor) {
    std::optional<WritingProjectionAnchor> replaced = std::exchange(writingProjectionAnchor_, std::move(anchor));
    scheduleWritingProjectionLeaseExpiration(replaced);
}

const AutocompletePipeline::WritingProjectionAnchor* AutocompletePipeline::usableWritingProjectionAnchor() const {
    if (!writingProjectionAnchor_) return nullptr;
    const WritingProjectionAnchor& anchor = *writingProjectionAnchor_;
    if (anchor.availability != WritingProjectionAnchorAvailability::usable) return nullptr;
    if (!isSettled(anchor.hostTextMutationCommitFence.snapshot) || !isFresh(anchor)) return nullptr;
    return &anchor;
}

std::optional<AutocompletePipeline::ProjectedWriting> AutocompletePipeline::validatedWritingProjectionForSurfaceRefresh(
    const SuggestionSurfaceState& surface, const WritingProjectionAnchor& anchor,
    const std::optional<RuntimeHostTextMutationCommitFence>& commitFence, bool requiresFrameIdentity) const {
    if (surface.proofKind != SuggestionSurfaceProofKind::live) return std::nullopt;
    if (!isFresh(anchor)) return std::nullopt;
    if (requiresFrameIdentity && !anchor.writing.promptContextFrameID()) return std::nullopt;
    if (!commitFence || !hostTextMutationCommitFence(*commitFence, anchor.hostTextMutationCommitFence)) return std::nullopt;
    if (!acceptedSurfaceProof_ || !sameSuggestionString(acceptedSurfaceProof_->surfaceID, anchor.surface.surfaceID) ||
        !sameSuggestionString(acceptedSurfaceProof_->surfaceID, surface.surfaceID)) {
        return std::nullopt;
    }
    std::optional<ProjectedWriting> projected = projectedWritingContract(anchor.writing, *acceptedSurfaceProof_, surface);
    if (!projected) return std::nullopt;
    if (!SuggestionTextBytes::equals(projected->writing.promptContextFrameID(), anchor.writing.promptContextFrameID())) {
        return std::nullopt;
    }
    if (SuggestionTextBytes::equals(projected->writing.userDraft(), anchor.writing.userDraft())) return projected;
    // The draft moved: only host text mutations the anchor did not see may explain that.
    const std::optional<uint64_t>& captured = commitFence->snapshot.capturedGeneration;
    const std::optional<uint64_t>& anchored = anchor.hostTextMutationCommitFence.snapshot.capturedGeneration;
    if (captured && (!anchored || *anchored < *captured)) return projected;
    return std::nullopt;
}

void AutocompletePipeline::invalidateWritingProjectionAnchorIfNeeded(const SuggestionSurfaceState& proof) {
    if (!writingProjectionAnchor_) return;
    const WritingProjectionAnchor& anchor = *writingProjectionAnchor_;
    if (sameSuggestionString(anchor.surface.surfaceID, proof.surfaceID) &&
        projectedWritingContract(anchor.writing, anchor.surface, proof)) {
        return;
    }
    replaceWritingProjectionAnchor(std::nullopt);
}

void AutocompletePipeline::clearWritingProjectionAnchor() {
    if (writingProjectionAnchor_) replaceWritingProjectionAnchor(std::nullopt);
}

void AutocompletePipeline::scheduleWritingProjectionLeaseExpiration(
    const std::optional<WritingProjectionAnchor>& preservingDeadlineFrom) {
    if (preservingDeadlineFrom && writingProjectionAnchor_ && writingProjectionLeaseExpirationTask_ &&
        sameSuggestionString(preservingDeadlineFrom->surface.surfaceID, writingProjectionAnchor_->surface.surfaceID) &&
        preservingDeadlineFrom->establishedAtUptimeNanoseconds == writingProjectionAnchor_->establishedAtUptimeNanoseconds) {
        return;
    }
    if (writingProjectionLeaseExpirationTask_) {
        writingProjectionLeaseExpirationTask_->cancel();
        writingProjectionLeaseExpirationTask_.reset();
    }
    advance(writingProjectionLeaseExpirationGeneration_);
    if (!writingProjectionAnchor_) return;

    const uint64_t established = writingProjectionAnchor_->establishedAtUptimeNanoseconds;
    const uint64_t now = uptimeNanoseconds_();
    uint64_t remaining = 0;
    if (now >= established && now - established < stableWritingProjectionMaximumAgeNanoseconds_) {
        remaining = stableWritingProjectionMaximumAgeNanoseconds_ - (now - established);
    }
    writingProjectionLeaseExpirationTask_ = Task<void>::start(
        [weak = weak_from_this(), generation = writingProjectionLeaseExpirationGeneration_,
         surfaceID = writingProjectionAnchor_->surface.surfaceID, established, remaining]() -> Async<void> {
            return runWritingProjectionLeaseTimer(weak, generation, surfaceID, established, remaining);
        });
}

Async<void> AutocompletePipeline::runWritingProjectionLeaseTimer(std::weak_ptr<AutocompletePipeline> pipeline,
                                                                 uint64_t generation, std::string surfaceID,
                                                                 uint64_t establishedAtUptimeNanoseconds,
                                                                 uint64_t remainingNanoseconds) {
    // A zero remainder still yields once; a sleep cut short by cancellation is no error, the
    // checks below decide.
    const bool slept = co_await sleepFor(std::chrono::nanoseconds(remainingNanoseconds));
    (void)slept;
    if (isCurrentTaskCancelled()) co_return;
    std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
    if (!self || self->writingProjectionLeaseExpirationGeneration_ != generation) co_return;
    const std::optional<WritingProjectionAnchor>& anchor = self->writingProjectionAnchor_;
    if (!anchor || !sameSuggestionString(anchor->surface.surfaceID, surfaceID) ||
        anchor->establishedAtUptimeNanoseconds != establishedAtUptimeNanoseconds || self->isFresh(*anchor)) {
        co_return;
    }
    self->expireWritingProjectionLease(generation);
}

void AutocompletePipeline::expireWritingProjectionLease(uint64_t generation) {
    writingProjectionLeaseExpirationTask_.reset();
    const bool hadWork = hasContextSensitiveWritingProjectionLeaseWork();
    if (acceptanceStartLeaseCurrentnessInvalidation_) acceptanceStartLeaseCurrentnessInvalidation_->invalidate();
    if (activeAcceptanceCurrentnessInvalidation_) activeAcceptanceCurrentnessInvalidation_->invalidate();
    revokeAcceptanceStartLeaseForLeaseExpiry();
    if (!hadWork || !writingProjectionAnchor_) return;
    const std::string surfaceID = writingProjectionAnchor_->surface.surfaceID;
    materializeWritingProjectionLeaseRevalidationIfNeeded(surfaceID, generation);
    publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
}

bool AutocompletePipeline::hasContextSensitiveWritingProjectionLeaseWork() const {
    return session_.hasContextSensitiveWork() || activeModelRequest_.has_value() || queuedModelRequest_.has_value() ||
           suggestionHandoff_->currentDisplayPlan().has_value() || hasAcceptanceStartWaiters() ||
           hasAcceptanceStartLease() || hasActiveAcceptanceTransaction();
}

void AutocompletePipeline::materializeWritingProjectionLeaseRevalidationIfNeeded(const std::string& surfaceID,
                                                                                  std::optional<uint64_t> generation) {
    if (!hasWritingProjectionLeaseExpirationHandler() || !hasContextSensitiveWritingProjectionLeaseWork()) return;
    if (!writingProjectionAnchor_ || !sameSuggestionString(writingProjectionAnchor_->surface.surfaceID, surfaceID) ||
        isFresh(*writingProjectionAnchor_)) {
        return;
    }
    if (retainedWritingProjectionLeaseRevalidationRequirement_ &&
        sameSuggestionString(retainedWritingProjectionLeaseRevalidationRequirement_->surfaceID, surfaceID)) {
        return;
    }
    retainedWritingProjectionLeaseRevalidationRequirement_ = WritingProjectionLeaseRevalidationRequirement{
        .generation = generation.value_or(writingProjectionLeaseExpirationGeneration_), .surfaceID = surfaceID};
    publishedWritingProjectionLeaseRevalidationRequirement_.reset();
}

void AutocompletePipeline::publishRetainedWritingProjectionLeaseRevalidationIfNeeded() {
    if (!retainedWritingProjectionLeaseRevalidationRequirement_ ||
        retainedWritingProjectionLeaseRevalidationRequirement_ == publishedWritingProjectionLeaseRevalidationRequirement_ ||
        !hasContextSensitiveWritingProjectionLeaseWork() || !writingProjectionLeaseExpirationHandler_) {
        return;
    }
    const WritingProjectionLeaseRevalidationRequirement requirement = *retainedWritingProjectionLeaseRevalidationRequirement_;
    publishedWritingProjectionLeaseRevalidationRequirement_ = requirement;
    const WritingProjectionLeaseExpirationHandler handler = writingProjectionLeaseExpirationHandler_;
    handler(requirement);
}

bool AutocompletePipeline::writingProjectionLeaseRevalidationIsRequired(
    const WritingProjectionLeaseRevalidationRequirement& requirement) {
    if (!hasWritingProjectionLeaseExpirationHandler()) return false;
    if (retainedWritingProjectionLeaseRevalidationRequirement_ != requirement) return false;
    if (hasContextSensitiveWritingProjectionLeaseWork()) return true;
    retainedWritingProjectionLeaseRevalidationRequirement_.reset();
    publishedWritingProjectionLeaseRevalidationRequirement_.reset();
    return false;
}

bool AutocompletePipeline::writingProjectionLeaseAllowsAcceptance(std::string_view surfaceID) {
    if (!hasWritingProjectionLeaseExpirationHandler()) return true;
    if (retainedWritingProjectionLeaseRevalidationRequirement_ &&
        sameSuggestionString(retainedWritingProjectionLeaseRevalidationRequirement_->surfaceID, surfaceID)) {
        return false;
    }
    if (!writingProjectionAnchor_) return !hasContextSensitiveWritingProjectionLeaseWork();
    if (!sameSuggestionString(writingProjectionAnchor_->surface.surfaceID, surfaceID)) return false;
    if (isFresh(*writingProjectionAnchor_)) return true;
    materializeWritingProjectionLeaseRevalidationIfNeeded(std::string(surfaceID), std::nullopt);
    return false;
}

void AutocompletePipeline::setWritingProjectionLeaseExpirationHandler(WritingProjectionLeaseExpirationHandler handler) {
    writingProjectionLeaseExpirationHandler_ = std::move(handler);
    publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
    scheduleWritingProjectionLeaseExpiration(std::nullopt);
}

}  // namespace corvaline
