// Writing updates that cannot show anything: a blank field, which may start a silent initial
// request (and the empty reads that keep it), and a draft on a surface that is not display-ready,
// on which the model work is kept aligned with what the user writes.

#include <utility>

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
using AutocompleteIdentifiers::sameOptional;

bool isDisplayReady(const SuggestionSurfaceState& surface) {
    return surface.readyPlacement() && surface.canInject;
}

// A pending record's prompt components against a contract for an empty field: all equal, not
// merely extended, on a surface revision not older than the record's.
struct EmptyFieldRecord {
    const std::string& surfaceID;
    uint64_t revisionId;
    const std::string& requestPrompt;
    const std::string& requestPromptPrefix;
    const std::string& requestPromptUserDraft;
    const std::optional<std::string>& frameID;
    const std::optional<uint64_t>& observationRevision;
    const std::optional<WritingPromptCapacityFallback>& capacityFallback;
    const WritingPromptProjectionConstraints& projectionConstraints;
    const AutocompleteGenerationPolicy& generationPolicy;
};

bool matchesEmptyField(const EmptyFieldRecord& record, const WritingAutocompleteContract& writing,
                       const SuggestionSurfaceState& surface, const AutocompleteGenerationPolicy& defaultPolicy) {
    return AutocompleteIdentifiers::same(record.surfaceID, surface.surfaceID) && writing.prompt() == record.requestPrompt &&
           writing.promptPrefixMatchesExactly(record.requestPromptPrefix) &&
           writing.promptUserDraft() == record.requestPromptUserDraft &&
           sameOptional(writing.promptContextFrameID(), record.frameID) &&
           writing.surroundingContextObservationRevision() == record.observationRevision &&
           writing.promptCapacityFallback() == record.capacityFallback &&
           writing.promptProjectionConstraints() == record.projectionConstraints &&
           record.generationPolicy.maxChunkTokens == defaultPolicy.maxChunkTokens && surface.revisionId >= record.revisionId;
}

}  // namespace

bool Session::promptContextMatches(const WritingAutocompleteContract& writing, const WaitingInitial& waiting) const {
    return writing.promptPrefixMatchesExactly(waiting.requestContext.promptPrefix) &&
           AutocompleteUTF8Text::hasPrefix(waiting.requestContext.promptUserDraft, writing.promptUserDraft()) &&
           sameOptional(writing.promptContextFrameID(), waiting.requestContext.promptContextFrameID) &&
           writing.surroundingContextObservationRevision() == waiting.requestContext.surroundingContextObservationRevision &&
           writing.promptCapacityFallback() == waiting.promptCapacityFallback &&
           configuration.defaultGenerationPolicy().maxChunkTokens == waiting.generationPolicy.maxChunkTokens;
}

bool Session::promptContextMatches(const WritingAutocompleteContract& writing, const HiddenInitialCandidate& hidden) const {
    return writing.promptPrefixMatchesExactly(hidden.requestPromptPrefix) &&
           AutocompleteUTF8Text::hasPrefix(hidden.chunkPromptUserDraft, writing.promptUserDraft()) &&
           sameOptional(writing.promptContextFrameID(), hidden.promptContextFrameID) &&
           writing.surroundingContextObservationRevision() == hidden.surroundingContextObservationRevision &&
           writing.promptCapacityFallback() == hidden.promptCapacityFallback &&
           configuration.defaultGenerationPolicy().maxChunkTokens == hidden.generationPolicy.maxChunkTokens;
}

