// Interactions reported by the output and input sides: dispatch, dismissal, render refusals during
// an acceptance, and the text mutation every keystroke leaves behind.

#include <string>
#include <variant>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

using Session = AutocompleteSession;

bool sameSurface(std::string_view a, std::string_view b) { return text::canonicallyEquivalent(a, b); }

template <class Record>
bool isDismissed(const Record* record, const SuggestionInteraction::Dismiss& dismiss) {
    return record && sameSurface(record->surfaceID, dismiss.surfaceID) && record->revisionId == dismiss.revisionId;
}

}  // namespace

AutocompleteSessionUpdate Session::handle(const SuggestionInteraction& interaction,
                                          const std::optional<SuggestionSurfaceState>& surfaceProof) {
    if (const auto* accepted = interaction.as<SuggestionInteraction::AcceptedRenderedPrefix>()) {
        return handleAcceptedRenderedPrefix(*accepted, surfaceProof);
    }
    if (const auto* rejected = interaction.as<SuggestionInteraction::DisplayRenderRejected>()) {
        const ActiveSuggestion* active = state.as<ActiveSuggestion>();
        if (!active || !sameSurface(active->surfaceID, rejected->surfaceID)) return AutocompleteSessionUpdate::unchanged();
        if (active->inFlightAcceptance) {
            // The frozen plan could not be drawn while its text was being typed: nothing on screen
            // can be trusted any more.
            surfaceRefreshCoordinator.resetPendingState();
            state = State::idle();
            AutocompleteSessionUpdate update = AutocompleteSessionUpdate::clearHard();
            update.cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache;
            update.clearSurfaceID = rejected->surfaceID;
            update.decisions = {AutocompleteSessionDecision("display.renderRejectedDuringAcceptance"),
                                AutocompleteSessionDecision("candidate.terminal")};
            return update;
        }
        return AutocompleteSessionUpdate::unchanged();
    }
    if (const auto* dismiss = interaction.as<SuggestionInteraction::Dismiss>()) {
        if (!isDismissed(state.as<WaitingInitial>(), *dismiss) && !isDismissed(state.as<HiddenInitialCandidate>(), *dismiss) &&
            !isDismissed(state.as<ActiveSuggestion>(), *dismiss)) {
            return AutocompleteSessionUpdate::unchanged();
        }
        surfaceRefreshCoordinator.resetPendingState();
        state = State::idle();
        AutocompleteSessionUpdate update = AutocompleteSessionUpdate::clearHard();
        update.clearSurfaceID = dismiss->surfaceID;
        update.decisions = {AutocompleteSessionDecision("candidate.terminal")};
        return update;
    }
    if (const auto* keystroke = interaction.as<SuggestionInteraction::Keystroke>()) {
        // Every keystroke is remembered, whatever follows, so the next read can be recognised as
        // lagging behind the typing.
        surfaceRefreshCoordinator.rememberTextMutation(keystroke->insertedText, keystroke->deletedCount,
                                                       keystrokeMutationSurface(*keystroke, surfaceProof));
    }
    return AutocompleteSessionUpdate::unchanged();
}

std::optional<SuggestionSurfaceState> Session::keystrokeMutationSurface(
    const SuggestionInteraction::Keystroke& keystroke, const std::optional<SuggestionSurfaceState>& surfaceProof) const {
    // A key typed into another field must not make later reads of this one look lagging.
    if (std::optional<SuggestionSurfaceState> current = currentSurfaceProof()) {
        if (sameSurface(current->surfaceID, keystroke.surfaceID)) return current;
    }
    if (surfaceProof && sameSurface(surfaceProof->surfaceID, keystroke.surfaceID)) return surfaceProof;
    return std::nullopt;
}

}  // namespace corvaline
