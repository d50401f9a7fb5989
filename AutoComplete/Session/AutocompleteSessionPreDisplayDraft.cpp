// A writing update for a field that cannot show a suggestion yet (no ready caret placement, or no
// way to type into it): the model work follows the draft, and nothing new is shown.

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteSessionInitialRequests.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

namespace {

using Session = AutocompleteSession;
using namespace AutocompleteSessionInitialRequests;

using CachePolicy = AutocompleteCancellationCachePolicy;

// A request made here waits for a display-ready proof before anything may be shown.
AutocompleteSessionUpdate startPreDisplayInitialRequest(Session& session, const WritingAutocompleteContract& writing,
                                                        const SuggestionSurfaceState& surface, CachePolicy cachePolicy,
                                                        std::string clearSurfaceID,
                                                        std::initializer_list<std::string_view> leadingDecisions) {
    AutocompleteModelRequest request =
        startInitialRequest(session, surface,
                            anchorFromContract(writing, session.configuration.defaultGenerationPolicy(),
                                               readyPlacement(surface), /*displaySuspendedUntilSurfaceProof=*/true));
    std::vector<AutocompleteSessionDecision> decided = decisions(leadingDecisions);
    decided.emplace_back("model.initialRequest");
    return initialRequestUpdate(std::move(request), cachePolicy, surface, std::move(clearSurfaceID), std::move(decided));
}

}  // namespace

AutocompleteSessionUpdate Session::updateNonDisplayReadyDraft(const WritingAutocompleteContract& writing,
                                                              const SuggestionSurfaceState& surface) {
    auto start = [&](CachePolicy cachePolicy, std::string clearSurfaceID,
                     std::initializer_list<std::string_view> leadingDecisions) {
        return startPreDisplayInitialRequest(*this, writing, surface, cachePolicy, std::move(clearSurfaceID),
                                             leadingDecisions);
    };
    const AutocompleteGenerationPolicy& defaultPolicy = configuration.defaultGenerationPolicy();

    if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        return updateActiveNonDisplayReadyDraft(writing, surface, *active);
    }

    if (HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        if (!sameIdentifier(hidden->surfaceID, surface.surfaceID)) {
            return start(CachePolicy::invalidateCache, hidden->surfaceID, {});
        }
        if (surface.revisionId < hidden->revisionId) return AutocompleteSessionUpdate::unchanged();
        if (!promptContextMatches(pendingPromptContext(*hidden), writing, defaultPolicy) ||
            !hiddenInitialCanPromoteLater(*hidden, writing.promptUserDraft(), writing.promptContextFrameID(), surface,
                                          hidden->generationPolicy)) {
            return start(CachePolicy::preserveCache, hidden->surfaceID, {});
        }
        hidden->revisionId = surface.revisionId;
        hidden->draft = surface.draft;
        hidden->prompt = writing.prompt();
        hidden->promptUserDraft = writing.promptUserDraft();
        hidden->promptCapacityFallback = writing.promptCapacityFallback();
        hidden->promptProjectionConstraints = writing.promptProjectionConstraints();
        hidden->placement = readyPlacement(surface);
        hidden->surfaceProof = surface;
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::clear(),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            .cancellationCachePolicy = CachePolicy::invalidateCache,
            .surfaceProof = surface,
            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
            .decisions = decisions({"surface.recheckedHiddenInitial"}),
        });
    }

    if (WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (!sameIdentifier(waiting->surfaceID, surface.surfaceID)) {
            return start(CachePolicy::invalidateCache, waiting->surfaceID, {});
        }
        if (surface.revisionId < waiting->revisionId) return AutocompleteSessionUpdate::unchanged();
        if (!promptContextMatches(pendingPromptContext(*waiting), writing, defaultPolicy)) {
            return start(CachePolicy::preserveCache, waiting->surfaceID, {});
        }
        const std::string typedAhead =
            AutocompleteUTF8Text::droppingPrefix(waiting->requestPromptUserDraft, writing.promptUserDraft()).value_or("");
        if (shouldImmediatelyReanchorSilentInitialRequest(*waiting, typedAhead)) {
            return start(CachePolicy::preserveCache, waiting->surfaceID, {"model.initialRequestReanchored"});
        }
        std::vector<AutocompleteSessionDecision> decided;
        if (writing.promptUserDraft() != waiting->requestPromptUserDraft) decided.emplace_back("model.initialRequestPreserved");
        decided.emplace_back("surface.recheckedWaitingInitial");
        waiting->revisionId = surface.revisionId;
        waiting->draft = surface.draft;
        waiting->prompt = writing.prompt();
        waiting->promptUserDraft = writing.promptUserDraft();
        waiting->promptCapacityFallback = writing.promptCapacityFallback();
        waiting->promptProjectionConstraints = writing.promptProjectionConstraints();
        waiting->placement = readyPlacement(surface);
        waiting->surfaceProof = surface;
        waiting->displaySuspendedUntilSurfaceProof = true;
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::unchanged(),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            .cancellationCachePolicy = CachePolicy::invalidateCache,
            .surfaceProof = surface,
            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
            .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
            .decisions = std::move(decided),
        });
    }

    return start(CachePolicy::invalidateCache, surface.surfaceID, {});
}

