// A held initial answer: whether it can still be shown, its promotion to the active suggestion once
// the field can show it, and its replacement by a fresh initial request when it no longer fits; and
// the two tests about silent initial requests.

#include <variant>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteTextUnit.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;

bool holdsVisibleCharacter(std::string_view text) {
    for (std::string_view character : text::graphemes(text)) {
        if (!AutocompleteTextUnit::isWhitespace(character)) return true;
    }
    return false;
}

// A held answer judged again against the text typed since its anchor.
struct HiddenInitialJudgement {
    // The candidate does not fit this prompt: a restart is due.
    struct NotPromotable {};
    // Nothing typed since the anchor, and the chunk cannot be shown on this draft yet.
    struct Keep {};
    struct Accepted {
        std::string typedAhead;
        // Scoped to the judged text.
        std::optional<AutocompleteScopedTokenEvidence> evidence;
        AutocompleteCandidateQualityEvaluation evaluation;
    };
    std::variant<NotPromotable, Keep, Accepted> value;
};

HiddenInitialJudgement judgeHiddenInitial(const Session::HiddenInitialCandidate& hidden, std::string_view promptUserDraft,
                                          const std::optional<std::string>& promptContextFrameID,
                                          const SuggestionSurfaceState& surface,
                                          const AutocompleteGenerationPolicy& generationPolicy) {
    const std::optional<std::string> typedAhead =
        AutocompleteUTF8Text::droppingPrefix(hidden.chunkPromptUserDraft, promptUserDraft);
    if (!typedAhead || !AutocompleteIdentifiers::sameOptional(promptContextFrameID, hidden.promptContextFrameID) ||
        generationPolicy.maxChunkTokens != hidden.generationPolicy.maxChunkTokens) {
        return {HiddenInitialJudgement::NotPromotable{}};
    }

    const AutocompleteCandidateQualityContext context{.prompt = hidden.requestPrompt,
                                                      .currentDraft = hidden.requestPromptUserDraft,
                                                      .promptUserDraft = hidden.requestPromptUserDraft,
                                                      .continuationPrefix = *typedAhead};
    // A held chunk is a finished answer.
    constexpr AutocompleteCandidateExtent extent = AutocompleteCandidateExtent::complete;

    if (!typedAhead->empty()) {
        // Both sides in canonical form, so a typed run of spaces matches the chunk's single space.
        const std::string canonicalTyped =
            AutocompleteBoundaryWhitespace::canonicalContinuation(*typedAhead, hidden.requestPrompt);
        const std::string canonicalChunk =
            AutocompleteBoundaryWhitespace::canonicalContinuation(hidden.chunk, hidden.requestPrompt);
        std::optional<std::string> remainder = AutocompleteUTF8Text::droppingPrefix(canonicalTyped, canonicalChunk);
        if (!remainder) return {HiddenInitialJudgement::NotPromotable{}};
        std::optional<AutocompleteScopedTokenEvidence> evidence =
            AutocompleteTokenEvidenceProjection::keepingSuffix(*remainder, hidden.chunk, hidden.chunkFacts);
        AutocompleteCandidateQualityEvaluation evaluation =
            AutocompleteCandidateQualityPolicy::evaluateModelContinuation(*remainder, evidence, context, extent);
        if (!evaluation.isAccepted()) return {HiddenInitialJudgement::NotPromotable{}};
        return {HiddenInitialJudgement::Accepted{*typedAhead, std::move(evidence), std::move(evaluation)}};
    }

    if (text::trimmingWhiteSpaceAndNewlines(surface.draft).empty()) return {HiddenInitialJudgement::Keep{}};
    AutocompleteCandidateQualityEvaluation evaluation =
        AutocompleteCandidateQualityPolicy::evaluateModelContinuation(hidden.chunk, hidden.chunkFacts, context, extent);
    if (!evaluation.isAccepted()) return {HiddenInitialJudgement::Keep{}};
    return {HiddenInitialJudgement::Accepted{"", hidden.chunkFacts, std::move(evaluation)}};
}

}  // namespace

