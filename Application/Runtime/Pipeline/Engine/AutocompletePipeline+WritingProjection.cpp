// The writing projection: its anchor and lease, the writing contracts projected from it as the
// user types, and the surface-only refreshes that keep, re-anchor, suspend or drop it.

// The writing projection anchor: established by a full update read under a settled fence, kept or
// re-anchored by surface refreshes, and its lease, whose end asks the runtime for a full-context
// revalidation while work still depends on the context.

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include <charconv>
#include <chrono>
#include <utility>
#include <vector>

#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"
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

// Turning the anchored writing contract and the change between two surface proofs into a new
// writing contract: typed text extends the prompt, deleted trailing spaces shorten it, and a
// whitespace rewrite by the app at the seam between live and typed-ahead text is reconciled.

namespace {

using Scalars = std::vector<char32_t>;

std::string encoded(const Scalars& scalars, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t index = from; index < to; ++index) text::appendScalar(text, scalars[index]);
    return text;
}

// Empty, or inline boundary whitespace only.
bool isEmptyOrBoundaryWhitespace(const std::string& text) {
    return text.empty() || AutocompleteBoundaryWhitespace::isInlineBoundaryWhitespaceOnly(text);
}

}  // namespace

std::optional<AutocompletePipeline::ProjectedWriting> AutocompletePipeline::projectedWritingContract(
    const std::optional<WritingAutocompleteContract>& writing, const SuggestionSurfaceState& previousSurface,
    const SuggestionSurfaceState& projectedSurface) {
    if (!writing) return std::nullopt;
    const WritingAutocompleteContract& w = *writing;
    if (!sameSuggestionString(w.surfaceID(), previousSurface.surfaceID) ||
        !sameSuggestionString(w.surfaceID(), projectedSurface.surfaceID)) {
        return std::nullopt;
    }
    if (projectedSurface.revisionId < previousSurface.revisionId) return std::nullopt;
    for (const SuggestionSurfaceState* surface : {&previousSurface, &projectedSurface}) {
        if (surface->surroundingContextObservationRevision &&
            w.surroundingContextObservationRevision() != surface->surroundingContextObservationRevision) {
            return std::nullopt;
        }
    }
    const std::optional<PromptUserDraftBase> base = projectedPromptUserDraftBase(w, previousSurface);
    if (!base) return std::nullopt;

    std::string draft;
    std::optional<std::string> inserted;
    std::string mode;
    if (std::optional<std::string> reconciled =
            projectionBoundaryWhitespacePromptUserDraft(previousSurface, projectedSurface, base->promptUserDraft)) {
        draft = std::move(*reconciled);
        inserted = SuggestionTextBytes::droppingPrefix(previousSurface.draft, projectedSurface.draft);
        mode = "projectionBoundaryWhitespaceReconciled";
    } else if (std::optional<std::string> typed =
                   SuggestionTextBytes::droppingPrefix(previousSurface.draft, projectedSurface.draft)) {
        draft = base->promptUserDraft + *typed;
        inserted = std::move(typed);
        mode = base->mode;
    } else if (std::optional<std::string> removed =
                   SuggestionTextBytes::droppingPrefix(projectedSurface.draft, previousSurface.draft);
               removed && AutocompleteBoundaryWhitespace::isInlineBoundaryWhitespaceOnly(*removed)) {
        std::optional<std::string> shortened = SuggestionTextBytes::droppingSuffix(*removed, base->promptUserDraft);
        if (!shortened) return std::nullopt;
        draft = std::move(*shortened);
        mode = "shortenedSurfaceDraft";
    } else {
        return std::nullopt;
    }

    std::optional<std::string_view> insertedView;
    if (inserted) insertedView = *inserted;
    const std::optional<WritingPromptProjection> projection =
        w.promptProjectionConstraints().projectPrompt(w.promptPrefix(), draft, insertedView);
    if (!projection) return std::nullopt;
    if (projection->didAdvanceTailWindow) mode += "+promptTailWindowAdvanced";

    WritingAutocompleteContract projected({
        .surfaceID = projectedSurface.surfaceID,
        .revisionId = projectedSurface.revisionId,
        .surroundingContextObservationRevision = w.surroundingContextObservationRevision(),
        .promptPrefix = w.promptPrefix(),
        .promptContextFrameID = w.promptContextFrameID(),
        .promptCapacityFallback = w.promptCapacityFallback(),
        .promptProjectionConstraints = w.promptProjectionConstraints(),
        .promptUserDraft = projection->promptUserDraft,
        .userDraft = projectedSurface.draft,
    });
    return ProjectedWriting{.writing = std::move(projected), .mode = std::move(mode)};
}

