// Display resolution: what the owner must show for the active suggestion, the plan slots that
// record it, the Tab capture contract of the rendered plan, and the common finishing step.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "AutoComplete/Display/AutocompleteSuggestionFitter.h"
#include "AutoComplete/Policy/AutocompleteRenderRejectionPolicy.h"
#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteTextUnit.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using Outcome = Session::DisplayResolutionOutcome;

constexpr std::size_t retiredDisplayPlanLimit = 4;

bool sameIdentity(const Session::DisplayPlan& plan, const Session::ActiveSuggestion& active) {
    return plan.displayID == active.displayID && AutocompleteIdentifiers::same(plan.surfaceID, active.surfaceID) &&
           plan.revisionId == active.revisionId;
}

void clearPlanSlots(Session::ActiveSuggestion& active) {
    active.latestDisplayPlan.reset();
    active.renderedDisplayPlan.reset();
    active.localVisibleSuggestionText.reset();
    active.locallyAcceptableDisplayID.reset();
    active.locallyAcceptableDisplayPlan.reset();
}

bool isStarved(const Outcome& outcome) {
    return outcome.isCandidateUnavailable(Session::DisplayCandidateUnavailableReason::noFittedSuggestion) ||
           outcome.is<Outcome::SurfaceProofNotRenderable>();
}

}  // namespace

Session::DisplayResolution Session::display(ActiveSuggestion& active,
                                            const std::optional<AutocompleteSuggestionFitOutcome>& fittedOutcome) const {
    if (active.inFlightAcceptance) {
        // Frozen on the acceptance's plan whatever the model or the surface does; the plan it
        // replaces is not retired, the acceptance's own plan stands in for it.
        const InFlightAcceptance& acceptance = *active.inFlightAcceptance;
        active.renderedDisplayPlan = acceptance.displayPlan;
        active.localVisibleSuggestionText = acceptance.localVisibleSuggestionText;
        active.setAuthorizedVisibleSuggestionText(acceptance.authorizedVisibleSuggestionText);
        return {AutocompleteDisplayUpdate::unchanged(), {Decision("display.frozenDuringAcceptance")}, Outcome::inFlightAcceptance()};
    }
    if (active.displaySuspendedUntilSurfaceProof) {
        if (active.renderedDisplayPlan) retire(*active.renderedDisplayPlan, active);
        clearPlanSlots(active);
        return {AutocompleteDisplayUpdate::clear(), {Decision("display.cleared")}, Outcome::surfaceProofNotRenderable()};
    }

    std::optional<AutocompleteSuggestionFitOutcome> fittedNow;
    if (!fittedOutcome) fittedNow = fittedSuggestion(active);
    const AutocompleteSuggestionFitOutcome& fit = fittedOutcome ? *fittedOutcome : *fittedNow;
    DisplayCandidateOutcome candidateOutcome = displayCandidateOutcome(active, fit);
    if (auto* unavailable = std::get_if<DisplayCandidateOutcome::Unavailable>(&candidateOutcome.value)) {
        if (active.renderedDisplayPlan) retire(*active.renderedDisplayPlan, active);
        clearPlanSlots(active);
        // A fit that failed for lack of room keeps the authorized text, to be shown again once the
        // placement has room.
        const std::optional<AutocompleteSuggestionFitUnavailableReason> fitReason = fit.unavailableReason();
        const bool lackOfRoom = unavailable->reason == DisplayCandidateUnavailableReason::noFittedSuggestion &&
                                (fitReason == AutocompleteSuggestionFitUnavailableReason::noInlineWidth ||
                                 fitReason == AutocompleteSuggestionFitUnavailableReason::firstAcceptanceUnitWidthLimit);
        if (!lackOfRoom) active.setAuthorizedVisibleSuggestionText(std::nullopt);
        std::vector<Decision> decisions = std::move(unavailable->decisions);
        decisions.emplace_back("display.cleared");
        return {AutocompleteDisplayUpdate::clear(), std::move(decisions), Outcome::candidateUnavailable(unavailable->reason)};
    }

    DisplayCandidate& candidate = std::get<DisplayCandidateOutcome::Candidate>(candidateOutcome.value).candidate;
    SuggestionDisplayPlan& contract = candidate.contract;
    // The candidate is this call's own: its fitted text and units, the contract's own, move into
    // the session's record of the plan, and the contract into the update.
    DisplayPlan plan{.displayID = contract.displayID(),
                     .surfaceID = contract.surfaceID(),
                     .revisionId = contract.revisionId(),
                     .basePrompt = active.basePrompt.promptText(),
                     .expectedDraft = contract.expectedDraft(),
                     .suggestionText = std::move(candidate.fittedSuggestion.suggestionText),
                     .acceptanceUnits = std::move(candidate.fittedSuggestion.acceptanceUnits),
                     .fittedPlacement = active.placement,
                     .requiredInlineWidth = contract.requiredInlineWidth(),
                     .acceptedUnitCount = candidate.acceptedUnitCount};
    if (active.renderedDisplayPlan == plan) {
        return {AutocompleteDisplayUpdate::unchanged(), {Decision("display.reusedRendered")}, Outcome::displayable()};
    }
    // The rendered plan changes only when the surface confirms the render.
    // The latest plan is replaced below, so it moves into the retired ones.
    if (active.latestDisplayPlan && !(*active.latestDisplayPlan == plan)) retire(std::move(*active.latestDisplayPlan), active);
    if (active.locallyAcceptableDisplayID == plan.displayID) active.locallyAcceptableDisplayPlan = plan;
    active.latestDisplayPlan = std::move(plan);
    return {AutocompleteDisplayUpdate::show(std::move(contract)), {Decision("display.fitted")}, Outcome::displayable()};
}