AutocompleteSessionUpdate Session::promoteOrRestartHiddenInitial(const HiddenInitialCandidate& hidden,
                                                                 const WritingAutocompleteContract& writing,
                                                                 const SuggestionSurfaceState& surface,
                                                                 const SuggestionPlacement& placement) {
    const auto restart = [&](AutocompleteCancellationCachePolicy cachePolicy, std::string clearSurfaceID) {
        return startNewInitialRequest(writing, surface, cachePolicy, std::move(clearSurfaceID), placement, false);
    };
    if (!AutocompleteIdentifiers::same(hidden.surfaceID, surface.surfaceID)) {
        return restart(AutocompleteCancellationCachePolicy::invalidateCache, hidden.surfaceID);
    }
    if (surface.revisionId < hidden.revisionId) return AutocompleteSessionUpdate::unchanged();
    if (promptContextMatches(writing, hidden)) {
        // The candidate may be copied out of the state it is promoted from.
        const HiddenInitialCandidate candidate = hidden;
        if (std::optional<AutocompleteSessionUpdate> promoted =
                promoteHiddenInitialIfReady(candidate, writing.prompt(), writing.promptUserDraft(),
                                            writing.promptContextFrameID(), candidate.generationPolicy, surface, placement)) {
            return std::move(*promoted);
        }
    }
    return restart(AutocompleteCancellationCachePolicy::preserveCache, surface.surfaceID);
}

bool Session::hiddenInitialCanPromoteLater(const HiddenInitialCandidate& hidden, std::string_view promptUserDraft,
                                           const std::optional<std::string>& promptContextFrameID,
                                           const SuggestionSurfaceState& surface,
                                           const AutocompleteGenerationPolicy& generationPolicy) const {
    return std::holds_alternative<HiddenInitialJudgement::Accepted>(
        judgeHiddenInitial(hidden, promptUserDraft, promptContextFrameID, surface, generationPolicy).value);
}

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
        std::vector<Decision> decisions{Decision("display.inlineUnavailable")};
        decisions.insert(decisions.end(), normalization.decisions.begin(), normalization.decisions.end());
        return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                                .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                                .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                                .surfaceProof = surface,
                                                .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                                .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                                .decisions = std::move(decisions)});
    }

    ActiveSuggestion active;
    active.opportunityID = makeOpportunityID();
    active.surfaceID = surface.surfaceID;
    active.revisionId = surface.revisionId;
    // The prompt re-anchored on the surface, over the request's own prefix.
    active.basePrompt =
        ActiveBasePrompt::withSeparateText(std::string(prompt), hidden.requestPromptPrefix, std::string(promptUserDraft));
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
    active.chunk0.text = normalization.chunk->text;
    active.chunk0.facts = normalization.chunk->facts;
    active.chunk0.factsSource = normalization.chunk->factsSource;
    active.chunk0.modelState = Chunk0ModelState::completed();
    active.chunk1.modelState = Chunk1ModelState::absent();
    active.modelContinuationOriginPrompt = hidden.requestPrompt;
    active.logicalCandidateConsumedPrefix =
        AutocompleteBoundaryWhitespace::canonicalContinuation(accepted.typedAhead, hidden.requestPrompt);

    const AutocompleteSuggestionFitOutcome fitted = fittedSuggestion(active);
    TopUpPolicyResult topUp = ensureTopUpIfPolicyRequests(active, fitted);

    std::vector<Decision> decisions{Decision("model.hiddenInitialPromoted")};
    decisions.insert(decisions.end(), normalization.decisions.begin(), normalization.decisions.end());
    if (topUp.request) decisions.emplace_back("model.topUpRequested");
    return finish(std::move(active), {.modelRequest = std::move(topUp.request),
                                      .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                      .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                      .fittedOutcome = fitted,
                                      .preserveTabCaptureDuringTopUpGap = false,
                                      .decisions = std::move(decisions)});
}

