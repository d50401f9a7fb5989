// Promoting a held initial answer to the active suggestion once the field can show it, or
// restarting the initial request from a writing contract that no longer supports it.

#include <variant>

#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteSessionInitialRequests.h"

namespace corvaline {

namespace {

using Session = AutocompleteSession;
using namespace AutocompleteSessionInitialRequests;

}  // namespace

std::optional<AutocompleteSessionUpdate> Session::promoteHiddenInitialIfReady(
    const HiddenInitialCandidate& hidden, std::string_view prompt, std::string_view promptUserDraft,
    const std::optional<std::string>& promptContextFrameID, const AutocompleteGenerationPolicy& generationPolicy,
    const SuggestionSurfaceState& surface, const SuggestionPlacement& placement) {
    HiddenInitialJudgement judgement = judgeHiddenInitial(hidden, promptUserDraft, promptContextFrameID, surface, generationPolicy);
    if (std::holds_alternative<HiddenInitialJudgement::NotPromotable>(judgement.value)) return std::nullopt;
    if (std::holds_alternative<HiddenInitialJudgement::Keep>(judgement.value)) {
        HiddenInitialCandidate kept = hidden;
        kept.revisionId = surface.revisionId;
        kept.draft = surface.draft;
        kept.surfaceProof = surface;
        kept.prompt = std::string(prompt);
        kept.promptUserDraft = std::string(promptUserDraft);
        kept.generationPolicy = generationPolicy;
        kept.placement = placement;
        state = State::hiddenInitial(std::move(kept));
        return AutocompleteSessionUpdate::unchanged();
    }
    auto& accepted = std::get<HiddenInitialJudgement::Accepted>(judgement.value);

    // The evidence no longer lines up with text the policy changed.
    std::optional<AutocompleteScopedTokenEvidence> facts = std::move(accepted.evidence);
    if (facts && accepted.evaluation.inlineText != accepted.evaluation.originalText) {
        facts->visibleTokenFacts.clear();
        facts->availability = AutocompleteScopedTokenEvidenceAvailability::unavailableAfterCandidateTransformation;
    }
    const ModelChunkFactsSource factsSource = !facts                       ? ModelChunkFactsSource::unavailable
                                              : !accepted.typedAhead.empty() ? ModelChunkFactsSource::inheritedFromHiddenChunk
                                                                             : hidden.chunkFactsSource;
    const NormalizedModelChunk chunk{.text = accepted.evaluation.inlineText,
                                     .facts = std::move(facts),
                                     .factsSource = factsSource,
                                     .quality = accepted.evaluation};

    BoundaryWhitespaceNormalization normalization = normalizeBoundaryWhitespace(chunk, prompt, "chunk0");
    if (!normalization.chunk) {
        state = State::idle();
        std::vector<AutocompleteSessionDecision> decided = decisions({"display.inlineUnavailable"});
        decided.insert(decided.end(), normalization.decisions.begin(), normalization.decisions.end());
        return AutocompleteSessionUpdate::make({
            .display = AutocompleteDisplayUpdate::clear(),
            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
            .surfaceProof = surface,
            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
            .decisions = std::move(decided),
        });
    }

    ActiveSuggestion active;
    active.opportunityID = makeOpportunityID();
    active.surfaceID = surface.surfaceID;
    active.revisionId = surface.revisionId;
    active.basePrompt = std::string(prompt);
    active.basePromptPrefix = hidden.requestPromptPrefix;
    active.basePromptUserDraft = std::string(promptUserDraft);
    active.promptContextFrameID = hidden.promptContextFrameID;
    active.surroundingContextObservationRevision = hidden.surroundingContextObservationRevision;
    active.promptCapacityFallback = hidden.promptCapacityFallback;
    active.promptProjectionConstraints = hidden.promptProjectionConstraints;
    active.generationPolicy = generationPolicy;
    active.lastProvenDraft = surface.draft;
    active.displayID = takeDisplayID();
    active.placement = placement;
    active.surfaceProof = surface;
    active.displaySuspendedUntilSurfaceProof = false;
    active.chunk0 = normalization.chunk->text;
    active.chunk0Facts = normalization.chunk->facts;
    active.chunk0FactsSource = normalization.chunk->factsSource;
    active.chunk0ModelState = Chunk0ModelState::completed();
    active.chunk1ModelState = Chunk1ModelState::absent();
    active.modelContinuationOriginPrompt = hidden.requestPrompt;
    active.logicalCandidateConsumedPrefix =
        AutocompleteBoundaryWhitespace::canonicalContinuation(accepted.typedAhead, hidden.requestPrompt);

    const AutocompleteSuggestionFitOutcome fitted = fittedSuggestion(active);
    TopUpPolicyResult topUp = ensureTopUpIfPolicyRequests(active, fitted);

    std::vector<AutocompleteSessionDecision> decided = decisions({"model.hiddenInitialPromoted"});
    decided.insert(decided.end(), normalization.decisions.begin(), normalization.decisions.end());
    if (topUp.request) decided.emplace_back("model.topUpRequested");
    return finish(std::move(active), FinishArguments{
                                         .modelRequest = std::move(topUp.request),
                                         .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                         .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                         .fittedOutcome = fitted,
                                         .preserveTabCaptureDuringTopUpGap = false,
                                         .decisions = std::move(decided),
                                     });
}

AutocompleteSessionUpdate Session::promoteOrRestartHiddenInitial(const HiddenInitialCandidate& hidden,
                                                                 const WritingAutocompleteContract& writing,
                                                                 const SuggestionSurfaceState& surface,
                                                                 const SuggestionPlacement& placement) {
    AutocompleteCancellationCachePolicy cachePolicy = AutocompleteCancellationCachePolicy::invalidateCache;
    if (sameIdentifier(hidden.surfaceID, surface.surfaceID)) {
        if (surface.revisionId < hidden.revisionId) return AutocompleteSessionUpdate::unchanged();
        if (promptContextMatches(pendingPromptContext(hidden), writing, configuration.defaultGenerationPolicy())) {
            if (std::optional<AutocompleteSessionUpdate> promoted =
                    promoteHiddenInitialIfReady(hidden, writing.prompt(), writing.promptUserDraft(),
                                                writing.promptContextFrameID(), hidden.generationPolicy, surface, placement)) {
                return *promoted;
            }
        }
        cachePolicy = AutocompleteCancellationCachePolicy::preserveCache;
    }
    // The old field's ghost text goes, whichever field the restart is for.
    const std::string clearSurfaceID = cachePolicy == AutocompleteCancellationCachePolicy::preserveCache
                                           ? surface.surfaceID
                                           : hidden.surfaceID;
    AutocompleteModelRequest request = startInitialRequest(
        *this, surface,
        anchorFromContract(writing, configuration.defaultGenerationPolicy(), placement,
                           /*displaySuspendedUntilSurfaceProof=*/false));
    return initialRequestUpdate(std::move(request), cachePolicy, surface, clearSurfaceID,
                                decisions({"model.initialRequest"}));
}

}  // namespace corvaline
