// The session's main input: a fresh read of the focused field with its writing contract. It
// decides whether the work held still fits, starts, keeps, re-anchors or replaces the initial
// request, reconciles an active suggestion with the read and resolves what to display.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <utility>

#include "AutoComplete/Display/AutocompleteVisibleSuggestionKey.h"
#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using Outcome = Session::DisplayResolutionOutcome;

std::optional<AutocompleteVisibleSuggestionKey> visibleKey(const AutocompleteSuggestionFitOutcome& outcome) {
    const AutocompleteFittedSuggestion* fitted = outcome.fittedSuggestion();
    if (!fitted) return std::nullopt;
    return AutocompleteVisibleSuggestionKey{.text = fitted->suggestionText, .acceptanceUnits = fitted->acceptanceUnits};
}

std::vector<Decision> decisionsThen(std::vector<Decision> decisions, std::string_view name) {
    decisions.emplace_back(std::string(name));
    return decisions;
}

}  // namespace

AutocompleteSessionUpdate sessionrules::keptUpdate(const SuggestionSurfaceState& surface, std::vector<Decision> decisions) {
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::unchanged(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                            .surfaceProof = surface,
                                            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
                                            .decisions = std::move(decisions)});
}

AutocompleteSessionUpdate Session::update(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface,
                                          const std::optional<SuggestionInteraction>& interaction) {
    if (std::optional<AutocompleteSessionUpdate> invalid = invalidWritingSurfaceUpdate(writing, surface)) return *invalid;
    if (!interaction) return update(writing, surface);
    const auto* changed = interaction->as<SuggestionInteraction::SurfaceTextChanged>();
    // Any other interaction is handled with the read alone; the contract is not applied on this call.
    if (!changed) return handle(*interaction, surface);

    // A text change may already be followed by the interaction handling; if its result does not
    // agree with the contract and the read, the state and the identifiers it took are given back
    // and the read takes the full road.
    const State rememberedState = state;
    const uint64_t rememberedRequestID = nextRequestID;
    const uint64_t rememberedDisplayID = nextDisplayID;
    const uint64_t rememberedOpportunityID = nextSessionGeneratedOpportunityID;
    std::optional<InteractionUpdate> taken = handleBoundaryWhitespaceCollapsedSurfaceTextChange(changed->before, changed->after);
    if (!taken) {
        if (const std::optional<AutocompleteTextEdit> edit = textEdit(changed->before, changed->after)) {
            taken = handleTextEditInteraction(*edit, surface);
        } else {
            taken = InteractionUpdate{.wasHandled = false, .update = AutocompleteSessionUpdate::unchanged()};
        }
    }
    if (taken->wasHandled && currentStateMatches(writing, surface)) return std::move(taken->update);
    state = rememberedState;
    nextRequestID = rememberedRequestID;
    nextDisplayID = rememberedDisplayID;
    nextSessionGeneratedOpportunityID = rememberedOpportunityID;
    return update(writing, surface);
}

AutocompleteSessionUpdate Session::update(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface) {
    if (std::optional<AutocompleteSessionUpdate> invalid = invalidWritingSurfaceUpdate(writing, surface)) return *invalid;
    if (text::trimmingWhiteSpaceAndNewlines(surface.draft).empty()) return updateEmptyDraft(writing, surface);
    const SuggestionPlacement* placement = surface.readyPlacement();
    if (!placement || !surface.canInject) return updateNonDisplayReadyDraft(writing, surface);

    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) {
        return updateWaitingInitial(writing, surface, WaitingInitial(*waiting), *placement);
    }
    if (const HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        return promoteOrRestartHiddenInitial(HiddenInitialCandidate(*hidden), writing, surface, *placement);
    }
    if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        return updateActive(writing, surface, *active, *placement);
    }
    return startNewInitialRequest(writing, surface, AutocompleteCancellationCachePolicy::invalidateCache, surface.surfaceID,
                                  *placement, false);
}

