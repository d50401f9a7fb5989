// Surface-read decisions: the session's refresh coordinator judges every fresh read, and the
// session gives a surface up when the reads cannot prove it.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <utility>

#include "AutoComplete/Display/AutocompleteVisibleSuggestionKey.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using Action = AutocompleteSurfaceRefreshAction;
using Timing = AutocompleteSurfaceRefreshRetryTiming;

AutocompleteSurfaceRefreshDecision decisionWithoutUpdate(Action action) {
    return AutocompleteSurfaceRefreshDecision::make(action, Timing::normal, std::nullopt);
}

}  // namespace

std::optional<SharedText> Session::expectedDraftForSurfaceRefresh(std::string_view surfaceID) const {
    return std::visit(
        [&](const auto& record) -> std::optional<SharedText> {
            using Record = std::decay_t<decltype(record)>;
            if constexpr (std::is_same_v<Record, State::Idle>) {
                return std::nullopt;
            } else {
                if (!AutocompleteIdentifiers::same(record.surfaceID, surfaceID)) return std::nullopt;
                if constexpr (std::is_same_v<Record, ActiveSuggestion>) {
                    return record.expectedDraft();
                } else {
                    return record.draft;
                }
            }
        },
        state.value);
}

bool Session::hasPendingSurfaceTextMutationRead() const {
    return surfaceRefreshCoordinator.pendingTextMutation.has_value();
}

bool Session::shouldDeferSurfaceProofRefreshForPendingTextMutation() const {
    return hasPendingSurfaceTextMutationRead();
}

void Session::beginSurfaceProofRefresh() {
    surfaceRefreshCoordinator.forgetDisplaySettlement();
}

AutocompleteSurfaceRefreshDecision Session::surfaceRefreshDecision(const AutocompleteSurfaceRefreshCommand& command,
                                                                   const std::optional<std::string>& clearSurfaceID,
                                                                   std::string_view reason) {
    switch (command.action) {
        case Action::retry:
            return AutocompleteSurfaceRefreshDecision::make(Action::retry, command.retryTiming, std::nullopt);
        case Action::surfaceProofUnavailable:
            return AutocompleteSurfaceRefreshDecision::make(Action::surfaceProofUnavailable, Timing::normal,
                                                            handleSurfaceProofUnavailable(clearSurfaceID, reason));
        case Action::proceed:
        case Action::holdCurrent:
            break;
    }
    return decisionWithoutUpdate(command.action);
}

AutocompleteSurfaceRefreshDecision Session::textMutationSurfaceReadDecision(const SuggestionSurfaceState& surface,
                                                                            const std::optional<std::string>& clearSurfaceID,
                                                                            std::string_view reason) {
    const std::optional<SharedText> expectedDraft = expectedDraftForSurfaceRefresh(surface.surfaceID);
    const AutocompleteSurfaceRefreshCommand command =
        surfaceRefreshCoordinator.textMutationReadDecision(surface, expectedDraft);
    return surfaceRefreshDecision(command, clearSurfaceID ? clearSurfaceID : std::optional(surface.surfaceID), reason);
}

AutocompleteSurfaceRefreshDecision Session::surfaceReadMissingDecision(const std::optional<std::string>& clearSurfaceID,
                                                                       std::string_view reason) {
    const std::optional<std::string> surfaceID = clearSurfaceID ? clearSurfaceID : currentSurfaceID();
    const AutocompleteSurfaceRefreshCommand command = surfaceRefreshCoordinator.missingTextMutationReadDecision(surfaceID);
    if (command.action == Action::proceed) {
        // Nothing of this surface is pending: the read is not late, the surface is gone.
        return AutocompleteSurfaceRefreshDecision::make(Action::surfaceProofUnavailable, Timing::normal,
                                                        handleSurfaceProofUnavailable(surfaceID, reason));
    }
    return surfaceRefreshDecision(command, surfaceID, reason);
}

AutocompleteSurfaceRefreshDecision Session::placementReadinessDecision(const SuggestionSurfaceState& surface,
                                                                       const std::optional<std::string>&,
                                                                       std::string_view) {
    return decisionWithoutUpdate(surfaceRefreshCoordinator.placementReadinessDecision(surface));
}

AutocompleteSurfaceRefreshDecision Session::geometryStabilityDecision(const std::optional<SuggestionSurfaceState>& previous,
                                                                      const SuggestionSurfaceState& current,
                                                                      const std::optional<std::string>&,
                                                                      std::string_view) {
    return decisionWithoutUpdate(surfaceRefreshCoordinator.geometryStabilityDecision(previous, current));
}