AutocompleteSessionUpdate Session::updateEmptyDraft(const WritingAutocompleteContract& writing,
                                                    const SuggestionSurfaceState& surface) {
    // Spaces or line breaks only, or nothing to ask the model: drop the work.
    if (!surface.draft.empty() || !silentInitialIsAllowed(writing)) {
        std::optional<std::string> clearSurfaceID = currentSurfaceID();
        if (!clearSurfaceID) clearSurfaceID = surface.surfaceID;
        state = State::idle();
        return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                                .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                                .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                                .surfaceProof = surface,
                                                .clearSurfaceID = std::move(clearSurfaceID),
                                                .requiredReadScope = AutocompleteReadScope::fullContext,
                                                .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                                .decisions = {Decision("candidate.dropped")}});
    }

    const AutocompleteGenerationPolicy& defaultPolicy = configuration.defaultGenerationPolicy();
    if (HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        const EmptyFieldRecord record{hidden->surfaceID,
                                      hidden->revisionId,
                                      hidden->requestPrompt,
                                      hidden->requestPromptPrefix,
                                      hidden->chunkPromptUserDraft,
                                      hidden->promptContextFrameID,
                                      hidden->surroundingContextObservationRevision,
                                      hidden->promptCapacityFallback,
                                      hidden->promptProjectionConstraints,
                                      hidden->generationPolicy};
        if (!matchesEmptyField(record, writing, surface, defaultPolicy)) {
            return startSilentInitialRequest(writing, surface, hidden->surfaceID);
        }
        hidden->revisionId = surface.revisionId;
        hidden->draft = surface.draft;
        hidden->promptCapacityFallback = writing.promptCapacityFallback();
        hidden->promptProjectionConstraints = writing.promptProjectionConstraints();
        hidden->placement = surface.placement();
        hidden->surfaceProof = surface;
        return keptUpdate(surface, {Decision("surface.recheckedSilentInitial")});
    }
    if (WaitingInitial* waiting = state.as<WaitingInitial>()) {
        const EmptyFieldRecord record{waiting->surfaceID,
                                      waiting->revisionId,
                                      waiting->request.prompt,
                                      waiting->requestContext.promptPrefix,
                                      waiting->requestContext.promptUserDraft,
                                      waiting->requestContext.promptContextFrameID,
                                      waiting->requestContext.surroundingContextObservationRevision,
                                      waiting->promptCapacityFallback,
                                      waiting->promptProjectionConstraints,
                                      waiting->generationPolicy};
        if (!waiting->isSilent || !matchesEmptyField(record, writing, surface, defaultPolicy)) {
            return startSilentInitialRequest(writing, surface, waiting->surfaceID);
        }
        waiting->revisionId = surface.revisionId;
        waiting->draft = surface.draft;
        waiting->promptCapacityFallback = writing.promptCapacityFallback();
        waiting->promptProjectionConstraints = writing.promptProjectionConstraints();
        waiting->placement = surface.placement();
        waiting->surfaceProof = surface;
        waiting->displaySuspendedUntilSurfaceProof = !isDisplayReady(surface);
        return keptUpdate(surface, {Decision("surface.recheckedSilentInitial")});
    }
    return startSilentInitialRequest(writing, surface, currentSurfaceID());
}

AutocompleteSessionUpdate Session::startSilentInitialRequest(const WritingAutocompleteContract& writing,
                                                             const SuggestionSurfaceState& surface,
                                                             const std::optional<std::string>& clearSurfaceID) {
    return startInitialRequest(writing, surface,
                               {.cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                .clearSurfaceID = clearSurfaceID ? clearSurfaceID : std::optional(surface.surfaceID),
                                .placement = surface.placement(),
                                .displaySuspendedUntilSurfaceProof = !isDisplayReady(surface),
                                .isSilent = true,
                                .decisions = {Decision("model.silentInitialRequest")}});
}

std::optional<AutocompleteSessionUpdate> Session::updateEmptySurfaceProof(const SuggestionSurfaceState& surface) {
    // A blank draft that is not empty is left to the surface update, which drops the work.
    if (!surface.draft.empty()) return std::nullopt;
    const std::optional<SuggestionPlacement> placement =
        isDisplayReady(surface) ? surface.placement() : std::optional<SuggestionPlacement>();
    if (HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        if (!AutocompleteIdentifiers::same(hidden->surfaceID, surface.surfaceID) || surface.revisionId < hidden->revisionId) {
            return std::nullopt;
        }
        hidden->revisionId = surface.revisionId;
        hidden->draft = surface.draft;
        hidden->surfaceProof = surface;
        if (placement) hidden->placement = placement;
        return keptUpdate(surface, {Decision("surface.recheckedSilentInitial")});
    }
    if (WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (!waiting->isSilent || !AutocompleteIdentifiers::same(waiting->surfaceID, surface.surfaceID) ||
            surface.revisionId < waiting->revisionId) {
            return std::nullopt;
        }
        waiting->revisionId = surface.revisionId;
        waiting->draft = surface.draft;
        waiting->surfaceProof = surface;
        if (placement) waiting->placement = placement;
        waiting->displaySuspendedUntilSurfaceProof = !placement;
        return keptUpdate(surface, {Decision("surface.recheckedSilentInitial")});
    }
    return std::nullopt;
}