AutocompleteSessionUpdate Session::startNewInitialRequest(const WritingAutocompleteContract& writing,
                                                          const SuggestionSurfaceState& surface,
                                                          AutocompleteCancellationCachePolicy cancellationCachePolicy,
                                                          std::string clearSurfaceID,
                                                          std::optional<SuggestionPlacement> placement,
                                                          bool displaySuspendedUntilSurfaceProof,
                                                          std::vector<Decision> decisions) {
    decisions.emplace_back("model.initialRequest");
    return startInitialRequest(writing, surface,
                               {.cancellationCachePolicy = cancellationCachePolicy,
                                .clearSurfaceID = std::move(clearSurfaceID),
                                .placement = std::move(placement),
                                .displaySuspendedUntilSurfaceProof = displaySuspendedUntilSurfaceProof,
                                .decisions = std::move(decisions)});
}

AutocompleteSessionUpdate Session::startInitialRequest(const WritingAutocompleteContract& writing,
                                                       const SuggestionSurfaceState& surface, InitialRequestStart start) {
    const std::optional<WritingPromptCapacityFallback> fallback = writing.promptCapacityFallback();
    AutocompleteModelRequest request =
        makeModelRequest({.surfaceID = surface.surfaceID,
                          .revisionId = surface.revisionId,
                          .surroundingContextObservationRevision = writing.surroundingContextObservationRevision(),
                          .prompt = writing.prompt(),
                          .promptUserDraft = writing.promptUserDraft(),
                          .promptCapacityFallback = fallback,
                          .generationPolicy = configuration.defaultGenerationPolicy()});
    // Whatever the session held before is dropped.
    state = State::waitingInitial(WaitingInitial{
        .surfaceID = surface.surfaceID,
        .revisionId = surface.revisionId,
        .draft = surface.draft,
        .prompt = writing.prompt(),
        .promptUserDraft = writing.promptUserDraft(),
        .promptCapacityFallback = writing.promptCapacityFallback(),
        .promptProjectionConstraints = writing.promptProjectionConstraints(),
        .generationPolicy = configuration.defaultGenerationPolicy(),
        .placement = std::move(start.placement),
        .surfaceProof = surface,
        .displaySuspendedUntilSurfaceProof = start.displaySuspendedUntilSurfaceProof,
        .isSilent = start.isSilent,
        .request = request,
        .requestContext = {.promptPrefix = writing.promptPrefix(),
                           .promptUserDraft = writing.promptUserDraft(),
                           .promptContextFrameID = writing.promptContextFrameID(),
                           .surroundingContextObservationRevision = writing.surroundingContextObservationRevision(),
                           .surfaceDraft = surface.draft},
    });
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelRequest = std::move(request),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::replaceActiveRequest,
                                            .cancellationCachePolicy = start.cancellationCachePolicy,
                                            .surfaceProof = surface,
                                            .clearSurfaceID = std::move(start.clearSurfaceID),
                                            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = std::move(start.decisions)});
}