AutocompleteSessionUpdate Session::handleSurfaceProofUnavailable(const std::optional<std::string>& clearSurfaceID,
                                                                 std::string_view) {
    // Judged against the work as it stands before it is given up.
    const AutocompleteCancellationCachePolicy cachePolicy = cancellationCachePolicyForClear(clearSurfaceID);
    surfaceRefreshCoordinator.resetPendingState();
    invalidateModelOwnershipAndSuspendDisplayUntilSurfaceProof();
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::clear(),
        .modelRequest = std::nullopt,
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
        .cancellationCachePolicy = cachePolicy,
        .surfaceProof = std::nullopt,
        .clearSurfaceID = clearSurfaceID,
        .requiredReadScope = AutocompleteReadScope::fullContext,
        .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
        .exactPhysicalAcceptanceSettlement = AutocompleteExactPhysicalAcceptanceSettlement::unchanged(),
        .routingOutcome = AutocompleteSessionRoutingOutcome::standard,
        .newlyOfferedAcceptanceUnitCount = 0,
        .decisions = {AutocompleteSessionDecision("session.surfaceProofUnavailable")},
    });
}

void Session::invalidateModelOwnershipAndSuspendDisplayUntilSurfaceProof() {
    if (state.is<WaitingInitial>()) {
        // The initial request loses its owner.
        state = State::idle();
        return;
    }
    ActiveSuggestion* active = state.as<ActiveSuggestion>();
    if (!active) return;

    // The update cancels whatever runs, so no chunk may go on waiting for it.
    if (active->chunk0.modelState.is<Chunk0ModelState::InFlightInitial>()) {
        active->chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
    }
    if (active->chunk0.modelState.is<Chunk0ModelState::InFlightTopUp>()) {
        active->chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
        active->preserveTabCaptureUntilTopUpDisplay = false;
    } else if (active->chunk1.modelState.is<Chunk1ModelState::InFlightTopUp>()) {
        active->chunk1.modelState =
            active->chunk1.text ? Chunk1ModelState::provenPrefixWithoutCompletedAnchor() : Chunk1ModelState::absent();
        active->preserveTabCaptureUntilTopUpDisplay = false;
    }
    active->displaySuspendedUntilSurfaceProof = true;
    if (active->latestDisplayPlan) {
        const DisplayPlan latest = *active->latestDisplayPlan;
        retire(latest, *active);
    }
    // The suggestion itself stays, so that a later proof of the surface can show it again.
    active->latestDisplayPlan.reset();
    active->renderedDisplayPlan.reset();
    active->localVisibleSuggestionText.reset();
    active->locallyAcceptableDisplayID.reset();
    active->locallyAcceptableDisplayPlan.reset();
}

// A fresh read of the focused field without a writing contract: keep, refit, suspend, re-anchor or
// drop the session's work, and say when the pipeline must recover with a writing update.

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using CachePolicy = AutocompleteCancellationCachePolicy;
using Reconciliation = Session::ActiveSurfaceProofReconciliationResult;

std::optional<AutocompleteVisibleSuggestionKey> visibleSuggestionKey(const AutocompleteSuggestionFitOutcome& outcome) {
    const AutocompleteFittedSuggestion* fitted = outcome.fittedSuggestion();
    if (!fitted) return std::nullopt;
    return AutocompleteVisibleSuggestionKey{.text = fitted->suggestionText, .acceptanceUnits = fitted->acceptanceUnits};
}

AutocompleteSessionUpdate candidateDropped(const SuggestionSurfaceState& surface, std::string clearSurfaceID) {
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::clear(),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
        .cancellationCachePolicy = CachePolicy::invalidateCache,
        .surfaceProof = surface,
        .clearSurfaceID = std::move(clearSurfaceID),
        .requiredReadScope = AutocompleteReadScope::fullContext,
        .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
        .decisions = {Decision("candidate.dropped")},
    });
}

// Nothing changes; the update names the proof the state already holds.
AutocompleteSessionUpdate unchangedWithProof(std::optional<SuggestionSurfaceState> proof, std::string_view decision) {
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::unchanged(),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
        .cancellationCachePolicy = CachePolicy::invalidateCache,
        .surfaceProof = std::move(proof),
        .requiredReadScope = AutocompleteReadScope::surfaceOnly,
        .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
        .decisions = {Decision(std::string(decision))},
    });
}

}  // namespace

AutocompleteSessionUpdate Session::updateSurface(const SuggestionSurfaceState& surface) {
    return updateSurface(surface, std::nullopt);
}