Session::DisplayCandidateOutcome Session::displayCandidateOutcome(const ActiveSuggestion& active,
                                                                  const AutocompleteSuggestionFitOutcome& fit) const {
    using Result = DisplayCandidateOutcome;
    const AutocompleteFittedSuggestion* fitted = fit.fittedSuggestion();
    if (!fitted) {
        return {Result::Unavailable{DisplayCandidateUnavailableReason::noFittedSuggestion, {Decision("display.inlineUnavailable")}}};
    }
    const Result invalid{Result::Unavailable{DisplayCandidateUnavailableReason::invalidDisplayPlan, {}}};

    // A plan partly accepted through Tab keeps its count while the fit gives exactly its text and units.
    int64_t acceptedUnitCount = 0;
    for (const std::optional<DisplayPlan>* slot : {&active.latestDisplayPlan, &active.renderedDisplayPlan}) {
        if (!*slot) continue;
        const DisplayPlan& plan = **slot;
        if (sameIdentity(plan, active) && plan.suggestionText == fitted->suggestionText &&
            plan.acceptanceUnits == fitted->acceptanceUnits) {
            acceptedUnitCount = std::max(acceptedUnitCount, plan.acceptedUnitCount);
        }
    }
    if (acceptedUnitCount < 0 || acceptedUnitCount >= static_cast<int64_t>(fitted->acceptanceUnits.size())) return invalid;

    std::optional<SuggestionAcceptanceToken> token =
        SuggestionAcceptanceToken::make(active.displayID, active.surfaceID, active.revisionId, acceptedUnitCount + 1,
                                        fitted->acceptanceUnits[static_cast<std::size_t>(acceptedUnitCount)]);
    if (!token) return invalid;
    std::optional<SuggestionAcceptanceCaptureContract> capture = acceptanceCaptureContract(*token, active);
    if (!capture) return invalid;
    std::optional<SuggestionDisplayPlan> contract =
        SuggestionDisplayPlan::make(active.displayID, active.surfaceID, active.revisionId, active.expectedDraft(),
                                    fitted->suggestionText, fitted->acceptanceUnits, fitted->requiredInlineWidth, *capture);
    if (!contract) return invalid;
    return {Result::Candidate{DisplayCandidate{.contract = std::move(*contract),
                                               .acceptedUnitCount = acceptedUnitCount,
                                               .fittedSuggestion = *fitted}}};
}