AutocompleteSessionUpdate Session::updateWaitingInitial(const WritingAutocompleteContract& writing,
                                                        const SuggestionSurfaceState& surface, const WaitingInitial& waiting,
                                                        const SuggestionPlacement& placement) {
    using enum AutocompleteCancellationCachePolicy;
    const auto restart = [&](AutocompleteCancellationCachePolicy cachePolicy, std::string clearSurfaceID,
                             std::vector<Decision> decisions = {}) {
        return startNewInitialRequest(writing, surface, cachePolicy, std::move(clearSurfaceID), placement, false,
                                      std::move(decisions));
    };
    if (!AutocompleteIdentifiers::same(waiting.surfaceID, surface.surfaceID)) return restart(invalidateCache, waiting.surfaceID);
    if (surface.revisionId < waiting.revisionId) return AutocompleteSessionUpdate::unchanged();
    // The contract must still extend the running request.
    if (!promptContextMatches(writing, waiting)) return restart(preserveCache, surface.surfaceID);
    const std::string typedAhead =
        AutocompleteUTF8Text::droppingPrefix(waiting.requestContext.promptUserDraft, writing.promptUserDraft()).value_or("");
    if (shouldImmediatelyReanchorSilentInitialRequest(waiting, typedAhead)) {
        return restart(preserveCache, waiting.surfaceID, {Decision("model.initialRequestReanchored")});
    }

    // Keep the request; its fields and its retained prefix stay.
    WaitingInitial refreshed = waiting;
    refreshed.revisionId = surface.revisionId;
    refreshed.draft = surface.draft;
    refreshed.prompt = writing.prompt();
    refreshed.promptUserDraft = writing.promptUserDraft();
    refreshed.promptCapacityFallback = writing.promptCapacityFallback();
    refreshed.promptProjectionConstraints = writing.promptProjectionConstraints();
    refreshed.generationPolicy = configuration.defaultGenerationPolicy();
    refreshed.placement = placement;
    refreshed.surfaceProof = surface;
    refreshed.displaySuspendedUntilSurfaceProof = false;
    std::vector<Decision> decisions;
    if (writing.promptUserDraft() != waiting.requestContext.promptUserDraft) decisions.emplace_back("model.initialRequestPreserved");

    if (std::optional<AutocompleteSessionUpdate> promoted = promoteRetainedInitialPrefixIfReady(refreshed, decisions)) {
        return std::move(*promoted);
    }
    state = State::waitingInitial(std::move(refreshed));
    return keptUpdate(surface, std::move(decisions));
}

