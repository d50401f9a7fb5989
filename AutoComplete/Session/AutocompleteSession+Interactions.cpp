// Interactions reported by the output side and the field: dispatch, render outcomes, placement
// changes, dismissal, text changes, and the terminal end of a suggestion.

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "AutoComplete/Policy/AutocompleteRenderRejectionPolicy.h"
#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

using namespace sessionrules;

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

}  // namespace corvaline