std::optional<AutocompletePipeline::PromptUserDraftBase> AutocompletePipeline::projectedPromptUserDraftBase(
    const WritingAutocompleteContract& writing, const SuggestionSurfaceState& previousSurface) {
    std::optional<std::string> rest = SuggestionTextBytes::droppingPrefix(writing.userDraft(), previousSurface.draft);
    if (!rest) return std::nullopt;
    if (writing.userDraft().empty()) {
        if (!writing.promptUserDraft().empty()) return std::nullopt;
    } else if (writing.promptUserDraft().empty() ||
               !SuggestionTextBytes::hasSuffix(writing.userDraft(), writing.promptUserDraft())) {
        return std::nullopt;
    }
    std::string mode = rest->empty() ? "exactSurfaceDraft" : "extendedSurfaceDraft";
    return PromptUserDraftBase{.promptUserDraft = writing.promptUserDraft() + *rest, .mode = std::move(mode)};
}

std::optional<std::string> AutocompletePipeline::projectionBoundaryWhitespacePromptUserDraft(
    const SuggestionSurfaceState& previousSurface, const SuggestionSurfaceState& projectedSurface,
    const std::string& promptUserDraft) {
    if (previousSurface.proofKind != SuggestionSurfaceProofKind::projected ||
        projectedSurface.proofKind != SuggestionSurfaceProofKind::live || !previousSurface.projectionBaseDraft) {
        return std::nullopt;
    }
    const SharedText& liveBase = *previousSurface.projectionBaseDraft;
    if (!SuggestionTextBytes::hasSuffix(previousSurface.draft, promptUserDraft)) return std::nullopt;
    std::optional<std::string> typed = SuggestionTextBytes::droppingPrefix(liveBase, previousSurface.draft);
    if (!typed || typed->empty()) return std::nullopt;
    // A view of the live draft before the typed text: the comparison reads invalid bytes as
    // U+FFFD, as a repaired copy would hold them.
    if (!SuggestionTextBytes::hasSuffix(projectedSurface.draft, *typed)) return std::nullopt;
    const std::string_view projectedDraft = projectedSurface.draft;
    const std::string_view liveNow = projectedDraft.substr(0, projectedDraft.size() - typed->size());
    // The live draft known to hold the live base unchanged (the read shares the projection's
    // buffer, made from the base's) has no whitespace rewrite to reconcile.
    if (liveNow.size() == liveBase.size() && projectedSurface.draft.knownToBeginWith(liveBase)) return std::nullopt;
    if (!boundaryWhitespaceEquivalent(liveBase, liveNow)) return std::nullopt;
    return applyingBoundaryWhitespaceEdit(previousSurface.draft, projectedSurface.draft, promptUserDraft);
}

bool AutocompletePipeline::boundaryWhitespaceEquivalent(std::string_view a, std::string_view b) {
    // Only what follows the common prefix is compared, so the drafts' shared start is not decoded.
    const text::ScalarPrefixEnd common = text::commonScalarPrefixEnd(a, b);
    const std::string leftRest = text::repairingInvalidUTF8(a.substr(common.first));
    const std::string rightRest = text::repairingInvalidUTF8(b.substr(common.second));
    if (leftRest.empty() && rightRest.empty()) return false;
    return isEmptyOrBoundaryWhitespace(leftRest) && isEmptyOrBoundaryWhitespace(rightRest);
}

std::optional<std::string> AutocompletePipeline::applyingBoundaryWhitespaceEdit(std::string_view from, std::string_view to,
                                                                                std::string_view promptUserDraft) {
    const Scalars o = text::scalars(from);
    const Scalars n = text::scalars(to);
    const Scalars p = text::scalars(promptUserDraft);
    std::size_t i = 0;
    while (i < o.size() && i < n.size() && o[i] == n[i]) ++i;
    std::size_t j = 0;
    while (j < o.size() - i && j < n.size() - i && o[o.size() - 1 - j] == n[n.size() - 1 - j]) ++j;
    const std::string removed = encoded(o, i, o.size() - j);
    const std::string inserted = encoded(n, i, n.size() - j);
    if (!isEmptyOrBoundaryWhitespace(removed) || !isEmptyOrBoundaryWhitespace(inserted)) return std::nullopt;
    if (removed.empty() && inserted.empty()) return std::nullopt;

    if (p.size() > o.size()) return std::nullopt;
    const std::size_t w = o.size() - p.size();
    for (std::size_t index = 0; index < p.size(); ++index) {
        if (p[index] != o[w + index]) return std::nullopt;
    }
    const std::size_t removedCount = o.size() - j - i;
    if (i < w || i - w + removedCount > p.size()) return std::nullopt;
    return encoded(p, 0, i - w) + inserted + encoded(p, i - w + removedCount, p.size());
}