AutocompleteSessionUpdate Session::updateActive(const WritingAutocompleteContract& writing,
                                                const SuggestionSurfaceState& surface, ActiveSuggestion active,
                                                const SuggestionPlacement& placement) {
    using Result = ActiveSurfaceProofReconciliationResult;
    const bool hadPendingAcceptedText = !active.pendingAcceptedText.empty();
    const Result result =
        reconcileActiveSurfaceProofState(writing, surface, active, ActiveSurfaceDisplayReadiness::ready(placement));
    const auto restart = [&](AutocompleteCancellationCachePolicy cachePolicy, std::string clearSurfaceID,
                             std::vector<Decision> decisions = {}) {
        return startNewInitialRequest(writing, surface, cachePolicy, std::move(clearSurfaceID), placement, false,
                                      std::move(decisions));
    };
    if (const auto* different = result.as<Result::DifferentSurface>()) {
        return restart(AutocompleteCancellationCachePolicy::invalidateCache, different->clearSurfaceID);
    }
    if (result.is<Result::StaleRevision>()) return AutocompleteSessionUpdate::unchanged();
    if (result.is<Result::ProofFailed>() || result.is<Result::WritingMismatch>()) {
        return restart(AutocompleteCancellationCachePolicy::preserveCache, surface.surfaceID,
                       {Decision("surface.activeDropped")});
    }
    if (result.is<Result::WaitingForFullProof>()) {
        state = State::active(std::move(active));
        return keptUpdate(surface, {Decision("surface.waitingForAcceptedDraftProof")});
    }
    const ActiveSurfaceProofReconciliation& reconciliation = result.as<Result::Proven>()->reconciliation;

    const AutocompleteSuggestionFitOutcome baselineFit = fittedSuggestion(reconciliation.displayComparisonBaseline);
    const AutocompleteSuggestionFitOutcome fit = fittedSuggestion(active);
    const bool visibleSuggestionUnchanged = visibleKey(baselineFit) == visibleKey(fit);
    const AutocompleteExactPhysicalAcceptanceSettlement settlement = exactPhysicalAcceptanceSettlement(
        hadPendingAcceptedText, reconciliation.resolvedSurfaceProof.proofKind, active);

    // Recheck: the rendered display stays as it is.
    if (canPreserveRenderedDisplayOnSurfaceRefresh(active, reconciliation.wasDisplaySuspended,
                                                   reconciliation.placementChanged, !visibleSuggestionUnchanged)) {
        AutocompleteTabCaptureUpdate tabCapture =
            renderedDisplayTabCapture(active, AutocompleteTabCaptureUpdate::unavailable());
        SuggestionSurfaceState proof = active.surfaceProof;
        std::vector<Decision> decisions = decisionsThen(reconciliation.writingMatchDecisions, "surface.recheckedActive");
        state = State::active(std::move(active));
        return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::unchanged(),
                                                .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                                .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                                .surfaceProof = std::move(proof),
                                                .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                                .tabCapture = std::move(tabCapture),
                                                .exactPhysicalAcceptanceSettlement = settlement,
                                                .decisions = std::move(decisions)});
    }

    // A display that was suspended, moved, changed its visible text or belongs to a new revision is
    // a new display.
    if (reconciliation.wasDisplaySuspended || reconciliation.placementChanged || !visibleSuggestionUnchanged ||
        reconciliation.revisionChanged) {
        active.displayID = takeDisplayID();
    }
    const std::optional<std::string> priorVisibleText = active.authorizedVisibleSuggestionText.value();
    DisplayResolution resolution = display(active, fit);
    const Outcome& outcome = resolution.outcome;
    const AutocompleteDisplayUpdate& shown = resolution.display;

    // Tab capture across the gap before a top-up's text is shown.
    bool gapCheckRan = false;
    bool hold = false;
    if (hadPendingAcceptedText || active.preserveTabCaptureUntilTopUpDisplay) {
        gapCheckRan = true;
        const bool topUpInFlight = inFlightTopUp(active) != nullptr;
        const bool notRenderable = outcome.is<Outcome::SurfaceProofNotRenderable>();
        const bool keep =
            topUpInFlight &&
            (outcome.isCandidateUnavailable(DisplayCandidateUnavailableReason::noFittedSuggestion) || notRenderable);
        hold = topUpInFlight ? keep : hadPendingAcceptedText && notRenderable;
        if (shown.is<AutocompleteDisplayUpdate::Show>()) {
            active.preserveTabCaptureUntilTopUpDisplay = keep;
        } else if (keep) {
            active.preserveTabCaptureUntilTopUpDisplay = true;
        } else if (!topUpInFlight && hadPendingAcceptedText && notRenderable) {
            active.preserveTabCaptureUntilTopUpDisplay = false;
        }
    }

    const AutocompleteReadScope readScope = requiredReadScope(shown, active, outcome);
    AutocompleteTabCaptureUpdate tabCapture = AutocompleteTabCaptureUpdate::unavailable();
    if (shown.is<AutocompleteDisplayUpdate::Show>()) {
        // Another display is on screen, or capture is held open for a top-up gap.
        if (active.renderedDisplayPlan || gapCheckRan) tabCapture = AutocompleteTabCaptureUpdate::swallowUntilNextState();
    } else if (shown.is<AutocompleteDisplayUpdate::Unchanged>()) {
        tabCapture = active.renderedDisplayPlan
                         ? renderedDisplayTabCapture(active, AutocompleteTabCaptureUpdate::swallowUntilNextState())
                         : AutocompleteTabCaptureUpdate::unchanged();
    } else if (hold) {
        tabCapture = AutocompleteTabCaptureUpdate::swallowUntilNextState();
    }

    std::vector<Decision> decisions = reconciliation.writingMatchDecisions;
    decisions.insert(decisions.end(), resolution.decisions.begin(), resolution.decisions.end());
    if (std::optional<Decision> extended = visiblePrefixExtensionDecision(priorVisibleText, shown)) {
        decisions.push_back(std::move(*extended));
    }
    SuggestionSurfaceState proof = active.surfaceProof;
    state = State::active(std::move(active));
    return AutocompleteSessionUpdate::make({.display = std::move(resolution.display),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                            .surfaceProof = std::move(proof),
                                            .requiredReadScope = readScope,
                                            .tabCapture = std::move(tabCapture),
                                            .exactPhysicalAcceptanceSettlement = settlement,
                                            .decisions = std::move(decisions)});
}