AutocompleteSuggestionFitOutcome Session::fittedSuggestion(const ActiveSuggestion& active) const {
    const SharedText& userDraft = active.modelContinuationOriginUserDraft();
    const AutocompleteCandidateQualityContext qualityContext{.prompt = active.modelContinuationOriginPrompt,
                                                             .currentDraft = userDraft,
                                                             .promptUserDraft = userDraft,
                                                             .continuationPrefix = active.logicalCandidateConsumedPrefix};
    const std::vector<std::string>* pendingUnits = active.latestDisplayPlan ? &active.latestDisplayPlan->acceptanceUnits : nullptr;
    std::optional<std::string_view> chunk1;
    if (active.chunk1.text) chunk1 = *active.chunk1.text;
    const std::vector<std::string> authorizedUnits = active.remainingAuthorizedAcceptanceUnits();
    return AutocompleteSuggestionFitter::fit(active.chunk0.text, chunk1, active.chunk0.facts, active.chunk1.facts,
                                             active.chunk0TerminalBoundaryProvenByTopUp, &authorizedUnits, pendingUnits,
                                             active.expectedDraft(), qualityContext, candidateExtent(active),
                                             active.placement, *textMeasurer, configuration.maxVisibleAcceptanceUnits());
}

AutocompleteCandidateExtent sessionrules::candidateExtent(const ActiveSuggestion& active) {
    const bool chunk1Settled = active.chunk1.modelState.is<Chunk1ModelState::Absent>() ||
                               active.chunk1.modelState.is<Chunk1ModelState::Completed>();
    const std::optional<AutocompleteScopedTokenEvidence>& lastFacts = active.chunk1.text ? active.chunk1.facts : active.chunk0.facts;
    const std::optional<InferenceGenerationTermination> termination =
        lastFacts ? lastFacts->runtimeFacts.generationTermination() : std::nullopt;
    const bool endedByModel = termination == InferenceGenerationTermination::stopToken ||
                              termination == InferenceGenerationTermination::inlineBoundary;
    return chunk1Settled && active.chunk0.modelState.is<Chunk0ModelState::Completed>() && endedByModel
               ? AutocompleteCandidateExtent::complete
               : AutocompleteCandidateExtent::progressive;
}

AutocompleteTabCaptureUpdate sessionrules::renderedDisplayTabCapture(const ActiveSuggestion& active,
                                                                     AutocompleteTabCaptureUpdate withoutContract) {
    if (active.inFlightAcceptance) return AutocompleteTabCaptureUpdate::swallowUntilNextState();
    if (std::optional<SuggestionAcceptanceCaptureContract> contract = acceptanceCaptureContract(active)) {
        return AutocompleteTabCaptureUpdate::available(std::move(*contract));
    }
    return withoutContract;
}

std::optional<SuggestionAcceptanceCaptureContract> sessionrules::acceptanceCaptureContract(const ActiveSuggestion& active) {
    if (!active.renderedDisplayPlan) return std::nullopt;
    const DisplayPlan& plan = *active.renderedDisplayPlan;
    if (plan.acceptedUnitCount < 0 || plan.acceptedUnitCount >= static_cast<int64_t>(plan.acceptanceUnits.size())) {
        return std::nullopt;
    }
    std::optional<SuggestionAcceptanceToken> token =
        SuggestionAcceptanceToken::make(plan.displayID, plan.surfaceID, plan.revisionId, plan.acceptedUnitCount + 1,
                                        plan.acceptanceUnits[static_cast<std::size_t>(plan.acceptedUnitCount)]);
    if (!token) return std::nullopt;
    return acceptanceCaptureContract(*token, active);
}

std::optional<SuggestionAcceptanceCaptureContract> sessionrules::acceptanceCaptureContract(const SuggestionAcceptanceToken& token,
                                                                                           const ActiveSuggestion& active) {
    // An earlier accepted step not yet proven in the field: the Tab may be captured but must wait.
    return SuggestionAcceptanceCaptureContract{token, active.pendingAcceptedText.empty()
                                                          ? SuggestionAcceptanceDispatchReadiness::ready
                                                          : SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof};
}

AutocompleteReadScope sessionrules::requiredReadScope(const AutocompleteDisplayUpdate& display, const ActiveSuggestion& active,
                                                      const DisplayResolutionOutcome& displayOutcome) {
    // A suggestion that ran out of fitting text on a projected surface asks for a real read.
    const bool exhaustedOnProjection =
        display.is<AutocompleteDisplayUpdate::Clear>() && active.surfaceProof.proofKind == SuggestionSurfaceProofKind::projected &&
        displayOutcome.isCandidateUnavailable(DisplayCandidateUnavailableReason::noFittedSuggestion);
    return exhaustedOnProjection ? AutocompleteReadScope::fullContext : AutocompleteReadScope::surfaceOnly;
}