AutocompleteSessionUpdate Session::updateSurface(const SuggestionSurfaceState& surface,
                                                 const std::optional<std::string>& trustedAppendedText) {
    if (const std::optional<SuggestionSurfaceState> proof = currentSurfaceProof();
        proof && AutocompleteIdentifiers::same(proof->surfaceID, surface.surfaceID) && surface.revisionId < proof->revisionId) {
        return AutocompleteSessionUpdate::unchanged();
    }

    const std::optional<std::string> current = currentSurfaceID();
    if (current && AutocompleteIdentifiers::same(*current, surface.surfaceID) && !currentCandidateObservationMatches(surface)) {
        state = State::idle();
        return candidateDropped(surface, surface.surfaceID);
    }

    // A read taken before the host finished applying the system's own text change.
    if (const std::optional<SharedText> expected = expectedDraftForSurfaceRefresh(surface.surfaceID);
        expected && surfaceRefreshCoordinator.isLaggingTextMutationRead(surface.surfaceID, surface.draft, *expected) &&
        AutocompleteUTF8Text::hasPrefix(surface.draft, *expected)) {
        return unchangedWithProof(currentSurfaceProof(), "surface.laggingTextMutationReadIgnored");
    }

    if (text::trimmingWhiteSpaceAndNewlines(surface.draft).empty()) {
        if (std::optional<AutocompleteSessionUpdate> rechecked = updateEmptySurfaceProof(surface)) return *rechecked;
        std::string clearSurfaceID = current.value_or(surface.surfaceID);
        state = State::idle();
        return candidateDropped(surface, std::move(clearSurfaceID));
    }

    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) {
        return updateWaitingInitialSurface(*waiting, surface, trustedAppendedText);
    }
    if (const HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        return updateHiddenInitialSurface(*hidden, surface, trustedAppendedText);
    }
    if (const ActiveSuggestion* stored = state.as<ActiveSuggestion>()) return updateActiveSurface(*stored, surface);
    // Recovery from idle needs a writing contract: the pipeline's.
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::unchanged(),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
        .cancellationCachePolicy = CachePolicy::invalidateCache,
        .surfaceProof = surface,
        .requiredReadScope = AutocompleteReadScope::fullContext,
        .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
        .routingOutcome = AutocompleteSessionRoutingOutcome::idleNonEmptySurfaceRecheck,
        .decisions = {Decision("surface.recheckedIdle")},
    });
}

AutocompleteSessionUpdate Session::updateActiveSurface(const ActiveSuggestion& stored, const SuggestionSurfaceState& surface) {
    const std::optional<SuggestionPlacement> placement = surface.placement();
    const ActiveSurfaceDisplayReadiness readiness = placement && surface.canInject
                                                        ? ActiveSurfaceDisplayReadiness::ready(*placement)
                                                        : ActiveSurfaceDisplayReadiness::notReady();
    const bool hadPendingAcceptedText = !stored.pendingAcceptedText.empty();
    ActiveSuggestion copy = stored;
    const Reconciliation result = reconcileActiveSurfaceOnlyProof(surface, copy, readiness);

    if (result.is<Reconciliation::DifferentSurface>()) {
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }
    if (result.is<Reconciliation::StaleRevision>()) return AutocompleteSessionUpdate::unchanged();
    if (result.is<Reconciliation::ProofFailed>() || result.is<Reconciliation::WritingMismatch>()) {
        state = State::idle();
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::clear(),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
            .cancellationCachePolicy = CachePolicy::preserveCache,
            .clearSurfaceID = surface.surfaceID,
            .requiredReadScope = AutocompleteReadScope::fullContext,
            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
            .decisions = {Decision("surface.activeDropped")},
        });
    }
    if (result.is<Reconciliation::WaitingForFullProof>()) {
        // The suggestion stays as it was before this read.
        return unchangedWithProof(stored.surfaceProof, "surface.waitingForAcceptedDraftProof");
    }
    const ActiveSurfaceProofReconciliation& reconciliation = result.as<Reconciliation::Proven>()->reconciliation;

    const std::optional<AutocompleteVisibleSuggestionKey> before =
        visibleSuggestionKey(fittedSuggestion(reconciliation.displayComparisonBaseline));
    const AutocompleteSuggestionFitOutcome fitted = fittedSuggestion(copy);
    const bool suggestionChanged = visibleSuggestionKey(fitted) != before;
    const AutocompleteExactPhysicalAcceptanceSettlement settlement =
        exactPhysicalAcceptanceSettlement(hadPendingAcceptedText, reconciliation.resolvedSurfaceProof.proofKind, copy);
    const std::vector<AutocompleteSessionDecision> recheckedActive = {Decision("surface.recheckedActive")};

    if (copy.displaySuspendedUntilSurfaceProof) {
        // Nothing can render here: the display is cleared while the suggestion itself stays.
        return finish(std::move(copy), FinishArguments{
                                           .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                           .cancellationCachePolicy = CachePolicy::preserveCache,
                                           .fittedOutcome = fitted,
                                           .preserveTabCaptureDuringTopUpGap = false,
                                           .exactPhysicalAcceptanceSettlement = settlement,
                                           .decisions = recheckedActive,
                                       });
    }

    if (canPreserveRenderedDisplayOnSurfaceRefresh(copy, reconciliation.wasDisplaySuspended,
                                                   reconciliation.placementChanged, suggestionChanged)) {
        AutocompleteTabCaptureUpdate tabCapture =
            renderedDisplayTabCapture(copy, AutocompleteTabCaptureUpdate::unavailable());
        state = State::active(std::move(copy));
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::unchanged(),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            .cancellationCachePolicy = CachePolicy::invalidateCache,
            .surfaceProof = reconciliation.resolvedSurfaceProof,
            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
            .tabCapture = std::move(tabCapture),
            .exactPhysicalAcceptanceSettlement = settlement,
            .decisions = recheckedActive,
        });
    }

    if (reconciliation.wasDisplaySuspended || reconciliation.placementChanged || suggestionChanged ||
        reconciliation.revisionChanged) {
        copy.displayID = takeDisplayID();
    }
    return finish(std::move(copy), FinishArguments{
                                       .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                       .cancellationCachePolicy = CachePolicy::preserveCache,
                                       .fittedOutcome = fitted,
                                       .preserveTabCaptureDuringTopUpGap = hadPendingAcceptedText,
                                       .exactPhysicalAcceptanceSettlement = settlement,
                                       .decisions = recheckedActive,
                                   });
}