// A surface update while the first answer is pending or held: follow the typed text without a new
// writing contract, keeping the request in flight or re-anchoring it, or drop what cannot be explained.

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;

bool isShowable(const SuggestionSurfaceState& surface) { return surface.readyPlacement() && surface.canInject; }

// The prompt's user draft grown by the text typed into the field.
struct DraftExtension {
    std::string userDraft;
    std::string insertedText;
};

// `draft` is the state's draft, `userDraft` its prompt user draft, `surfaceDraft` the field's draft now.
std::optional<DraftExtension> extendUserDraft(std::string_view draft, std::string_view userDraft,
                                              std::string_view surfaceDraft,
                                              const std::optional<std::string>& trustedAppendedText) {
    if (trustedAppendedText) {
        // The system knows what it typed: nothing else is inferred.
        if (surfaceDraft != std::string(draft) + *trustedAppendedText) return std::nullopt;
        return DraftExtension{std::string(userDraft) + *trustedAppendedText, *trustedAppendedText};
    }
    if (std::optional<std::string> inserted = AutocompleteUTF8Text::droppingPrefix(draft, surfaceDraft)) {
        // Appended text extends the prompt only when the prompt's user draft is the draft's tail.
        const bool userDraftIsTail = draft.empty() ? userDraft.empty()
                                                   : !userDraft.empty() && AutocompleteUTF8Text::hasSuffix(userDraft, draft);
        if (!userDraftIsTail) return std::nullopt;
        return DraftExtension{std::string(userDraft) + *inserted, std::move(*inserted)};
    }
    std::optional<Session::InsertionProjection> projection = sessionrules::insertionProjection(draft, surfaceDraft, userDraft);
    if (!projection) return std::nullopt;
    return DraftExtension{std::move(projection->promptUserDraft), std::move(projection->insertedText)};
}

// The prompt for the typed text, or none when the user draft no longer extends the anchor, or the
// extension or the constraints refuse it.
std::optional<WritingPromptProjection> projectTypedText(std::string_view draft, std::string_view userDraft,
                                                        std::string_view anchorUserDraft, std::string_view requestPromptPrefix,
                                                        const WritingPromptProjectionConstraints& constraints,
                                                        const SuggestionSurfaceState& surface,
                                                        const std::optional<std::string>& trustedAppendedText) {
    if (!AutocompleteUTF8Text::hasPrefix(anchorUserDraft, userDraft)) return std::nullopt;
    std::optional<DraftExtension> extension = extendUserDraft(draft, userDraft, surface.draft, trustedAppendedText);
    if (!extension) return std::nullopt;
    return constraints.projectPrompt(requestPromptPrefix, extension->userDraft, std::string_view(extension->insertedText));
}

AutocompleteSessionUpdate droppedUpdate(std::string_view decision, AutocompleteReadScope readScope) {
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                            .requiredReadScope = readScope,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = {Decision(std::string(decision))}});
}

// A read of the same field that none of the rules explains: the pipeline recovers with a writing update.
AutocompleteSessionUpdate divergedUpdate(const SuggestionSurfaceState& surface, std::string_view decision) {
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                            .clearSurfaceID = surface.surfaceID,
                                            .requiredReadScope = AutocompleteReadScope::fullContext,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .routingOutcome = AutocompleteSessionRoutingOutcome::surfaceOnlyDraftDiverged,
                                            .decisions = {Decision(std::string(decision))}});
}