std::optional<AutocompleteSessionDecision> sessionrules::visiblePrefixExtensionDecision(
    const std::optional<std::string>& priorVisibleSuggestionText, const AutocompleteDisplayUpdate& display) {
    const SuggestionDisplayPlan* plan = display.shownPlan();
    if (!priorVisibleSuggestionText || priorVisibleSuggestionText->empty() || !plan) return std::nullopt;
    if (plan->suggestionText() == *priorVisibleSuggestionText ||
        !AutocompleteUTF8Text::hasPrefix(*priorVisibleSuggestionText, plan->suggestionText())) {
        return std::nullopt;
    }
    if (AutocompleteTextUnit::acceptanceUnits(*priorVisibleSuggestionText, std::nullopt).size() >=
        plan->acceptanceUnits().size()) {
        return std::nullopt;
    }
    return Decision("display.visiblePrefixExtended");
}

void sessionrules::retire(const DisplayPlan& displayPlan, ActiveSuggestion& active) { retire(DisplayPlan(displayPlan), active); }

void sessionrules::retire(DisplayPlan&& displayPlan, ActiveSuggestion& active) {
    std::vector<DisplayPlan>& retired = active.retiredDisplayPlans;
    std::erase_if(retired, [&](const DisplayPlan& plan) { return plan.displayID == displayPlan.displayID; });
    // The oldest make room before the new one comes, so a full list never grows its buffer.
    if (retired.size() >= retiredDisplayPlanLimit) {
        retired.erase(retired.begin(), retired.end() - static_cast<std::ptrdiff_t>(retiredDisplayPlanLimit - 1));
    }
    retired.push_back(std::move(displayPlan));
}

void sessionrules::store(const DisplayPlan& displayPlan, ActiveSuggestion& active) {
    const auto sameVersion = [&](const DisplayPlan& plan) {
        return plan.displayID == displayPlan.displayID && plan.revisionId == displayPlan.revisionId;
    };
    for (std::optional<DisplayPlan>* slot :
         {&active.latestDisplayPlan, &active.renderedDisplayPlan, &active.locallyAcceptableDisplayPlan}) {
        if (*slot && sameVersion(**slot)) *slot = displayPlan;
    }
    if (std::any_of(active.retiredDisplayPlans.begin(), active.retiredDisplayPlans.end(), sameVersion)) {
        retire(displayPlan, active);
    }
}