// Proving a fresh read of the field against the session's state: accepted text confirmed piece by
// piece, boundary white space an app collapsed, a new revision folded into the active suggestion,
// and the gates around a writing contract.

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using AutocompleteIdentifiers::same;
using AutocompleteIdentifiers::sameOptional;
using Reconciliation = Session::ActiveSurfaceProofReconciliationResult;

bool manuallyTypedSuffix(const std::optional<std::string>& missing, const Session::ActiveSuggestion& active) {
    return missing && AutocompleteUTF8Text::hasSuffix(*missing, active.manuallyConsumedText);
}

// The shared steps of reconciling the active suggestion with a read; the writing checks run only
// with a contract.
Reconciliation reconcile(const Session& session, const WritingAutocompleteContract* writing,
                         const SuggestionSurfaceState& surface, Session::ActiveSuggestion& active,
                         const Session::ActiveSurfaceDisplayReadiness& displayReadiness) {
    if (!same(active.surfaceID, surface.surfaceID)) return {Reconciliation::DifferentSurface{active.surfaceID}};
    if (surface.revisionId < active.revisionId) return {Reconciliation::StaleRevision{}};
    // The context around the field changed since the prompt was built.
    if (surface.surroundingContextObservationRevision &&
        active.surroundingContextObservationRevision != surface.surroundingContextObservationRevision) {
        return {Reconciliation::WritingMismatch{}};
    }

    switch (session.prove(surface.draft, surface.proofKind, active)) {
        case Session::ProofResult::failed: return {Reconciliation::ProofFailed{}};
        case Session::ProofResult::waitingForFullProof: {
            if (!writing) return {Reconciliation::WaitingForFullProof{}};
            const std::optional<std::string> prompt = sessionrules::promptForCurrentProof(active);
            const std::optional<SharedText> userDraft =
                active.pendingAcceptedText.empty()
                    ? std::optional(active.basePrompt.userDraft())
                    : std::optional<SharedText>(
                          AutocompleteUTF8Text::droppingSuffix(active.pendingAcceptedText, active.basePrompt.userDraft()));
            if (!prompt || !userDraft || writing->prompt() != *prompt || writing->promptUserDraft() != *userDraft ||
                writing->promptCapacityFallback() != active.promptCapacityFallback ||
                active.generationPolicy != session.configuration.defaultGenerationPolicy()) {
                return {Reconciliation::WritingMismatch{}};
            }
            return {Reconciliation::WaitingForFullProof{}};
        }
        case Session::ProofResult::proven: break;
    }

    SuggestionSurfaceState resolved = sessionrules::provenSurfaceProof(surface, active);
    std::vector<Decision> decisions;
    if (writing) {
        switch (session.activeWritingProofMatch(*writing, surface, active)) {
            case Session::ActiveWritingProofMatch::mismatch: return {Reconciliation::WritingMismatch{}};
            case Session::ActiveWritingProofMatch::continuationPromptReframe:
                decisions.emplace_back("activeContinuation.promptReframePreserved");
                break;
            case Session::ActiveWritingProofMatch::exact:
            case Session::ActiveWritingProofMatch::boundaryWhitespaceProjection: break;
        }
    }

    Session::ActiveSuggestion baseline = active;
    const uint64_t previousRevision = active.revisionId;
    const bool wasDisplaySuspended = active.displaySuspendedUntilSurfaceProof;
    active.revisionId = resolved.revisionId;
    active.surfaceProof = resolved;
    bool placementChanged = false;
    if (const auto* ready = displayReadiness.as<Session::ActiveSurfaceDisplayReadiness::Ready>()) {
        const SuggestionPlacement placement = resolved.placement().value_or(ready->placement);
        placementChanged = !SuggestionPlacementCompatibility::isCompatible(placement, active.placement);
        active.placement = placement;
        active.displaySuspendedUntilSurfaceProof = false;
    } else {
        active.displaySuspendedUntilSurfaceProof = true;
    }
    return {Reconciliation::Proven{Session::ActiveSurfaceProofReconciliation{
        .displayComparisonBaseline = std::move(baseline),
        .resolvedSurfaceProof = resolved,
        .writingMatchDecisions = std::move(decisions),
        .revisionChanged = previousRevision != resolved.revisionId,
        .placementChanged = placementChanged,
        .wasDisplaySuspended = wasDisplaySuspended,
    }}};
}

}  // namespace