// The host collapsed white space at the end of the draft: a proof that restates the state's draft.
std::optional<SuggestionSurfaceState> collapsedProof(const SuggestionSurfaceState& surface, std::string_view draft,
                                                     const SuggestionSurfaceState& previousProof,
                                                     std::string_view promptUserDraft) {
    return sessionrules::boundaryWhitespaceCollapsedSurfaceProof(
        surface, draft, previousProof,
        [promptUserDraft](std::string_view suffix) { return AutocompleteUTF8Text::hasSuffix(suffix, promptUserDraft); });
}

}  // namespace

AutocompleteSessionUpdate Session::updateWaitingInitialSurface(WaitingInitial waiting, const SuggestionSurfaceState& surface,
                                                               const std::optional<std::string>& trustedAppendedText) {
    if (!AutocompleteIdentifiers::same(waiting.surfaceID, surface.surfaceID)) {
        state = State::idle();
        return droppedUpdate("surface.waitingInitialDropped", AutocompleteReadScope::surfaceOnly);
    }
    if (surface.revisionId < waiting.revisionId) return AutocompleteSessionUpdate::unchanged();

    // Adopts a proof that restates the draft, and shows a retained answer when it now can.
    const auto recheck = [&](const SuggestionSurfaceState& proof) {
        waiting.revisionId = proof.revisionId;
        waiting.surfaceProof = proof;
        const bool showable = isShowable(proof);
        if (showable) waiting.placement = proof.placement();
        waiting.displaySuspendedUntilSurfaceProof = !showable;
        state = State::waitingInitial(waiting);
        if (showable) {
            if (std::optional<AutocompleteSessionUpdate> promoted =
                    promoteRetainedInitialPrefixIfReady(waiting, {Decision("surface.recheckedWaitingInitial")})) {
                return std::move(*promoted);
            }
        }
        return keptUpdate(proof, {Decision("surface.recheckedWaitingInitial")});
    };
    if (surface.draft == waiting.draft) return recheck(surface);
    if (std::optional<SuggestionSurfaceState> collapsed =
            collapsedProof(surface, waiting.draft, waiting.surfaceProof, waiting.promptUserDraft)) {
        // The collapsed proof's placement replaces the old one, absent or not.
        waiting.placement = collapsed->placement();
        return recheck(*collapsed);
    }

    const std::optional<WritingPromptProjection> projection =
        projectTypedText(waiting.draft, waiting.promptUserDraft, waiting.requestContext.promptUserDraft, waiting.requestContext.promptPrefix,
                         waiting.promptProjectionConstraints, surface, trustedAppendedText);
    if (!projection) {
        state = State::idle();
        return divergedUpdate(surface, "surface.waitingInitialDropped");
    }

    const std::optional<std::string> typedAhead =
        AutocompleteUTF8Text::droppingPrefix(waiting.requestContext.promptUserDraft, projection->promptUserDraft);
    const auto reanchor = [&](std::vector<Decision> decisions) {
        std::string clearSurfaceID = waiting.surfaceID;
        return startReanchoredInitialRequest(
            anchoredWaitingInitial(waiting, surface, projection->prompt, projection->promptUserDraft, surface.placement()),
            std::move(clearSurfaceID), std::move(decisions));
    };
    if (!typedAhead) return reanchor({Decision("model.initialRequestReanchored")});
    if (shouldImmediatelyReanchorSilentInitialRequest(waiting, *typedAhead)) {
        return reanchor({Decision("model.initialRequestReanchored"), Decision("model.initialRequest")});
    }

    // The request in flight stays; its answer is matched against the typed-ahead text later.
    waiting.draft = surface.draft;
    waiting.revisionId = surface.revisionId;
    waiting.prompt = projection->prompt;
    waiting.promptUserDraft = projection->promptUserDraft;
    waiting.placement = surface.placement();
    waiting.surfaceProof = surface;
    waiting.displaySuspendedUntilSurfaceProof = !isShowable(surface);
    state = State::waitingInitial(std::move(waiting));
    return keptUpdate(surface, {Decision("model.initialRequestPreserved"), Decision("surface.recheckedWaitingInitial")});
}

