// Surface-read decisions: the session's refresh coordinator judges every fresh read, and the
// session gives a surface up when the reads cannot prove it.

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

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

}  // namespace corvaline