AutocompleteSessionUpdate Session::finish(ActiveSuggestion&& active, FinishArguments arguments) {
    DisplayResolution resolution = display(active, arguments.fittedOutcome);
    const Outcome& outcome = resolution.outcome;
    const AutocompleteDisplayUpdate& shown = resolution.display;

    // Tab capture across a top-up gap: the caller's request counts as a set flag for this update.
    const bool requested = arguments.preserveTabCaptureDuringTopUpGap;
    const bool preserving = requested || active.preserveTabCaptureUntilTopUpDisplay;
    const bool topUpInFlight = inFlightTopUp(active) != nullptr;
    const bool notRenderable = outcome.is<Outcome::SurfaceProofNotRenderable>();
    const bool swallowOnClear =
        preserving && ((topUpInFlight && isStarved(outcome)) || (!topUpInFlight && requested && notRenderable));
    const bool keepPreserving = preserving && topUpInFlight && isStarved(outcome);
    const bool resetPreservation = preserving && requested && !topUpInFlight && notRenderable;
    if ((preserving && shown.is<AutocompleteDisplayUpdate::Show>()) || keepPreserving || resetPreservation) {
        active.preserveTabCaptureUntilTopUpDisplay = keepPreserving;
    }

    const AutocompleteReadScope readScope =
        arguments.requiredReadScopeOverride.value_or(requiredReadScope(shown, active, outcome));

    // A new plan is never capturable before its render is confirmed; while a rendered plan is
    // being replaced, Tab presses are swallowed instead of reaching the application.
    std::optional<AutocompleteTabCaptureUpdate> computed;
    if (shown.is<AutocompleteDisplayUpdate::Clear>()) {
        if (swallowOnClear) computed = AutocompleteTabCaptureUpdate::swallowUntilNextState();
    } else if (shown.is<AutocompleteDisplayUpdate::Unchanged>()) {
        if (active.renderedDisplayPlan) {
            computed = renderedDisplayTabCapture(active, AutocompleteTabCaptureUpdate::swallowUntilNextState());
        }
    } else if (active.renderedDisplayPlan || preserving) {
        computed = AutocompleteTabCaptureUpdate::swallowUntilNextState();
    }
    AutocompleteTabCaptureUpdate tabCapture =
        arguments.tabCaptureOverride                       ? std::move(*arguments.tabCaptureOverride)
        : computed                                         ? std::move(*computed)
        : shown.is<AutocompleteDisplayUpdate::Unchanged>() ? AutocompleteTabCaptureUpdate::unchanged()
                                                           : AutocompleteTabCaptureUpdate::unavailable();

    std::vector<Decision> decisions = std::move(arguments.decisions);
    decisions.reserve(decisions.size() + resolution.decisions.size() + 1);
    decisions.insert(decisions.end(), resolution.decisions.begin(), resolution.decisions.end());
    // The extension is judged only for a shown plan, and the display leaves the authorized text
    // as it was whenever it shows one: what the text is now is what it was before.
    if (std::optional<Decision> extended =
            visiblePrefixExtensionDecision(active.authorizedVisibleSuggestionText.value(), shown)) {
        decisions.push_back(std::move(*extended));
    }

    SuggestionSurfaceState surfaceProof = active.surfaceProof;
    state.value.emplace<ActiveSuggestion>(std::move(active));
    return AutocompleteSessionUpdate::make({.display = std::move(resolution.display),
                                            .modelRequest = std::move(arguments.modelRequest),
                                            .modelSchedulingPolicy = arguments.modelSchedulingPolicy,
                                            .cancellationCachePolicy = arguments.cancellationCachePolicy,
                                            .surfaceProof = std::move(surfaceProof),
                                            .clearSurfaceID = std::move(arguments.clearSurfaceID),
                                            .requiredReadScope = readScope,
                                            .tabCapture = std::move(tabCapture),
                                            .exactPhysicalAcceptanceSettlement =
                                                std::move(arguments.exactPhysicalAcceptanceSettlement),
                                            .decisions = std::move(decisions)});
}

AutocompleteSessionUpdate Session::finish(const ActiveSuggestion& active, FinishArguments arguments) {
    return finish(ActiveSuggestion(active), std::move(arguments));
}

AutocompleteSessionUpdate Session::retryDeferredDisplayCommit() {
    const auto clearCommitted = [this] {
        const AutocompletePhysicalDisplayLedgerSnapshot snapshot = physicalDisplayLedger.snapshot();
        return snapshot.committedDisplayPlan ? deferredPhysicalClearUpdate(*snapshot.committedDisplayPlan)
                                             : AutocompleteSessionUpdate::unchanged();
    };
    const ActiveSuggestion* active = state.as<ActiveSuggestion>();
    if (!active) return clearCommitted();
    if (active->inFlightAcceptance) return AutocompleteSessionUpdate::unchanged();
    if (active->latestDisplayPlan == active->renderedDisplayPlan) {
        return active->latestDisplayPlan ? AutocompleteSessionUpdate::unchanged() : clearCommitted();
    }
    return finish(*active, {.modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                            .requiredReadScopeOverride = AutocompleteReadScope::surfaceOnly,
                            .decisions = {Decision("display.deferredCommitRetried")}});
}

AutocompleteSessionUpdate sessionrules::deferredPhysicalClearUpdate(const SuggestionDisplayPlan& committedDisplayPlan) {
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                            .clearSurfaceID = committedDisplayPlan.surfaceID(),
                                            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = {Decision("display.deferredCommitRetried")}});
}

// Interactions reported by the output side and the field: dispatch, render outcomes, placement
// changes, dismissal, text changes, and the terminal end of a suggestion.

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using AutocompleteIdentifiers::same;
using Interaction = SuggestionInteraction;

bool matches(const Session::DisplayPlan& plan, uint64_t displayID, std::string_view surfaceID, uint64_t revisionId) {
    return plan.displayID == displayID && same(plan.surfaceID, surfaceID) && plan.revisionId == revisionId;
}

