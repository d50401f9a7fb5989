// Proving a fresh read of the field against the session's state: accepted text confirmed piece by
// piece, boundary white space an app collapsed, a new revision folded into the active suggestion,
// and the gates around a writing contract.

#include <utility>

#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"

namespace corvaline {

using namespace sessionrules;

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

}  // namespace corvaline