Session::ActiveSurfaceDisplayReadiness Session::ActiveSurfaceDisplayReadiness::of(const SuggestionSurfaceState& surface) {
    if (const SuggestionPlacement* placement = surface.readyPlacement(); placement && surface.canInject) return ready(*placement);
    return notReady();
}

Session::ProofResult Session::prove(const SharedText& surfaceDraft, SuggestionSurfaceProofKind proofKind,
                                    ActiveSuggestion& active) const {
    if (active.pendingAcceptedText.empty()) {
        return surfaceDraft == active.lastProvenDraft || activeAllowsBoundaryWhitespaceCollapsedProof(surfaceDraft, active)
                   ? ProofResult::proven
                   : ProofResult::failed;
    }
    // Only a live read proves that the app received the accepted text.
    if (proofKind == SuggestionSurfaceProofKind::projected) return ProofResult::waitingForFullProof;
    const std::optional<std::string> typed = AutocompleteUTF8Text::droppingPrefix(active.lastProvenDraft, surfaceDraft);
    if (!typed) return ProofResult::failed;
    if (typed->empty()) return ProofResult::waitingForFullProof;
    std::optional<std::string> rest = AutocompleteUTF8Text::droppingPrefix(*typed, active.pendingAcceptedText);
    if (!rest) return ProofResult::failed;
    if (!discardProvenPendingAcceptancePrefix(*typed, active)) return ProofResult::failed;
    active.lastProvenDraft = surfaceDraft;
    active.pendingAcceptedText = std::move(*rest);
    return active.pendingAcceptedText.empty() ? ProofResult::proven : ProofResult::waitingForFullProof;
}

std::optional<std::string> sessionrules::boundaryWhitespaceMissingSuffix(std::string_view surfaceDraft,
                                                                         std::string_view expectedDraft) {
    // Nothing is missing from a read as long as the expectation: the drafts need not be read.
    if (expectedDraft.size() <= surfaceDraft.size()) return std::nullopt;
    std::optional<std::string> missing = AutocompleteUTF8Text::droppingPrefix(surfaceDraft, expectedDraft);
    if (!missing || !AutocompleteBoundaryWhitespace::isInlineBoundaryWhitespaceOnly(*missing)) return std::nullopt;
    return missing;
}

bool sessionrules::activeAllowsBoundaryWhitespaceCollapsedProof(std::string_view surfaceDraft, const ActiveSuggestion& active) {
    // The spaces the app dropped are spaces the user typed over the suggestion.
    return active.pendingAcceptedText.empty() &&
           manuallyTypedSuffix(boundaryWhitespaceMissingSuffix(surfaceDraft, active.lastProvenDraft), active);
}

