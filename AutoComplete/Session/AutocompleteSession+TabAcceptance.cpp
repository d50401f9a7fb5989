// The Tab road: which text an acceptance adds, authorizing and freezing one Tab step, settling it
// once the pipeline has typed it, and the three ways an acceptance fails.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

namespace {

using Session = AutocompleteSession;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Whether `text` starts with `front` followed by `back`, without building the concatenation.
bool startsWithConcatenation(std::string_view text, std::string_view front, std::string_view back) {
    return text.size() >= front.size() + back.size() && AutocompleteUTF8Text::hasPrefix(front, text) &&
           startsWith(text.substr(front.size()), back);
}

using AutocompleteIdentifiers::same;

bool sameSurface(std::string_view a, std::string_view b) { return same(a, b); }

bool matches(const Session::DisplayPlan& plan, uint64_t displayID, const std::string& surfaceID, uint64_t revisionId) {
    return plan.displayID == displayID && sameSurface(plan.surfaceID, surfaceID) && plan.revisionId == revisionId;
}

bool isVisible(const Session::DisplayPlan& plan, const Session::ActiveSuggestion& active) {
    return active.localVisibleSuggestionText && startsWith(*active.localVisibleSuggestionText, plan.suggestionText);
}

bool isReady(const SuggestionSurfaceState& proof) { return proof.canInject && proof.readyPlacement() != nullptr; }

AutocompleteSessionUpdate decidedClearHard(const std::optional<std::string>& clearSurfaceID,
                                           AutocompleteCancellationCachePolicy cachePolicy, std::string decision) {
    AutocompleteSessionUpdate update = AutocompleteSessionUpdate::clearHard();
    update.cancellationCachePolicy = cachePolicy;
    update.clearSurfaceID = clearSurfaceID;
    update.decisions.emplace_back(std::move(decision));
    return update;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Accepted deltas and acceptance proofs.

std::optional<Session::DisplayPlan> sessionrules::acceptableDisplayPlan(uint64_t displayID, const std::string& surfaceID,
                                                                        uint64_t revisionId, const ActiveSuggestion& active) {
    if (active.renderedDisplayPlan && matches(*active.renderedDisplayPlan, displayID, surfaceID, revisionId)) {
        return active.renderedDisplayPlan;
    }
    if (active.locallyAcceptableDisplayID == displayID && active.latestDisplayPlan &&
        matches(*active.latestDisplayPlan, displayID, surfaceID, revisionId) &&
        isVisible(*active.latestDisplayPlan, active)) {
        return active.latestDisplayPlan;
    }
    if (active.locallyAcceptableDisplayPlan &&
        matches(*active.locallyAcceptableDisplayPlan, displayID, surfaceID, revisionId) &&
        isVisible(*active.locallyAcceptableDisplayPlan, active)) {
        return active.locallyAcceptableDisplayPlan;
    }
    for (const DisplayPlan& retired : active.retiredDisplayPlans) {
        if (matches(retired, displayID, surfaceID, revisionId) && retired.basePrompt == active.basePrompt.promptText() &&
            isVisible(retired, active)) {
            return retired;
        }
    }
    return std::nullopt;
}

std::optional<Session::AcceptanceDelta> sessionrules::acceptedDelta(uint64_t displayID, const std::string& surfaceID,
                                                                    uint64_t revisionId, int64_t acceptedUnitCount,
                                                                    const std::string& acceptedText,
                                                                    ActiveSuggestion& active) {
    if (acceptedUnitCount < 0) return std::nullopt;

    std::optional<DisplayPlan> plan = acceptableDisplayPlan(displayID, surfaceID, revisionId, active);
    const bool foundByIdentifiersAlone = !plan;
    if (!plan) {
        for (const DisplayPlan& retired : active.retiredDisplayPlans) {
            if (matches(retired, displayID, surfaceID, revisionId)) {
                plan = retired;
                break;
            }
        }
    }
    if (!plan) return std::nullopt;
    const auto writeBack = [&](const DisplayPlan& updated) {
        if (foundByIdentifiersAlone) {
            retire(updated, active);
        } else {
            store(updated, active);
        }
    };

    const std::optional<std::string> planAccepted = plan->acceptedText(acceptedUnitCount);
    if (!planAccepted || *planAccepted != acceptedText) return std::nullopt;

    const int64_t alreadyAccepted = plan->acceptedUnitCount;
    // The plan's prompt followed by the accepted text, checked in place.
    const auto startsWithAcceptedPrompt = [&](std::string_view text) {
        return startsWithConcatenation(text, plan->basePrompt.text(), acceptedText);
    };
    if (alreadyAccepted >= acceptedUnitCount) {
        if (!foundByIdentifiersAlone) return AcceptanceDelta{};
        if (!startsWithAcceptedPrompt(active.basePrompt.text())) return std::nullopt;
        retire(*plan, active);
        return AcceptanceDelta{};
    }
    if (acceptedUnitCount != alreadyAccepted + 1) return std::nullopt;

    const std::optional<std::string> prior = plan->acceptedText(alreadyAccepted);
    if (!prior) return std::nullopt;
    DisplayPlan advanced = *plan;
    advanced.acceptedUnitCount = acceptedUnitCount;
    if (startsWithAcceptedPrompt(active.basePrompt.text())) {
        // Another road already absorbed the unit.
        writeBack(advanced);
        return AcceptanceDelta{};
    }
    if (!AutocompleteUTF8Text::isConcatenation(active.basePrompt.text(), plan->basePrompt.text(), *prior)) return std::nullopt;
    std::string delta = acceptedText.substr(prior->size());
    const std::string remaining = active.chunk0.text + active.chunk1.text.value_or("");
    if (delta.empty() || !startsWith(remaining, delta)) return std::nullopt;
    writeBack(advanced);
    return AcceptanceDelta{std::move(delta)};
}

bool Session::applyAcceptanceSurfaceProof(const SuggestionSurfaceState& proof, ActiveSuggestion& active,
                                          bool allowsPreparedOlderRevision) const {
    if (!sameSurface(proof.surfaceID, active.surfaceID)) return false;
    if (!allowsPreparedOlderRevision && proof.revisionId < active.revisionId) return false;
    if (proof.surroundingContextObservationRevision &&
        proof.surroundingContextObservationRevision != active.surroundingContextObservationRevision) {
        return false;
    }
    if (!isReady(proof)) return false;
    if (prove(proof.draft, proof.proofKind, active) != ProofResult::proven) return false;

    const SharedText expectedDraft = active.expectedDraft();
    const bool nothingPending = active.pendingAcceptedText.empty();
    const std::string manuallyConsumed = active.manuallyConsumedText;
    const std::optional<SuggestionSurfaceState> collapsed = boundaryWhitespaceCollapsedSurfaceProof(
        proof, expectedDraft, active.surfaceProof, [nothingPending, manuallyConsumed](std::string_view suffix) {
            return nothingPending && manuallyConsumed.size() >= suffix.size() &&
                   std::string_view(manuallyConsumed).substr(manuallyConsumed.size() - suffix.size()) == suffix;
        });
    const SuggestionSurfaceState& chosen = collapsed ? *collapsed : proof;

    active.revisionId = std::max(active.revisionId, chosen.revisionId);
    SuggestionSurfaceState installed = chosen;
    installed.revisionId = active.revisionId;
    installed.surroundingContextObservationRevision = active.surroundingContextObservationRevision;
    active.surfaceProof = std::move(installed);
    if (const SuggestionPlacement* placement = chosen.readyPlacement()) {
        active.placement = *placement;
    } else if (const SuggestionPlacement* fallback = proof.readyPlacement()) {
        active.placement = *fallback;
    }
    active.displaySuspendedUntilSurfaceProof = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Preparation.

std::optional<AutocompletePreparedAcceptance> Session::prepareAcceptance(const SuggestionSurfaceState& surfaceProof,
                                                                         const SuggestionAcceptanceToken& expectedToken) {
    const ActiveSuggestion* stored = state.as<ActiveSuggestion>();
    if (!stored || !sameSurface(stored->surfaceID, surfaceProof.surfaceID)) return std::nullopt;
    if (stored->inFlightAcceptance) return std::nullopt;

    ActiveSuggestion active = *stored;
    if (!applyAcceptanceSurfaceProof(surfaceProof, active, false)) return std::nullopt;
    if (!active.pendingAcceptedText.empty()) return std::nullopt;

    std::optional<DisplayPlan> plan = active.renderedDisplayPlan;
    if (!plan) plan = active.locallyAcceptableDisplayPlan;
    if (!plan && active.latestDisplayPlan && active.locallyAcceptableDisplayID == active.latestDisplayPlan->displayID) {
        plan = active.latestDisplayPlan;
    }
    if (!plan) return std::nullopt;

    const int64_t unitCount = static_cast<int64_t>(plan->acceptanceUnits.size());
    if (plan->acceptedUnitCount < 0 || plan->acceptedUnitCount >= unitCount) return std::nullopt;
    if (expectedToken.displayID() != plan->displayID || !sameSurface(expectedToken.surfaceID(), plan->surfaceID) ||
        expectedToken.revisionId() != plan->revisionId ||
        expectedToken.nextAcceptedUnitCount() != plan->acceptedUnitCount + 1) {
        return std::nullopt;
    }
    const std::string& unit = plan->acceptanceUnits[static_cast<std::size_t>(plan->acceptedUnitCount)];
    if (expectedToken.textToInject() != unit) return std::nullopt;
    // The press types exactly the next unit on screen and exactly the next unit authorized.
    if (active.nextAuthorizedAcceptanceUnit() != expectedToken.textToInject()) return std::nullopt;

    const std::optional<std::string> acceptedText = plan->acceptedText(expectedToken.nextAcceptedUnitCount());
    if (!acceptedText) return std::nullopt;
    SuggestionInteraction interaction = SuggestionInteraction::acceptedRenderedPrefix(
        plan->displayID, plan->surfaceID, plan->revisionId, expectedToken.nextAcceptedUnitCount(), *acceptedText);
    if (!canAccept(interaction, surfaceProof)) return std::nullopt;
    std::optional<SuggestionAuthorizedInjection> injection =
        SuggestionAuthorizedInjection::make(plan->displayID, plan->surfaceID, plan->revisionId,
                                            expectedToken.nextAcceptedUnitCount(), *acceptedText, unit);
    if (!injection) return std::nullopt;

    active.inFlightAcceptance = InFlightAcceptance{.displayPlan = *plan,
                                                   .localVisibleSuggestionText = active.localVisibleSuggestionText,
                                                   .authorizedVisibleSuggestionText = active.authorizedVisibleSuggestionText.value(),
                                                   .surfaceProof = active.surfaceProof};
    state = State::active(std::move(active));
    return AutocompletePreparedAcceptance{.interaction = std::move(interaction),
                                          .authorizedInjection = std::move(*injection)};
}

bool Session::canPrepareAcceptance(const SuggestionSurfaceState& surfaceProof,
                                   const SuggestionAcceptanceToken& expectedToken) const {
    AutocompleteSession copy = *this;
    return copy.prepareAcceptance(surfaceProof, expectedToken).has_value();
}

bool Session::canAccept(const SuggestionInteraction& interaction, const SuggestionSurfaceState& surfaceProof) const {
    const auto* accepted = interaction.as<SuggestionInteraction::AcceptedRenderedPrefix>();
    if (!accepted) return false;
    const ActiveSuggestion* stored = state.as<ActiveSuggestion>();
    if (!stored || !sameSurface(stored->surfaceID, accepted->surfaceID)) return false;
    ActiveSuggestion active = *stored;
    if (!applyAcceptanceSurfaceProof(surfaceProof, active, false)) return false;
    const std::optional<AcceptanceDelta> delta =
        acceptedDelta(accepted->displayID, accepted->surfaceID, accepted->revisionId, accepted->acceptedUnitCount,
                      accepted->acceptedText, active);
    return delta && !delta->text.empty();
}

// ---------------------------------------------------------------------------------------------
// Settling an injected acceptance.

AutocompleteSessionUpdate Session::handleAcceptedRenderedPrefix(
    const SuggestionInteraction::AcceptedRenderedPrefix& accepted,
    const std::optional<SuggestionSurfaceState>& surfaceProof) {
    ActiveSuggestion* stored = state.as<ActiveSuggestion>();
    if (!stored || !sameSurface(stored->surfaceID, accepted.surfaceID)) return AutocompleteSessionUpdate::unchanged();
    // From here every road replaces the state and none reads it first, so the suggestion moves
    // into the working copy instead of being copied.
    ActiveSuggestion active = std::move(*stored);
    const auto terminal = [&](std::string_view reason) {
        return terminalHardClear(active, reason, "acceptedRenderedPrefix");
    };
    if (!surfaceProof || !sameSurface(surfaceProof->surfaceID, active.surfaceID)) return terminal("surfaceProof");

    SuggestionSurfaceState beforeProof = active.surfaceProof;
    if (!active.inFlightAcceptance) {
        if (!applyAcceptanceSurfaceProof(active.surfaceProof, active, false)) return terminal("surfaceProof");
    } else {
        // The pipeline feeds back the surface it expects after the injection: the draft before it,
        // followed by the accepted unit. Only that draft, or the unchanged one, belongs to this
        // acceptance; the exact draft after acceptance is checked once the delta is known.
        const SuggestionSurfaceState& own = active.surfaceProof;
        if (!sameSurface(surfaceProof->surfaceID, own.surfaceID) || surfaceProof->revisionId < own.revisionId ||
            !AutocompleteUTF8Text::hasPrefix(own.draft, surfaceProof->draft)) {
            return terminal("inFlightSurfaceProof");
        }
        if (surfaceProof->draft == own.draft && isReady(*surfaceProof)) beforeProof = *surfaceProof;
        if (!applyAcceptanceSurfaceProof(beforeProof, active, true)) return terminal("inFlightSurfaceProof");
    }

    const std::optional<AcceptanceDelta> delta =
        acceptedDelta(accepted.displayID, accepted.surfaceID, accepted.revisionId, accepted.acceptedUnitCount,
                      accepted.acceptedText, active);
    if (!delta) return terminal("acceptedDelta");
    if (delta->text.empty()) {
        active.inFlightAcceptance.reset();
        SuggestionSurfaceState proof = active.surfaceProof;
        state = State::active(std::move(active));
        AutocompleteSessionUpdate update = AutocompleteSessionUpdate::unchanged();
        update.surfaceProof = std::move(proof);
        return update;
    }

    const AutocompleteSuggestionFitOutcome fitBefore = fittedSuggestion(active);
    // The fed-back draft is the field after the injection: when it is the prompt's draft with the
    // delta, the prompt shares it rather than copying the document.
    if (!sessionrules::advance(active, delta->text, &surfaceProof->draft) || !consumeLocalVisiblePrefix(delta->text, active)) {
        return terminal("advance");
    }
    active.inFlightAcceptance.reset();
    if (!applyPostAcceptanceSurfaceProof(*surfaceProof, active)) return terminal("postAcceptanceSurfaceProof");

    surfaceRefreshCoordinator.rememberAcceptedTab(beforeProof, active.surfaceProof);
    updatePlanAcceptanceProgress(active);
    retireLocallyAcceptableDisplay(accepted.displayID, accepted.surfaceID, accepted.revisionId, active);
    active.displayID = takeDisplayID();

    const AutocompleteSuggestionFitOutcome fitAfter = fittedSuggestion(active);
    if (active.exhaustedProgressivePrefixWithoutAnchor()) {
        // The progressive prefix ran out without an anchor: ask again for the field as it now is.
        const SuggestionSurfaceState proof = active.surfaceProof;
        WaitingInitial waiting = waitingOnSuggestionPrompt(active);
        waiting.placement.reset();
        waiting.displaySuspendedUntilSurfaceProof = true;
        AutocompleteModelRequest request = waiting.request;
        state = State::waitingInitial(std::move(waiting));
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::clear(),
            .modelRequest = std::move(request),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::replaceActiveRequest,
            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
            .surfaceProof = proof,
            .clearSurfaceID = active.surfaceID,
            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
            .tabCapture = AutocompleteTabCaptureUpdate::swallowUntilNextState(),
            .decisions = {AutocompleteSessionDecision("tab.accepted"),
                          AutocompleteSessionDecision("model.progressivePrefixReanchored"),
                          AutocompleteSessionDecision("model.initialRequest")},
        });
    }

    const TopUpPolicyEvaluation evaluation = topUpPolicyEvaluation(active, fitAfter);
    std::optional<AutocompleteModelRequest> topUp;
    if (active.chunk0.modelState.is<Chunk0ModelState::Completed>() && evaluation.shouldRequest) {
        topUp = ensureTopUp(active);
    }
    if (shouldPreserveTopUpGap(topUp, evaluation) ||
        shouldPreserveTopUpGap(topUp, topUpPolicyEvaluation(active, fitBefore))) {
        active.preserveTabCaptureUntilTopUpDisplay = true;
    }
    return finish(std::move(active),
                  FinishArguments{.modelRequest = std::move(topUp),
                                  .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                  .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                  .clearSurfaceID = std::nullopt,
                                  .fittedOutcome = fitAfter,
                                  .preserveTabCaptureDuringTopUpGap = false,
                                  .requiredReadScopeOverride = std::nullopt,
                                  .tabCaptureOverride = AutocompleteTabCaptureUpdate::swallowUntilNextState(),
                                  .decisions = {AutocompleteSessionDecision("tab.accepted")}});
}

// ---------------------------------------------------------------------------------------------
// Failures.

namespace {

// Both failures give up everything; they differ only in the decision.
AutocompleteSessionUpdate failAcceptance(AutocompleteSession& session,
                                         const std::optional<SuggestionSurfaceState>& surfaceProof,
                                         std::string decision) {
    const std::optional<std::string> clearSurfaceID =
        surfaceProof ? std::optional<std::string>(surfaceProof->surfaceID) : session.currentSurfaceID();
    const AutocompleteCancellationCachePolicy cachePolicy = session.cancellationCachePolicyForClear(clearSurfaceID);
    session.surfaceRefreshCoordinator.resetPendingState();
    session.state = AutocompleteSession::State::idle();
    return decidedClearHard(clearSurfaceID, cachePolicy, std::move(decision));
}

}  // namespace

AutocompleteSessionUpdate Session::handleAcceptanceInjectionFailed(
    const std::optional<SuggestionSurfaceState>& surfaceProof, std::string_view, bool) {
    return failAcceptance(*this, surfaceProof, "acceptance.injectionFailed");
}

AutocompleteSessionUpdate Session::handleAcceptancePreparationFailed(
    const std::optional<SuggestionSurfaceState>& surfaceProof, std::string_view) {
    return failAcceptance(*this, surfaceProof, "acceptance.preparationFailed");
}

AutocompleteSessionUpdate Session::handleAcceptanceInjectionNotAttempted(
    const std::optional<SuggestionSurfaceState>& surfaceProof, std::string_view) {
    const ActiveSuggestion* stored = state.as<ActiveSuggestion>();
    if (!stored || !stored->inFlightAcceptance) return AutocompleteSessionUpdate::unchanged();
    ActiveSuggestion active = *stored;
    if (surfaceProof && sameSurface(surfaceProof->surfaceID, active.surfaceID) &&
        surfaceProof->revisionId >= active.revisionId && surfaceProof->canInject) {
        if (const SuggestionPlacement* placement = surfaceProof->readyPlacement()) {
            active.revisionId = surfaceProof->revisionId;
            active.surfaceProof = *surfaceProof;
            active.placement = *placement;
        }
    }
    active.inFlightAcceptance.reset();
    return finish(std::move(active),
                  FinishArguments{.modelRequest = std::nullopt,
                                  .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                  .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                  .decisions = {AutocompleteSessionDecision("acceptance.injectionNotAttempted")}});
}

// Restorable consumed text that a proven Tab acceptance gives up.

using Session = AutocompleteSession;

bool sessionrules::discardProvenPendingAcceptancePrefix(std::string_view text, ActiveSuggestion& active) {
    if (text.empty()) return true;
    // The run of Tab-accepted segments after the last manually typed one.
    const std::vector<RestorableConsumedSuggestionSegment>& segments = active.restorableConsumedSegments;
    const auto lastManual = std::find_if(segments.rbegin(), segments.rend(), [](const auto& segment) {
        return segment.consumptionKind == RestorableConsumptionKind::manualGhost;
    });
    const auto run = lastManual.base();
    std::string runText;
    for (auto segment = run; segment != segments.end(); ++segment) runText += segment->text;
    if (!AutocompleteUTF8Text::hasPrefix(text, runText)) return false;

    std::vector<RestorableConsumedSuggestionSegment> kept;
    std::string_view remaining = text;
    for (auto segment = run; segment != segments.end(); ++segment) {
        if (remaining.empty()) {
            kept.push_back(*segment);
        } else if (segment->text.size() > remaining.size()) {
            if (!AutocompleteUTF8Text::hasPrefix(remaining, segment->text)) return false;
            // The unproven tail stays restorable, with the evidence of its own bytes.
            const auto size = static_cast<int64_t>(segment->text.size());
            std::optional<AutocompleteScopedTokenEvidence> facts =
                segment->facts ? AutocompleteTokenEvidenceProjection::project(
                                     segment->text, {.lowerBound = static_cast<int64_t>(remaining.size()), .upperBound = size},
                                     segment->facts)
                               : std::nullopt;
            const ModelChunkFactsSource source = facts ? segment->factsSource : ModelChunkFactsSource::unavailable;
            kept.push_back({.text = segment->text.substr(remaining.size()),
                            .facts = std::move(facts),
                            .factsSource = source,
                            .consumptionKind = RestorableConsumptionKind::tabAcceptance,
                            .chunkTransition = segment->chunkTransition});
            remaining = {};
        } else {
            if (!AutocompleteUTF8Text::hasPrefix(segment->text, remaining)) return false;
            remaining.remove_prefix(segment->text.size());
        }
    }
    active.restorableConsumedSegments = std::move(kept);
    active.manuallyConsumedText.clear();
    return true;
}

// Render confirmation and acceptance progress: establishing which plan the app drew, authorizing
// its units for Tab, counting the units offered for the first time, and following the prompt with
// the accepted unit counts after a Tab step.

using Session = AutocompleteSession;

namespace {

bool hasIdentity(const Session::DisplayPlan& plan, uint64_t displayID, std::string_view surfaceID, uint64_t revisionId) {
    return plan.displayID == displayID && AutocompleteIdentifiers::same(plan.surfaceID, surfaceID) &&
           plan.revisionId == revisionId;
}

bool hasIdentity(const std::optional<Session::DisplayPlan>& plan, uint64_t displayID, std::string_view surfaceID,
                 uint64_t revisionId) {
    return plan && hasIdentity(*plan, displayID, surfaceID, revisionId);
}

void forgetLocallyAcceptableDisplayOf(const Session::DisplayPlan& rendered, Session::ActiveSuggestion& active) {
    if (active.locallyAcceptableDisplayID == rendered.displayID) {
        active.locallyAcceptableDisplayID.reset();
        active.locallyAcceptableDisplayPlan.reset();
    }
}

}  // namespace

std::optional<int64_t> sessionrules::markRenderedDisplay(uint64_t displayID, std::string_view surfaceID, uint64_t revisionId,
                                                         const SuggestionDisplayPlan& renderedDisplayPlan,
                                                         const SuggestionPlacement& renderedPlacement,
                                                         ActiveSuggestion& active) {
    // The plan as drawn: the matched plan at the placement it really has on screen.
    const auto drawn = [&](const DisplayPlan& plan) {
        DisplayPlan updated = plan;
        updated.fittedPlacement = renderedPlacement;
        return updated;
    };
    const auto authorize = [&](const DisplayPlan& plan) {
        return active.authorizeRenderedUnits(plan.acceptanceUnits, plan.displayID);
    };

    // The rendered plan confirmed again, perhaps at a new placement.
    if (hasIdentity(active.renderedDisplayPlan, displayID, surfaceID, revisionId)) {
        if (!active.renderedDisplayPlan->exactlyMatches(renderedDisplayPlan)) return std::nullopt;
        DisplayPlan updated = drawn(*active.renderedDisplayPlan);
        if (!authorize(updated)) return std::nullopt;
        if (hasIdentity(active.latestDisplayPlan, displayID, surfaceID, revisionId)) active.latestDisplayPlan = updated;
        active.renderedDisplayPlan = std::move(updated);
        return 0;
    }
    // A render under the latest plan's identity that is not that plan.
    if (hasIdentity(active.latestDisplayPlan, displayID, surfaceID, revisionId) &&
        !active.latestDisplayPlan->exactlyMatches(renderedDisplayPlan)) {
        return std::nullopt;
    }

    if (active.latestDisplayPlan && active.latestDisplayPlan->exactlyMatches(renderedDisplayPlan)) {
        if (active.renderedDisplayPlan) {
            const DisplayPlan superseded = *active.renderedDisplayPlan;
            retire(superseded, active);
        }
        DisplayPlan updated = drawn(*active.latestDisplayPlan);
        if (!authorize(updated)) return std::nullopt;
        active.latestDisplayPlan = updated;
        active.renderedDisplayPlan = updated;
        active.localVisibleSuggestionText = updated.suggestionText;
        forgetLocallyAcceptableDisplayOf(updated, active);
        return recordNewlyOfferedAcceptanceUnits(updated, active);
    }

    // A late confirmation of a plan superseded before the render was reported.
    for (auto retired = active.retiredDisplayPlans.begin(); retired != active.retiredDisplayPlans.end(); ++retired) {
        if (!retired->exactlyMatches(renderedDisplayPlan)) continue;
        DisplayPlan updated = drawn(*retired);
        if (!authorize(updated)) return std::nullopt;
        active.retiredDisplayPlans.erase(retired);
        if (active.renderedDisplayPlan && *active.renderedDisplayPlan != updated) {
            const DisplayPlan superseded = *active.renderedDisplayPlan;
            retire(superseded, active);
        }
        active.renderedDisplayPlan = updated;
        active.localVisibleSuggestionText = updated.suggestionText;
        forgetLocallyAcceptableDisplayOf(updated, active);
        return recordNewlyOfferedAcceptanceUnits(updated, active);
    }

    if (active.locallyAcceptableDisplayPlan && active.locallyAcceptableDisplayPlan->exactlyMatches(renderedDisplayPlan)) {
        DisplayPlan updated = drawn(*active.locallyAcceptableDisplayPlan);
        if (!authorize(updated)) return std::nullopt;
        // The plan it replaces is dropped, not retired.
        active.renderedDisplayPlan = updated;
        active.localVisibleSuggestionText = updated.suggestionText;
        active.locallyAcceptableDisplayID.reset();
        active.locallyAcceptableDisplayPlan.reset();
        return recordNewlyOfferedAcceptanceUnits(updated, active);
    }
    // The surface drew something the session never asked for, or asked for under other terms.
    return std::nullopt;
}

int64_t sessionrules::recordNewlyOfferedAcceptanceUnits(const DisplayPlan& plan, ActiveSuggestion& active) {
    std::string offered(plan.basePrompt.text());
    int64_t count = 0;
    for (std::size_t index = 0; index < plan.acceptanceUnits.size(); ++index) {
        offered += plan.acceptanceUnits[index];
        // Accepted units were not offered by this plan.
        if (static_cast<int64_t>(index) < plan.acceptedUnitCount) continue;
        // A unit shown before along the same text counts once.
        if (!active.furthestOfferedPrompt || !AutocompleteUTF8Text::hasPrefix(offered, *active.furthestOfferedPrompt)) {
            active.furthestOfferedPrompt = offered;
            ++count;
        }
    }
    return count;
}

void sessionrules::retireLocallyAcceptableDisplay(uint64_t displayID, std::string_view surfaceID, uint64_t revisionId,
                                                  ActiveSuggestion& active) {
    if (hasIdentity(active.locallyAcceptableDisplayPlan, displayID, surfaceID, revisionId)) {
        const DisplayPlan plan = *active.locallyAcceptableDisplayPlan;
        retire(plan, active);
        active.locallyAcceptableDisplayPlan.reset();
    } else if (hasIdentity(active.latestDisplayPlan, displayID, surfaceID, revisionId) &&
               active.locallyAcceptableDisplayID == displayID) {
        const DisplayPlan latest = *active.latestDisplayPlan;
        retire(latest, active);
    }
    if (active.latestDisplayPlan && active.locallyAcceptableDisplayID == active.latestDisplayPlan->displayID) {
        const DisplayPlan latest = *active.latestDisplayPlan;
        retire(latest, active);
    }
    if (active.locallyAcceptableDisplayID == displayID) active.locallyAcceptableDisplayID.reset();
    if (active.locallyAcceptableDisplayPlan &&
        (active.locallyAcceptableDisplayPlan->displayID == displayID ||
         active.locallyAcceptableDisplayID == active.locallyAcceptableDisplayPlan->displayID)) {
        active.locallyAcceptableDisplayPlan.reset();
    }
    if (active.locallyAcceptableDisplayID && active.latestDisplayPlan &&
        active.latestDisplayPlan->displayID == *active.locallyAcceptableDisplayID) {
        active.locallyAcceptableDisplayID.reset();
    }
}

void sessionrules::updatePlanAcceptanceProgress(ActiveSuggestion& active) {
    for (std::optional<DisplayPlan>* plan : {&active.latestDisplayPlan, &active.renderedDisplayPlan}) {
        if (*plan) (*plan)->acceptedUnitCount = acceptedUnitCountAlreadyInPrompt(**plan, active.basePrompt.promptText());
    }
}

int64_t sessionrules::acceptedUnitCountAlreadyInPrompt(const DisplayPlan& displayPlan,
                                                       const AutocompletePromptText& basePrompt) {
    int64_t accepted = displayPlan.acceptedUnitCount;
    // The plan's prompt followed by the accepted text begins the prompt: checked in two parts,
    // without building the concatenation for every count or joining the prompt.
    const std::optional<std::array<std::string_view, 2>> afterPlanPrompt = basePrompt.partsAfter(displayPlan.basePrompt);
    if (!afterPlanPrompt) return accepted;
    const auto unitCount = static_cast<int64_t>(displayPlan.acceptanceUnits.size());
    for (int64_t count = std::max<int64_t>(0, displayPlan.acceptedUnitCount); count <= unitCount; ++count) {
        const std::optional<std::string> acceptedText = displayPlan.acceptedText(count);
        if (acceptedText && AutocompletePromptText::partsBeginWith(*afterPlanPrompt, *acceptedText)) accepted = count;
    }
    return accepted;
}

}  // namespace corvaline
