// An empty field: the silent initial request that continues the prompt before the user types, and
// dropping the session's work when the field holds only white space.

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteSessionInitialRequests.h"

namespace corvaline {

namespace {

using Session = AutocompleteSession;
using namespace AutocompleteSessionInitialRequests;

AutocompleteSessionUpdate recheckedSilentInitialUpdate(const SuggestionSurfaceState& surface) {
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::unchanged(),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
        .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
        .surfaceProof = surface,
        .requiredReadScope = AutocompleteReadScope::surfaceOnly,
        .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
        .decisions = decisions({"surface.recheckedSilentInitial"}),
    });
}

}  // namespace

AutocompleteSessionUpdate Session::updateEmptyDraft(const WritingAutocompleteContract& writing,
                                                    const SuggestionSurfaceState& surface) {
    if (!surface.draft.empty() || !silentInitialIsAllowed(writing)) {
        std::string clearSurfaceID = currentSurfaceID().value_or(surface.surfaceID);
        state = State::idle();
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::clear(),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
            .surfaceProof = surface,
            .clearSurfaceID = std::move(clearSurfaceID),
            .requiredReadScope = AutocompleteReadScope::fullContext,
            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
            .decisions = decisions({"candidate.dropped"}),
        });
    }

    const std::optional<SuggestionPlacement> placement = readyPlacement(surface);
    const AutocompleteGenerationPolicy& defaultPolicy = configuration.defaultGenerationPolicy();
    if (HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        if (!matchesEmptyFieldContract(pendingPromptContext(*hidden), writing, surface, defaultPolicy)) {
            return startSilentInitialRequest(writing, surface, hidden->surfaceID);
        }
        hidden->revisionId = surface.revisionId;
        hidden->draft = surface.draft;
        hidden->promptCapacityFallback = writing.promptCapacityFallback();
        hidden->promptProjectionConstraints = writing.promptProjectionConstraints();
        hidden->placement = placement;
        hidden->surfaceProof = surface;
        return recheckedSilentInitialUpdate(surface);
    }
    if (WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (!waiting->isSilent ||
            !matchesEmptyFieldContract(pendingPromptContext(*waiting), writing, surface, defaultPolicy)) {
            return startSilentInitialRequest(writing, surface, waiting->surfaceID);
        }
        waiting->revisionId = surface.revisionId;
        waiting->draft = surface.draft;
        waiting->promptCapacityFallback = writing.promptCapacityFallback();
        waiting->promptProjectionConstraints = writing.promptProjectionConstraints();
        waiting->placement = placement;
        waiting->surfaceProof = surface;
        waiting->displaySuspendedUntilSurfaceProof = !isDisplayReady(surface);
        return recheckedSilentInitialUpdate(surface);
    }
    if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        return startSilentInitialRequest(writing, surface, active->surfaceID);
    }
    return startSilentInitialRequest(writing, surface, std::nullopt);
}

AutocompleteSessionUpdate Session::startSilentInitialRequest(const WritingAutocompleteContract& writing,
                                                             const SuggestionSurfaceState& surface,
                                                             const std::optional<std::string>& clearSurfaceID) {
    AutocompleteModelRequest request = startInitialRequest(
        *this, surface,
        anchorFromContract(writing, configuration.defaultGenerationPolicy(), readyPlacement(surface),
                           /*displaySuspendedUntilSurfaceProof=*/!isDisplayReady(surface), /*isSilent=*/true));
    return initialRequestUpdate(std::move(request), AutocompleteCancellationCachePolicy::invalidateCache, surface,
                                clearSurfaceID.value_or(surface.surfaceID), decisions({"model.silentInitialRequest"}));
}

std::optional<AutocompleteSessionUpdate> Session::updateEmptySurfaceProof(const SuggestionSurfaceState& surface) {
    if (!surface.draft.empty()) return std::nullopt;
    const std::optional<SuggestionPlacement> placement = isDisplayReady(surface) ? readyPlacement(surface) : std::nullopt;
    if (HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        if (!sameIdentifier(hidden->surfaceID, surface.surfaceID) || surface.revisionId < hidden->revisionId) {
            return std::nullopt;
        }
        hidden->revisionId = surface.revisionId;
        hidden->draft = surface.draft;
        hidden->surfaceProof = surface;
        if (placement) hidden->placement = placement;
        return recheckedSilentInitialUpdate(surface);
    }
    if (WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (!waiting->isSilent || !sameIdentifier(waiting->surfaceID, surface.surfaceID) ||
            surface.revisionId < waiting->revisionId) {
            return std::nullopt;
        }
        waiting->revisionId = surface.revisionId;
        waiting->draft = surface.draft;
        waiting->surfaceProof = surface;
        if (placement) waiting->placement = placement;
        waiting->displaySuspendedUntilSurfaceProof = !placement;
        return recheckedSilentInitialUpdate(surface);
    }
    return std::nullopt;
}

}  // namespace corvaline