AutocompleteSessionUpdate Session::updateHiddenInitialSurface(HiddenInitialCandidate hidden,
                                                              const SuggestionSurfaceState& surface,
                                                              const std::optional<std::string>& trustedAppendedText) {
    if (!AutocompleteIdentifiers::same(hidden.surfaceID, surface.surfaceID)) {
        state = State::idle();
        return droppedUpdate("surface.hiddenInitialDropped", AutocompleteReadScope::fullContext);
    }
    if (surface.revisionId < hidden.revisionId) return AutocompleteSessionUpdate::unchanged();

    const auto promote = [&](const SuggestionSurfaceState& proof) {
        return promoteHiddenInitialIfReady(hidden, hidden.prompt, hidden.promptUserDraft, hidden.promptContextFrameID,
                                           hidden.generationPolicy, proof, *proof.readyPlacement());
    };
    const auto keep = [&](const SuggestionSurfaceState& proof) {
        state = State::hiddenInitial(hidden);
        return keptUpdate(proof, {Decision("surface.recheckedHiddenInitial")});
    };

    if (surface.draft == hidden.draft) {
        hidden.revisionId = surface.revisionId;
        hidden.surfaceProof = surface;
        if (!isShowable(surface)) return keep(surface);
        hidden.placement = surface.placement();
        if (std::optional<AutocompleteSessionUpdate> promoted = promote(surface)) return std::move(*promoted);
        return restartDivergedHiddenInitial(hidden, hidden.prompt, hidden.promptUserDraft, surface, hidden.placement);
    }
    if (std::optional<SuggestionSurfaceState> collapsed =
            collapsedProof(surface, hidden.draft, hidden.surfaceProof, hidden.promptUserDraft)) {
        hidden.revisionId = collapsed->revisionId;
        hidden.surfaceProof = *collapsed;
        hidden.placement = collapsed->placement();
        // No restart on this road: the draft is the one the candidate was held for.
        if (isShowable(*collapsed)) {
            if (std::optional<AutocompleteSessionUpdate> promoted = promote(*collapsed)) return std::move(*promoted);
        }
        return keep(*collapsed);
    }

    const std::optional<WritingPromptProjection> projection =
        projectTypedText(hidden.draft, hidden.promptUserDraft, hidden.chunkPromptUserDraft, hidden.requestPromptPrefix,
                         hidden.promptProjectionConstraints, surface, trustedAppendedText);
    if (!projection) {
        state = State::idle();
        return divergedUpdate(surface, "surface.hiddenInitialDropped");
    }

    if (!hiddenInitialCanPromoteLater(hidden, projection->promptUserDraft, hidden.promptContextFrameID, surface,
                                      hidden.generationPolicy)) {
        return restartDivergedHiddenInitial(hidden, projection->prompt, projection->promptUserDraft, surface,
                                            surface.placement());
    }
    if (!AutocompleteUTF8Text::hasPrefix(hidden.chunkPromptUserDraft, projection->promptUserDraft)) {
        std::string clearSurfaceID = hidden.surfaceID;
        return startReanchoredInitialRequest(anchoredWaitingInitial(waitingInitialContext(hidden), surface, projection->prompt,
                                                                    projection->promptUserDraft, surface.placement()),
                                             std::move(clearSurfaceID), {Decision("model.initialRequestReanchored")});
    }
    hidden.draft = surface.draft;
    hidden.revisionId = surface.revisionId;
    hidden.prompt = projection->prompt;
    hidden.promptUserDraft = projection->promptUserDraft;
    hidden.surfaceProof = surface;
    hidden.placement = surface.placement();
    if (isShowable(surface)) {
        if (std::optional<AutocompleteSessionUpdate> promoted = promote(surface)) return std::move(*promoted);
    }
    return keep(surface);
}

}  // namespace corvaline
