// Interactions reported by the output side and the field: dispatch, placement changes, dismissal
// and the terminal end of a suggestion.

#include <type_traits>
#include <utility>
#include <variant>

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using AutocompleteIdentifiers::same;
using Interaction = SuggestionInteraction;

bool matches(const Session::DisplayPlan& plan, uint64_t displayID, std::string_view surfaceID, uint64_t revisionId) {
    return plan.displayID == displayID && same(plan.surfaceID, surfaceID) && plan.revisionId == revisionId;
}

}  // namespace

AutocompleteSessionUpdate Session::handle(const SuggestionInteraction& interaction,
                                          const std::optional<SuggestionSurfaceState>& surfaceProof) {
    ActiveSuggestion* active = state.as<ActiveSuggestion>();
    const auto activeOn = [&](std::string_view surfaceID) { return active && same(active->surfaceID, surfaceID); };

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
        const std::optional<DisplayPlan> rendered = refitted.renderedDisplayPlan;
        if (rendered) retire(*rendered, refitted);
        if (!(rendered == refitted.latestDisplayPlan)) retire(*refitted.latestDisplayPlan, refitted);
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

    if (const auto* dismiss = interaction.as<Interaction::Dismiss>()) {
        const std::optional<std::string> surfaceID = currentSurfaceID();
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
        const std::optional<AutocompleteTextEdit> edit = textEdit(changed->before, changed->after);
        if (!edit) return AutocompleteSessionUpdate::unchanged();
        return handleTextEditInteraction(*edit, surfaceProof.value_or(changed->after)).update;
    }

    // Until render confirmations are marked here, a confirmed render changes nothing: the plan stays
    // on screen and Tab capture keeps what was last published, so nothing is accepted on it.
    if (interaction.is<Interaction::DisplayRendered>()) return AutocompleteSessionUpdate::unchanged();

    // Until render refusals, keystrokes and injected acceptances are followed here, one that
    // concerns the active suggestion ends it: the display is cleared and the next read takes the
    // full context.
    const std::string_view surfaceID = std::visit(
        [](const auto& payload) -> std::string_view {
            if constexpr (requires { payload.surfaceID; }) {
                return payload.surfaceID;
            } else {
                return payload.after.surfaceID;
            }
        },
        interaction.value);
    if (!activeOn(surfaceID)) return AutocompleteSessionUpdate::unchanged();
    return terminalHardClear(*active, "interactionNotFollowed", "terminal");
}

AutocompleteSessionUpdate Session::terminalHardClear(const ActiveSuggestion& active, std::string_view, std::string_view) {
    AutocompleteSessionUpdate update = AutocompleteSessionUpdate::clearHard();
    update.clearSurfaceID = active.surfaceID;
    update.decisions = {Decision("candidate.terminal")};
    state = State::idle();
    return update;
}

AutocompleteTextEditKind Session::textEditKind(std::string_view from, std::string_view to) {
    if (std::optional<std::string> inserted = AutocompleteUTF8Text::droppingPrefix(from, to)) {
        return inserted->empty() ? AutocompleteTextEditKind::unknown() : AutocompleteTextEditKind::inserted(std::move(*inserted));
    }
    if (std::optional<std::string> deleted = AutocompleteUTF8Text::droppingPrefix(to, from)) {
        return AutocompleteTextEditKind::deletedBackward(std::move(*deleted));
    }
    return AutocompleteTextEditKind::unknown();
}

std::optional<AutocompleteTextEdit> Session::textEdit(const SuggestionSurfaceState& from, const SuggestionSurfaceState& to) {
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