std::optional<SuggestionSurfaceState> sessionrules::boundaryWhitespaceCollapsedSurfaceProof(
    const SuggestionSurfaceState& surface, std::string_view expectedDraft,
    const std::optional<SuggestionSurfaceState>& preservingProjectedGeometryFrom,
    const std::function<bool(std::string_view)>& allowsMissingSuffix) {
    const std::optional<std::string> missing = boundaryWhitespaceMissingSuffix(surface.draft, expectedDraft);
    if (!missing || !allowsMissingSuffix(*missing) || !preservingProjectedGeometryFrom) return std::nullopt;
    const SuggestionSurfaceState& source = *preservingProjectedGeometryFrom;
    if (!same(source.surfaceID, surface.surfaceID) || source.proofKind != SuggestionSurfaceProofKind::projected ||
        source.draft != expectedDraft || !source.projectionBaseDraft ||
        !AutocompleteUTF8Text::hasPrefix(*source.projectionBaseDraft, surface.draft)) {
        return std::nullopt;
    }
    if (surface.surroundingContextObservationRevision &&
        surface.surroundingContextObservationRevision != source.surroundingContextObservationRevision) {
        return std::nullopt;
    }
    // The system keeps believing its own projection, with the spaces, while the app shows the
    // draft without them.
    return SuggestionSurfaceState{.surfaceID = surface.surfaceID,
                                  .revisionId = surface.revisionId,
                                  .surroundingContextObservationRevision = source.surroundingContextObservationRevision,
                                  .draft = std::string(expectedDraft),
                                  .placementReadiness = source.placementReadiness,
                                  .canInject = surface.canInject && source.canInject,
                                  .proofKind = SuggestionSurfaceProofKind::projected,
                                  .projectionBaseDraft = source.projectionBaseDraft};
}

SuggestionSurfaceState sessionrules::provenSurfaceProof(const SuggestionSurfaceState& surface, const ActiveSuggestion& active) {
    std::optional<SuggestionSurfaceState> collapsed = boundaryWhitespaceCollapsedSurfaceProof(
        surface, active.expectedDraft(), active.surfaceProof, [&active](std::string_view missing) {
            return active.pendingAcceptedText.empty() && AutocompleteUTF8Text::hasSuffix(missing, active.manuallyConsumedText);
        });
    return collapsed ? *collapsed : surface;
}

Session::ActiveSurfaceProofReconciliationResult Session::reconcileActiveSurfaceOnlyProof(
    const SuggestionSurfaceState& surface, ActiveSuggestion& active, const ActiveSurfaceDisplayReadiness& displayReadiness) const {
    return reconcile(*this, nullptr, surface, active, displayReadiness);
}

Session::ActiveSurfaceProofReconciliationResult Session::reconcileActiveSurfaceProofState(
    const std::optional<WritingAutocompleteContract>& writing, const SuggestionSurfaceState& surface,
    ActiveSuggestion& active, const ActiveSurfaceDisplayReadiness& displayReadiness) const {
    return reconcile(*this, writing ? &*writing : nullptr, surface, active, displayReadiness);
}

Session::ActiveSurfaceProofReconciliationResult Session::reconcileActiveSurfaceProofState(
    const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface, ActiveSuggestion& active,
    const ActiveSurfaceDisplayReadiness& displayReadiness) const {
    return reconcile(*this, &writing, surface, active, displayReadiness);
}

Session::ActiveWritingProofMatch Session::activeWritingProofMatch(const WritingAutocompleteContract& writing,
                                                                  const SuggestionSurfaceState& surface,
                                                                  const ActiveSuggestion& active) const {
    if (!sameOptional(writing.promptContextFrameID(), active.promptContextFrameID) ||
        writing.surroundingContextObservationRevision() != active.surroundingContextObservationRevision ||
        writing.promptCapacityFallback() != active.promptCapacityFallback ||
        active.generationPolicy != configuration.defaultGenerationPolicy()) {
        return ActiveWritingProofMatch::mismatch;
    }
    // Both prompts end in their user drafts; when the suggestion's is joined from its parts, equal
    // drafts leave only the prefixes to compare, and the document is read once, not twice.
    const bool samePrompt = writing.promptUserDraft() == active.basePrompt.userDraft() &&
                            (active.basePrompt.isJoined() ? writing.promptPrefixMatchesExactly(active.basePrompt.prefix())
                                                          : writing.prompt() == active.basePrompt.text());
    if (samePrompt) return ActiveWritingProofMatch::exact;
    if (activeWritingMatchesBoundaryWhitespaceProjection(writing, surface, active)) {
        return ActiveWritingProofMatch::boundaryWhitespaceProjection;
    }
    if (activeWritingMatchesContinuationPromptReframe(writing, surface, active)) {
        return ActiveWritingProofMatch::continuationPromptReframe;
    }
    return ActiveWritingProofMatch::mismatch;
}