// A confirmed or refused render that leaves the suggestion on screen: nothing requested, the
// suggestion's proof, a surface-only read.
AutocompleteSessionUpdate keptRenderUpdate(const SuggestionSurfaceState& proof, AutocompleteTabCaptureUpdate tabCapture,
                                           int64_t newlyOffered, std::string decision) {
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::unchanged(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                            .surfaceProof = proof,
                                            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                            .tabCapture = std::move(tabCapture),
                                            .newlyOfferedAcceptanceUnitCount = newlyOffered,
                                            .decisions = {Decision(std::move(decision))}});
}

}  // namespace

AutocompleteSessionUpdate Session::handle(const SuggestionInteraction& interaction,
                                          const std::optional<SuggestionSurfaceState>& surfaceProof) {
    ActiveSuggestion* active = state.as<ActiveSuggestion>();
    const auto activeOn = [&](std::string_view surfaceID) { return active && same(active->surfaceID, surfaceID); };

    if (const auto* rendered = interaction.as<Interaction::DisplayRendered>()) {
        return handleDisplayRendered(*rendered);
    }

    if (const auto* rejected = interaction.as<Interaction::DisplayRenderRejected>()) {
        return handleDisplayRenderRejected(*rejected);
    }

    if (const auto* changed = interaction.as<Interaction::DisplayPlacementChanged>()) {
        // The executor saw the field's geometry move under a shown plan: refit at the new placement.
        const SuggestionSurfaceState& proof = changed->currentSurfaceProof;
        const SuggestionPlacement* placement = proof.readyPlacement();
        if (!activeOn(changed->surfaceID) || active->inFlightAcceptance || !same(proof.surfaceID, changed->surfaceID) ||
            proof.revisionId < changed->revisionId || proof.draft != active->expectedDraft() || !proof.canInject ||
            !placement || !active->latestDisplayPlan ||
            !matches(*active->latestDisplayPlan, changed->displayID, changed->surfaceID, changed->revisionId)) {
            return AutocompleteSessionUpdate::unchanged();
        }
        ActiveSuggestion refitted = *active;
        const std::optional<DisplayPlan> renderedPlan = refitted.renderedDisplayPlan;
        if (renderedPlan) retire(*renderedPlan, refitted);
        if (!(renderedPlan == refitted.latestDisplayPlan)) retire(*refitted.latestDisplayPlan, refitted);
        refitted.latestDisplayPlan.reset();
        refitted.renderedDisplayPlan.reset();
        refitted.localVisibleSuggestionText.reset();
        refitted.locallyAcceptableDisplayID.reset();
        refitted.locallyAcceptableDisplayPlan.reset();
        refitted.revisionId = proof.revisionId;
        refitted.surfaceProof = proof;
        refitted.placement = *placement;
        refitted.displaySuspendedUntilSurfaceProof = false;
        refitted.displayID = takeDisplayID();
        return finish(std::move(refitted), {.modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                            .requiredReadScopeOverride = AutocompleteReadScope::surfaceOnly,
                                            .tabCaptureOverride = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = {Decision("display.refitFromRenderProof")}});
    }

    if (const auto* accepted = interaction.as<Interaction::AcceptedRenderedPrefix>()) {
        return handleAcceptedRenderedPrefix(*accepted, surfaceProof);
    }

    if (const auto* dismiss = interaction.as<Interaction::Dismiss>()) {
        const bool current = std::visit(
            [&](const auto& record) {
                if constexpr (std::is_same_v<std::decay_t<decltype(record)>, State::Idle>) {
                    return false;
                } else {
                    return same(record.surfaceID, dismiss->surfaceID) && record.revisionId == dismiss->revisionId;
                }
            },
            state.value);
        if (!current) return AutocompleteSessionUpdate::unchanged();
        surfaceRefreshCoordinator.resetPendingState();
        state = State::idle();
        AutocompleteSessionUpdate update = AutocompleteSessionUpdate::clearHard();
        update.clearSurfaceID = dismiss->surfaceID;
        update.decisions = {Decision("candidate.terminal")};
        return update;
    }

    if (const auto* changed = interaction.as<Interaction::SurfaceTextChanged>()) {
        if (std::optional<InteractionUpdate> collapsed =
                handleBoundaryWhitespaceCollapsedSurfaceTextChange(changed->before, changed->after)) {
            return std::move(collapsed->update);
        }
        const std::optional<AutocompleteTextEdit> edit = textEdit(changed->before, changed->after);
        if (!edit) return AutocompleteSessionUpdate::unchanged();
        return handleTextEditInteraction(*edit, surfaceProof).update;
    }

    return handleKeystroke(std::get<Interaction::Keystroke>(interaction.value), surfaceProof);
}