AutocompleteSessionUpdate Session::updateNonDisplayReadyDraft(const WritingAutocompleteContract& writing,
                                                              const SuggestionSurfaceState& surface) {
    // Every waiting record started here waits, hidden, for a display-ready proof.
    const auto start = [&](AutocompleteCancellationCachePolicy cachePolicy, std::string clearSurfaceID,
                           std::vector<Decision> decisions = {}) {
        return startNewInitialRequest(writing, surface, cachePolicy, std::move(clearSurfaceID), surface.placement(), true,
                                      std::move(decisions));
    };
    using enum AutocompleteCancellationCachePolicy;

    if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        return updateActiveNonDisplayReadyDraft(writing, surface, *active);
    }
    if (HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        if (!AutocompleteIdentifiers::same(hidden->surfaceID, surface.surfaceID)) return start(invalidateCache, hidden->surfaceID);
        if (surface.revisionId < hidden->revisionId) return AutocompleteSessionUpdate::unchanged();
        if (!promptContextMatches(writing, *hidden) ||
            !hiddenInitialCanPromoteLater(*hidden, writing.promptUserDraft(), writing.promptContextFrameID(), surface,
                                          hidden->generationPolicy)) {
            return start(preserveCache, hidden->surfaceID);
        }
        hidden->revisionId = surface.revisionId;
        hidden->draft = surface.draft;
        hidden->prompt = writing.prompt();
        hidden->promptUserDraft = writing.promptUserDraft();
        hidden->promptCapacityFallback = writing.promptCapacityFallback();
        hidden->promptProjectionConstraints = writing.promptProjectionConstraints();
        hidden->placement = surface.placement();
        hidden->surfaceProof = surface;
        return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                                .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                                .cancellationCachePolicy = invalidateCache,
                                                .surfaceProof = surface,
                                                .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                                .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                                .decisions = {Decision("surface.recheckedHiddenInitial")}});
    }
    if (WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (!AutocompleteIdentifiers::same(waiting->surfaceID, surface.surfaceID)) return start(invalidateCache, waiting->surfaceID);
        if (surface.revisionId < waiting->revisionId) return AutocompleteSessionUpdate::unchanged();
        if (!promptContextMatches(writing, *waiting)) return start(preserveCache, waiting->surfaceID);
        const std::string typedAhead =
            AutocompleteUTF8Text::droppingPrefix(waiting->requestContext.promptUserDraft, writing.promptUserDraft()).value_or("");
        if (shouldImmediatelyReanchorSilentInitialRequest(*waiting, typedAhead)) {
            return start(preserveCache, waiting->surfaceID, {Decision("model.initialRequestReanchored")});
        }
        std::vector<Decision> decisions;
        if (writing.promptUserDraft() != waiting->requestContext.promptUserDraft) decisions.emplace_back("model.initialRequestPreserved");
        decisions.emplace_back("surface.recheckedWaitingInitial");
        // A silent request stays silent.
        waiting->revisionId = surface.revisionId;
        waiting->draft = surface.draft;
        waiting->prompt = writing.prompt();
        waiting->promptUserDraft = writing.promptUserDraft();
        waiting->promptCapacityFallback = writing.promptCapacityFallback();
        waiting->promptProjectionConstraints = writing.promptProjectionConstraints();
        waiting->placement = surface.placement();
        waiting->surfaceProof = surface;
        waiting->displaySuspendedUntilSurfaceProof = true;
        return keptUpdate(surface, std::move(decisions));
    }
    return start(invalidateCache, surface.surfaceID);
}

AutocompleteSessionUpdate Session::updateActiveNonDisplayReadyDraft(const WritingAutocompleteContract& writing,
                                                                    const SuggestionSurfaceState& surface,
                                                                    ActiveSuggestion active) {
    const bool hadPendingAcceptedText = !active.pendingAcceptedText.empty();
    using Result = ActiveSurfaceProofReconciliationResult;
    const Result result = reconcileActiveSurfaceProofState(writing, surface, active, ActiveSurfaceDisplayReadiness::notReady());
    const auto start = [&](AutocompleteCancellationCachePolicy cachePolicy, std::string clearSurfaceID,
                           std::vector<Decision> decisions = {}) {
        return startNewInitialRequest(writing, surface, cachePolicy, std::move(clearSurfaceID), surface.placement(), true,
                                      std::move(decisions));
    };
    if (const auto* different = result.as<Result::DifferentSurface>()) {
        return start(AutocompleteCancellationCachePolicy::invalidateCache, different->clearSurfaceID, {});
    }
    if (result.is<Result::StaleRevision>()) return AutocompleteSessionUpdate::unchanged();
    if (result.is<Result::ProofFailed>() || result.is<Result::WritingMismatch>()) {
        return start(AutocompleteCancellationCachePolicy::preserveCache, surface.surfaceID, {Decision("surface.activeDropped")});
    }
    if (result.is<Result::WaitingForFullProof>()) {
        SuggestionSurfaceState proof = active.surfaceProof;
        state = State::active(std::move(active));
        return keptUpdate(proof, {Decision("surface.waitingForAcceptedDraftProof")});
    }
    // Proven: the reconciliation suspended the display, so the resolution clears it (or keeps it
    // frozen while an acceptance is in flight); the suggestion and its requests stay.
    const ActiveSurfaceProofReconciliation& reconciliation = result.as<Result::Proven>()->reconciliation;
    std::vector<Decision> decisions = reconciliation.writingMatchDecisions;
    decisions.emplace_back("surface.recheckedActive");
    const bool preserveGap = hadPendingAcceptedText || active.preserveTabCaptureUntilTopUpDisplay;
    return finish(std::move(active), {.modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                      .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                      .preserveTabCaptureDuringTopUpGap = preserveGap,
                                      .decisions = std::move(decisions)});
}

}  // namespace corvaline