bool sessionrules::activeWritingMatchesBoundaryWhitespaceProjection(const WritingAutocompleteContract& writing,
                                                                    const SuggestionSurfaceState& surface,
                                                                    const ActiveSuggestion& active) {
    // The contract was built from the read without the collapsed spaces, the suggestion with them.
    if (!active.pendingAcceptedText.empty() || !writing.promptPrefixMatchesExactly(active.basePrompt.prefix())) return false;
    const std::optional<std::string> missing = boundaryWhitespaceMissingSuffix(surface.draft, active.lastProvenDraft);
    return manuallyTypedSuffix(missing, active) && active.basePrompt.userDraft() == writing.promptUserDraft() + *missing;
}

bool sessionrules::activeWritingMatchesContinuationPromptReframe(const WritingAutocompleteContract& writing,
                                                                 const SuggestionSurfaceState& surface,
                                                                 const ActiveSuggestion& active) {
    // The same draft, but the product now frames a shorter tail of it into the prompt.
    return active.pendingAcceptedText.empty() && active.lastProvenDraft == surface.draft &&
           surface.draft == writing.userDraft() && !writing.promptUserDraft().empty() &&
           writing.promptUserDraft() != active.basePrompt.userDraft() &&
           AutocompleteUTF8Text::hasSuffix(writing.promptUserDraft(), active.basePrompt.userDraft()) &&
           writing.promptPrefixMatchesExactly(active.basePrompt.prefix());
}

bool Session::currentStateMatches(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface) const {
    if (!same(writing.surfaceID(), surface.surfaceID) || writing.revisionId() != surface.revisionId) return false;
    if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        if (!same(active->surfaceID, surface.surfaceID) || active->revisionId != writing.revisionId()) return false;
        const SharedText expectedDraft = active->expectedDraft();
        const bool draftMatches =
            surface.draft == expectedDraft ||
            (active->pendingAcceptedText.empty() &&
             manuallyTypedSuffix(boundaryWhitespaceMissingSuffix(surface.draft, expectedDraft), *active));
        if (!draftMatches) return false;
        if (surface.surroundingContextObservationRevision &&
            active->surroundingContextObservationRevision != surface.surroundingContextObservationRevision) {
            return false;
        }
        return activeWritingProofMatch(writing, surface, *active) != ActiveWritingProofMatch::mismatch;
    }

    // A waiting request or a hidden candidate, on the record's own fields.
    const auto recordMatches = [&](const auto& record, const std::optional<std::string>& frameID,
                                   const std::optional<uint64_t>& observationRevision) {
        if (!same(record.surfaceID, surface.surfaceID) || record.revisionId != writing.revisionId() ||
            record.draft != surface.draft || record.prompt != writing.prompt() ||
            record.promptUserDraft != writing.promptUserDraft() ||
            !sameOptional(frameID, writing.promptContextFrameID())) {
            return false;
        }
        if (!observationRevision) {
            if (writing.surroundingContextObservationRevision() || surface.surroundingContextObservationRevision) return false;
        } else if (writing.surroundingContextObservationRevision() != observationRevision ||
                   (surface.surroundingContextObservationRevision &&
                    surface.surroundingContextObservationRevision != observationRevision)) {
            return false;
        }
        return record.generationPolicy == configuration.defaultGenerationPolicy();
    };
    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) {
        return recordMatches(*waiting, waiting->requestContext.promptContextFrameID,
                             waiting->requestContext.surroundingContextObservationRevision);
    }
    if (const HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        return recordMatches(*hidden, hidden->promptContextFrameID, hidden->surroundingContextObservationRevision);
    }
    return false;
}

std::optional<AutocompleteSessionUpdate> Session::invalidWritingSurfaceUpdate(const WritingAutocompleteContract& writing,
                                                                              const SuggestionSurfaceState& surface) {
    const bool otherRead = !same(writing.surfaceID(), surface.surfaceID) ||
                           writing.revisionId() != surface.revisionId ||
                           (surface.surroundingContextObservationRevision &&
                            writing.surroundingContextObservationRevision() != surface.surroundingContextObservationRevision);
    if (otherRead) {
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }
    if (std::optional<std::string> reason =
            writing.promptProjectionConstraints().projectedPromptRejectionReason(writing.prompt(), std::nullopt)) {
        return invalidWritingContractUpdate(writing, surface, *reason);
    }
    if (surface.draft == writing.userDraft()) return std::nullopt;
    return invalidWritingContractUpdate(writing, surface, "userDraftDiffersFromSurfaceDraft");
}

