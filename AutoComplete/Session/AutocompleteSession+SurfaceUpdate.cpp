// A fresh read of the focused field without a writing contract: keep, refit, suspend, re-anchor or
// drop the session's work, and say when the pipeline must recover with a writing update.

#include "AutoComplete/Display/AutocompleteVisibleSuggestionKey.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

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
    const ActiveSuggestion* stored = state.as<ActiveSuggestion>();
    if (!stored) {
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

    const std::optional<SuggestionPlacement> placement = surface.placement();
    const ActiveSurfaceDisplayReadiness readiness = placement && surface.canInject
                                                        ? ActiveSurfaceDisplayReadiness::ready(*placement)
                                                        : ActiveSurfaceDisplayReadiness::notReady();
    const bool hadPendingAcceptedText = !stored->pendingAcceptedText.empty();
    ActiveSuggestion copy = *stored;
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
        return unchangedWithProof(stored->surfaceProof, "surface.waitingForAcceptedDraftProof");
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

}  // namespace corvaline