AutocompleteSessionUpdate Session::restartDivergedHiddenInitial(const HiddenInitialCandidate& hidden,
                                                                std::string_view prompt, std::string_view promptUserDraft,
                                                                const SuggestionSurfaceState& surface,
                                                                const std::optional<SuggestionPlacement>& placement) {
    std::string clearSurfaceID = hidden.surfaceID;
    return startReanchoredInitialRequest(
        anchoredWaitingInitial(waitingInitialContext(hidden), surface, prompt, promptUserDraft, placement),
        std::move(clearSurfaceID), {Decision("candidate.dropped"), Decision("model.initialRequestReanchored")});
}

Session::WaitingInitial sessionrules::waitingInitialContext(const HiddenInitialCandidate& hidden) {
    return WaitingInitial{.surfaceID = hidden.surfaceID,
                          .revisionId = hidden.revisionId,
                          .draft = hidden.draft,
                          .prompt = hidden.prompt,
                          .promptUserDraft = hidden.promptUserDraft,
                          .promptCapacityFallback = hidden.promptCapacityFallback,
                          .promptProjectionConstraints = hidden.promptProjectionConstraints,
                          .generationPolicy = hidden.generationPolicy,
                          .placement = hidden.placement,
                          .surfaceProof = hidden.surfaceProof,
                          .requestContext = {.promptPrefix = hidden.requestPromptPrefix,
                                             .promptUserDraft = hidden.chunkPromptUserDraft,
                                             .promptContextFrameID = hidden.promptContextFrameID,
                                             .surroundingContextObservationRevision =
                                                 hidden.surroundingContextObservationRevision}};
}

Session::WaitingInitial sessionrules::anchoredWaitingInitial(WaitingInitial context, const SuggestionSurfaceState& surface,
                                                        std::string_view prompt, std::string_view promptUserDraft,
                                                        const std::optional<SuggestionPlacement>& placement) {
    context.surfaceID = surface.surfaceID;
    context.revisionId = surface.revisionId;
    context.draft = surface.draft;
    context.prompt = std::string(prompt);
    context.promptUserDraft = std::string(promptUserDraft);
    context.placement = placement;
    context.surfaceProof = surface;
    context.displaySuspendedUntilSurfaceProof = !placement || !surface.canInject;
    context.isSilent = false;
    return context;
}

AutocompleteSessionUpdate Session::startReanchoredInitialRequest(const WaitingInitial& anchored, std::string clearSurfaceID,
                                                                 std::vector<AutocompleteSessionDecision> decisions) {
    AutocompleteSessionUpdate update = reanchorWaitingInitial(anchored, AutocompleteModelSchedulingPolicy::replaceActiveRequest,
                                                              AutocompleteCancellationCachePolicy::preserveCache,
                                                              std::move(decisions));
    // Nothing of the replaced state may stay on screen, and the new request has shown nothing yet.
    update.display = AutocompleteDisplayUpdate::clear();
    update.surfaceProof = anchored.surfaceProof;
    update.clearSurfaceID = std::move(clearSurfaceID);
    update.tabCapture = AutocompleteTabCaptureUpdate::unavailable();
    return update;
}

bool sessionrules::silentInitialIsAllowed(const WritingAutocompleteContract& writing) {
    return holdsVisibleCharacter(writing.prompt());
}

bool sessionrules::shouldImmediatelyReanchorSilentInitialRequest(const WaitingInitial& waiting, std::string_view typedAhead) {
    return waiting.isSilent && text::trimmingWhiteSpaceAndNewlines(waiting.draft).empty() &&
           waiting.requestContext.promptUserDraft.empty() && holdsVisibleCharacter(typedAhead);
}

}  // namespace corvaline