AutocompleteSessionUpdate Session::handleDisplayRendered(const SuggestionInteraction::DisplayRendered& rendered) {
    const ActiveSuggestion* stored = state.as<ActiveSuggestion>();
    const SuggestionPlacement* renderedPlacement = rendered.renderedSurfaceProof.readyPlacement();
    const SuggestionDisplayPlan& plan = rendered.renderedDisplayPlan;
    if (!stored || !same(stored->surfaceID, rendered.surfaceID) || plan.displayID() != rendered.displayID ||
        !same(plan.surfaceID(), rendered.surfaceID) || plan.revisionId() != rendered.revisionId || !renderedPlacement) {
        return AutocompleteSessionUpdate::unchanged();
    }
    ActiveSuggestion active = *stored;

    if (!active.inFlightAcceptance) {
        const std::optional<int64_t> offered = markRenderedDisplay(rendered.displayID, rendered.surfaceID, rendered.revisionId,
                                                                   plan, *renderedPlacement, active);
        if (!offered) return terminalHardClear(active, "renderMatchesNothingShown", "displayRendered");
        std::optional<SuggestionAcceptanceCaptureContract> contract = acceptanceCaptureContract(active);
        AutocompleteTabCaptureUpdate tabCapture = contract ? AutocompleteTabCaptureUpdate::available(std::move(*contract))
                                                           : AutocompleteTabCaptureUpdate::unavailable();
        const SuggestionSurfaceState proof = active.surfaceProof;
        state = State::active(std::move(active));
        return keptRenderUpdate(proof, std::move(tabCapture), *offered, "display.rendered");
    }

    // While a Tab acceptance is typed the display is frozen: only the render of that very plan
    // can be confirmed.
    const InFlightAcceptance frozen = *active.inFlightAcceptance;
    if (!frozen.displayPlan.exactlyMatches(plan)) {
        surfaceRefreshCoordinator.resetPendingState();
        return terminalHardClear(active, "renderDiffersFromAcceptance", "displayRendered");
    }
    DisplayPlan confirmed = frozen.displayPlan;
    confirmed.fittedPlacement = *renderedPlacement;
    active.renderedDisplayPlan = confirmed;
    if (active.latestDisplayPlan &&
        matches(*active.latestDisplayPlan, rendered.displayID, rendered.surfaceID, rendered.revisionId)) {
        active.latestDisplayPlan = confirmed;
    }
    active.localVisibleSuggestionText = frozen.localVisibleSuggestionText;
    active.setAuthorizedVisibleSuggestionText(frozen.authorizedVisibleSuggestionText);
    const SuggestionSurfaceState proof = active.surfaceProof;
    state = State::active(std::move(active));
    return keptRenderUpdate(proof, AutocompleteTabCaptureUpdate::swallowUntilNextState(), 0, "display.rendered");
}