bool AutocompletePipeline::isProjectedIdleKeystrokeUpdate(const AutocompleteSessionUpdate& update) {
    return !update.modelRequest && update.display.is<AutocompleteDisplayUpdate::Unchanged>() &&
           update.routingOutcome == AutocompleteSessionRoutingOutcome::projectedIdleKeystroke;
}

std::optional<AutocompleteSessionUpdate> AutocompletePipeline::recoverProjectedIdleKeystroke(
    const AutocompleteSessionUpdate& update, const std::optional<SuggestionSurfaceState>& previousSurface) {
    if (!isProjectedIdleKeystrokeUpdate(update) || update.requiredReadScope != AutocompleteReadScope::surfaceOnly ||
        !previousSurface || !update.surfaceProof || update.surfaceProof->proofKind != SuggestionSurfaceProofKind::projected) {
        return std::nullopt;
    }
    const WritingProjectionAnchor* anchor = usableWritingProjectionAnchor();
    if (!anchor) return std::nullopt;
    std::optional<ProjectedWriting> projected = projectedWritingContract(anchor->writing, *previousSurface, *update.surfaceProof);
    if (!projected) return std::nullopt;
    AutocompleteSessionUpdate recovered = session_.update(projected->writing, *update.surfaceProof, std::nullopt);
    return appendingDecision(std::move(recovered), "writing.projectedIdleKeystrokeRecovered",
                             [mode = projected->mode] { return projectionModeFields(mode); });
}

AutocompleteSessionUpdate AutocompletePipeline::fullContextFallbackForUnrecoveredProjectedIdleKeystroke(
    const AutocompleteSessionUpdate& update, const SuggestionInteraction& /*interaction*/) {
    if (!isProjectedIdleKeystrokeUpdate(update) || update.requiredReadScope != AutocompleteReadScope::surfaceOnly) {
        return update;
    }
    AutocompleteSessionUpdate fallback = update;
    fallback.requiredReadScope = AutocompleteReadScope::fullContext;
    return fallback;
}

AutocompleteSessionDecision::Fields AutocompletePipeline::projectionModeFields(const std::string& mode) {
    return {{"projectionMode", mode}};
}

AutocompleteSessionUpdate AutocompletePipeline::appendingDecision(
    AutocompleteSessionUpdate update, std::string name, const std::function<AutocompleteSessionDecision::Fields()>& fields) {
    update.decisions.push_back(AutocompleteSessionDecision(std::move(name), fields));
    return update;
}

// Surface-only refreshes: the session is reconciled with a fresh proof under the current writing
// contract, an idle or diverged session may be recovered through the anchored projection, and the
// anchor is kept, re-anchored, suspended or dropped.

namespace {

// Stops at the first such character, which in a draft is mostly its first.
bool containsNonWhitespaceCharacter(std::string_view draft) {
    bool found = false;
    text::forEachGrapheme(draft, [&](std::string_view character) {
        found = !text::isWhiteSpaceCharacter(character);
        return !found;
    });
    return found;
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

Async<void> AutocompletePipeline::refreshSurface(SuggestionSurfaceState surface, bool allowsStableWritingProjection) {
    const StableWritingProjectionRefreshPolicy policy = allowsStableWritingProjection
                                                            ? StableWritingProjectionRefreshPolicy::useIfProven
                                                            : StableWritingProjectionRefreshPolicy::invalidate;
    ShouldApply always = [] { return true; };
    const RuntimeAutocompletePipelineMutationResult result =
        co_await refreshSurface(std::move(surface), policy, std::nullopt, std::move(always));
    (void)result;
}

Async<void> AutocompletePipeline::refresh(WritingAutocompleteContract writing, SuggestionSurfaceState surface) {
    ShouldApply always = [] { return true; };
    const RuntimeAutocompletePipelineMutationResult result =
        co_await update(std::move(writing), std::move(surface), std::nullopt, std::nullopt, std::move(always));
    (void)result;
}

// Holds the pipeline weakly across its waits: `this` is touched only before the first one.
Async<RuntimeAutocompletePipelineMutationResult> AutocompletePipeline::refreshSurface(
    SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy policy,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    using Result = RuntimeAutocompletePipelineMutationResult;
    const std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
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