AutocompleteSessionUpdate Session::updateActiveNonDisplayReadyDraft(const WritingAutocompleteContract& writing,
                                                                    const SuggestionSurfaceState& surface,
                                                                    ActiveSuggestion active) {
    const bool hadPendingAcceptedText = !active.pendingAcceptedText.empty();
    const ActiveSurfaceProofReconciliationResult result =
        reconcileActiveSurfaceProofState(writing, surface, active, ActiveSurfaceDisplayReadiness::notReady());
    auto start = [&](CachePolicy cachePolicy, std::string clearSurfaceID,
                     std::initializer_list<std::string_view> leadingDecisions) {
        return startPreDisplayInitialRequest(*this, writing, surface, cachePolicy, std::move(clearSurfaceID),
                                             leadingDecisions);
    };

    if (const auto* different = result.as<ActiveSurfaceProofReconciliationResult::DifferentSurface>()) {
        return start(CachePolicy::invalidateCache, different->clearSurfaceID, {});
    }
    if (result.is<ActiveSurfaceProofReconciliationResult::StaleRevision>()) return AutocompleteSessionUpdate::unchanged();
    if (result.is<ActiveSurfaceProofReconciliationResult::ProofFailed>() ||
        result.is<ActiveSurfaceProofReconciliationResult::WritingMismatch>()) {
        return start(CachePolicy::preserveCache, surface.surfaceID, {"surface.activeDropped"});
    }
    if (result.is<ActiveSurfaceProofReconciliationResult::WaitingForFullProof>()) {
        SuggestionSurfaceState proof = active.surfaceProof;
        state = State::active(std::move(active));
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::unchanged(),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            .cancellationCachePolicy = CachePolicy::invalidateCache,
            .surfaceProof = std::move(proof),
            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
            .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
            .decisions = decisions({"surface.waitingForAcceptedDraftProof"}),
        });
    }

    const auto& proven = *result.as<ActiveSurfaceProofReconciliationResult::Proven>();
    std::vector<AutocompleteSessionDecision> decided = proven.reconciliation.writingMatchDecisions;
    decided.emplace_back("surface.recheckedActive");
    const bool preserveTabCapture = hadPendingAcceptedText || active.preserveTabCaptureUntilTopUpDisplay;
    return finish(std::move(active), FinishArguments{
                                         .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                         .cancellationCachePolicy = CachePolicy::preserveCache,
                                         .preserveTabCaptureDuringTopUpGap = preserveTabCapture,
                                         .decisions = std::move(decided),
                                     });
}

}  // namespace corvaline