AutocompleteSessionUpdate Session::handleDisplayRenderRejected(const SuggestionInteraction::DisplayRenderRejected& rejected) {
    const ActiveSuggestion* stored = state.as<ActiveSuggestion>();
    if (!stored || !same(stored->surfaceID, rejected.surfaceID)) return AutocompleteSessionUpdate::unchanged();

    if (stored->inFlightAcceptance) {
        // The frozen plan could not be drawn while its text was being typed: nothing on screen can
        // be trusted any more.
        surfaceRefreshCoordinator.resetPendingState();
        state = State::idle();
        AutocompleteSessionUpdate update = AutocompleteSessionUpdate::clearHard();
        update.cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache;
        update.clearSurfaceID = rejected.surfaceID;
        update.decisions = {Decision("display.renderRejectedDuringAcceptance"), Decision("candidate.terminal")};
        return update;
    }

    ActiveSuggestion active = *stored;
    const AutocompleteRenderRejectionRecovery recovery = AutocompleteRenderRejectionPolicy::recovery(rejected.reason);
    if (recovery != AutocompleteRenderRejectionRecovery::definitiveContradiction) {
        // The surface may still take the plan: hide it until a proof shows the field again.
        active.renderedDisplayPlan.reset();
        active.localVisibleSuggestionText.reset();
        active.locallyAcceptableDisplayID.reset();
        active.locallyAcceptableDisplayPlan.reset();
        active.displaySuspendedUntilSurfaceProof = true;
        const SuggestionSurfaceState proof = active.surfaceProof;
        state = State::active(std::move(active));
        return AutocompleteSessionUpdate::make(
            {.display = AutocompleteDisplayUpdate::clear(),
             .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
             .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
             .surfaceProof = proof,
             .clearSurfaceID = rejected.surfaceID,
             .requiredReadScope = AutocompleteReadScope::surfaceOnly,
             .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
             .decisions = {Decision(recovery == AutocompleteRenderRejectionRecovery::requiresRefit
                                        ? "display.renderNeedsRefit"
                                        : "display.renderDeferredForSurfaceProof")}});
    }

    if (active.renderedDisplayPlan) retire(*active.renderedDisplayPlan, active);
    active.renderedDisplayPlan.reset();
    active.localVisibleSuggestionText.reset();
    active.locallyAcceptableDisplayID.reset();
    active.locallyAcceptableDisplayPlan.reset();
    if (active.latestDisplayPlan &&
        matches(*active.latestDisplayPlan, rejected.displayID, rejected.surfaceID, rejected.revisionId)) {
        const DisplayPlan latest = *active.latestDisplayPlan;
        if (std::find(active.retiredDisplayPlans.begin(), active.retiredDisplayPlans.end(), latest) ==
            active.retiredDisplayPlans.end()) {
            retire(latest, active);
        }
        active.latestDisplayPlan.reset();
        active.displaySuspendedUntilSurfaceProof = true;
    }
    state = State::active(std::move(active));
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                            .clearSurfaceID = rejected.surfaceID,
                                            .requiredReadScope = AutocompleteReadScope::fullContext,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = {Decision("display.renderRejected")}});
}

AutocompleteSessionUpdate Session::terminalHardClear(const ActiveSuggestion& active, std::string_view, std::string_view) {
    AutocompleteSessionUpdate update = AutocompleteSessionUpdate::clearHard();
    update.clearSurfaceID = active.surfaceID;
    update.decisions = {Decision("candidate.terminal")};
    state = State::idle();
    return update;
}

AutocompleteTextEditKind sessionrules::textEditKind(std::string_view from, std::string_view to) {
    if (std::optional<std::string> inserted = AutocompleteUTF8Text::droppingPrefix(from, to)) {
        return inserted->empty() ? AutocompleteTextEditKind::unknown() : AutocompleteTextEditKind::inserted(std::move(*inserted));
    }
    if (std::optional<std::string> deleted = AutocompleteUTF8Text::droppingPrefix(to, from)) {
        return AutocompleteTextEditKind::deletedBackward(std::move(*deleted));
    }
    return AutocompleteTextEditKind::unknown();
}

std::optional<AutocompleteTextEdit> sessionrules::textEdit(const SuggestionSurfaceState& from, const SuggestionSurfaceState& to) {
    if (!same(from.surfaceID, to.surfaceID) || to.revisionId <= from.revisionId || from.draft == to.draft) {
        return std::nullopt;
    }
    return AutocompleteTextEdit{.surfaceID = from.surfaceID,
                                .fromRevisionId = from.revisionId,
                                .toRevisionId = to.revisionId,
                                .beforeDraft = from.draft,
                                .afterDraft = to.draft,
                                .kind = textEditKind(from.draft, to.draft)};
}

// The copy, move and destruction of the display outcomes' cases, made once here.
template class CaseVariant<
    AutocompleteSessionRecords::DisplayResolutionOutcome::CandidateUnavailable,
    AutocompleteSessionRecords::DisplayResolutionOutcome::InFlightAcceptance,
    AutocompleteSessionRecords::DisplayResolutionOutcome::SurfaceProofNotRenderable,
    AutocompleteSessionRecords::DisplayResolutionOutcome::Displayable>;
template class CaseVariant<
    AutocompleteSessionRecords::DisplayCandidateOutcome::Candidate,
    AutocompleteSessionRecords::DisplayCandidateOutcome::Unavailable>;
template class CaseVariant<
    AutocompleteSessionRecords::ActiveSurfaceDisplayReadiness::Ready,
    AutocompleteSessionRecords::ActiveSurfaceDisplayReadiness::NotReady>;

}  // namespace corvaline