AutocompleteSessionUpdate Session::invalidWritingContractUpdate(const WritingAutocompleteContract&,
                                                                const SuggestionSurfaceState& surface, std::string_view) {
    state = State::idle();
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                            .surfaceProof = surface,
                                            .requiredReadScope = AutocompleteReadScope::fullContext,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = {Decision("writingContract.invalid")}});
}

AutocompleteExactPhysicalAcceptanceSettlement sessionrules::exactPhysicalAcceptanceSettlement(
    bool hadPendingAcceptedTextBeforeProof, SuggestionSurfaceProofKind proofKind, const ActiveSuggestion& active) {
    // A projected proof never settles an acceptance, nor does one while a further acceptance is typed.
    if (!hadPendingAcceptedTextBeforeProof || proofKind != SuggestionSurfaceProofKind::live ||
        !active.pendingAcceptedText.empty() || active.inFlightAcceptance) {
        return AutocompleteExactPhysicalAcceptanceSettlement::unchanged();
    }
    std::optional<SuggestionAcceptanceCaptureContract> contract = acceptanceCaptureContract(active);
    if (!contract || contract->dispatchReadiness != SuggestionAcceptanceDispatchReadiness::ready) {
        return AutocompleteExactPhysicalAcceptanceSettlement::unchanged();
    }
    return AutocompleteExactPhysicalAcceptanceSettlement::ready(std::move(*contract));
}

// Proof matching beyond the proofs themselves: whether a read belongs to the observation of the
// field's surroundings the work was made for, whether a rendered suggestion may stay on screen
// through a refresh, and how typed text is carried into a prompt's user part.

using Session = AutocompleteSession;

bool Session::currentCandidateObservationMatches(const SuggestionSurfaceState& surface) const {
    if (state.is<State::Idle>() || !surface.surroundingContextObservationRevision) return true;
    std::optional<uint64_t> observation;
    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) {
        observation = waiting->requestContext.surroundingContextObservationRevision;
    } else if (const HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        observation = hidden->surroundingContextObservationRevision;
    } else if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        observation = active->surroundingContextObservationRevision;
    }
    return observation == surface.surroundingContextObservationRevision;
}

bool sessionrules::canPreserveRenderedDisplayOnSurfaceRefresh(const ActiveSuggestion& active, bool wasDisplaySuspended,
                                                              bool placementChanged, bool suggestionChanged) {
    if (wasDisplaySuspended || placementChanged || suggestionChanged || active.locallyAcceptableDisplayID) return false;
    // What was last resolved must be what the app drew, still fitting where it was drawn.
    if (!active.latestDisplayPlan || !active.renderedDisplayPlan || *active.latestDisplayPlan != *active.renderedDisplayPlan) {
        return false;
    }
    const DisplayPlan& rendered = *active.renderedDisplayPlan;
    return SuggestionRenderedPlacementPreservationCompatibility::isCompatible(active.placement, rendered.fittedPlacement,
                                                                              rendered.requiredInlineWidth);
}

std::optional<Session::InsertionProjection> sessionrules::insertionProjection(std::string_view previousDraft,
                                                                              std::string_view latestDraft,
                                                                              std::string_view promptUserDraft) {
    if (promptUserDraft.empty() || !AutocompleteUTF8Text::hasSuffix(promptUserDraft, previousDraft)) return std::nullopt;
    std::optional<AutocompleteUTF8Text::Insertion> insertion = AutocompleteUTF8Text::insertion(previousDraft, latestDraft);
    if (!insertion) return std::nullopt;
    // The rest of the draft lives in the prompt prefix; typing there needs a new prompt.
    const auto userPartStart = static_cast<int64_t>(previousDraft.size() - promptUserDraft.size());
    if (insertion->utf8Offset < userPartStart) return std::nullopt;
    std::optional<std::string> projected =
        AutocompleteUTF8Text::inserting(insertion->text, insertion->utf8Offset - userPartStart, promptUserDraft);
    if (!projected) return std::nullopt;
    return InsertionProjection{.promptUserDraft = std::move(*projected), .insertedText = std::move(insertion->text)};
}

// The copy, move and destruction of the proof reconciliation's cases, made once here.
template class CaseVariant<
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::DifferentSurface,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::Proven,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::StaleRevision,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::ProofFailed,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::WaitingForFullProof,
    AutocompleteSessionRecords::ActiveSurfaceProofReconciliationResult::WritingMismatch>;

}  // namespace corvaline
