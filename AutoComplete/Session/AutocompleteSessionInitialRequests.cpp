#include "AutoComplete/Session/AutocompleteSessionInitialRequests.h"

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline::AutocompleteSessionInitialRequests {

std::optional<SuggestionPlacement> readyPlacement(const SuggestionSurfaceState& surface) {
    return surface.placementReadiness.placement();
}

bool isDisplayReady(const SuggestionSurfaceState& surface) {
    return surface.canInject && readyPlacement(surface).has_value();
}

bool isBlank(std::string_view text) { return text::trimmingWhiteSpaceAndNewlines(text).empty(); }

bool sameIdentifier(std::string_view a, std::string_view b) { return text::canonicallyEquivalent(a, b); }

bool sameOptionalIdentifier(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return sameIdentifier(*a, *b);
}

std::vector<AutocompleteSessionDecision> decisions(std::initializer_list<std::string_view> names) {
    std::vector<AutocompleteSessionDecision> result;
    for (std::string_view name : names) result.emplace_back(std::string(name));
    return result;
}

PendingPromptContext pendingPromptContext(const WaitingInitial& waiting) {
    return {.surfaceID = waiting.surfaceID,
            .revisionId = waiting.revisionId,
            .requestPrompt = waiting.request.prompt,
            .requestPromptPrefix = waiting.requestPromptPrefix,
            .anchorUserDraft = waiting.requestPromptUserDraft,
            .promptContextFrameID = waiting.requestPromptContextFrameID,
            .surroundingContextObservationRevision = waiting.requestSurroundingContextObservationRevision,
            .promptCapacityFallback = waiting.promptCapacityFallback,
            .promptProjectionConstraints = waiting.promptProjectionConstraints,
            .generationPolicy = waiting.generationPolicy};
}

PendingPromptContext pendingPromptContext(const HiddenInitialCandidate& hidden) {
    return {.surfaceID = hidden.surfaceID,
            .revisionId = hidden.revisionId,
            .requestPrompt = hidden.requestPrompt,
            .requestPromptPrefix = hidden.requestPromptPrefix,
            .anchorUserDraft = hidden.chunkPromptUserDraft,
            .promptContextFrameID = hidden.promptContextFrameID,
            .surroundingContextObservationRevision = hidden.surroundingContextObservationRevision,
            .promptCapacityFallback = hidden.promptCapacityFallback,
            .promptProjectionConstraints = hidden.promptProjectionConstraints,
            .generationPolicy = hidden.generationPolicy};
}

namespace {

// Frame, observation and capacity fallback: the checks both contract matches share.
bool sameFrameObservationAndFallback(const PendingPromptContext& pending, const WritingAutocompleteContract& writing) {
    return sameOptionalIdentifier(writing.promptContextFrameID(), pending.promptContextFrameID) &&
           writing.surroundingContextObservationRevision() == pending.surroundingContextObservationRevision &&
           writing.promptCapacityFallback() == pending.promptCapacityFallback;
}

}  // namespace

bool promptContextMatches(const PendingPromptContext& pending, const WritingAutocompleteContract& writing,
                          const AutocompleteGenerationPolicy& defaultGenerationPolicy) {
    return writing.promptPrefixMatchesExactly(pending.requestPromptPrefix) &&
           AutocompleteUTF8Text::hasPrefix(pending.anchorUserDraft, writing.promptUserDraft()) &&
           sameFrameObservationAndFallback(pending, writing) &&
           pending.generationPolicy.maxChunkTokens == defaultGenerationPolicy.maxChunkTokens;
}

bool matchesEmptyFieldContract(const PendingPromptContext& pending, const WritingAutocompleteContract& writing,
                               const SuggestionSurfaceState& surface,
                               const AutocompleteGenerationPolicy& defaultGenerationPolicy) {
    return sameIdentifier(pending.surfaceID, surface.surfaceID) && writing.prompt() == pending.requestPrompt &&
           writing.promptPrefixMatchesExactly(pending.requestPromptPrefix) &&
           writing.promptUserDraft() == pending.anchorUserDraft &&
           sameFrameObservationAndFallback(pending, writing) &&
           writing.promptProjectionConstraints() == pending.promptProjectionConstraints &&
           pending.generationPolicy.maxChunkTokens == defaultGenerationPolicy.maxChunkTokens &&
           surface.revisionId >= pending.revisionId;
}

InitialRequestAnchor anchorFromContract(const WritingAutocompleteContract& writing,
                                        const AutocompleteGenerationPolicy& generationPolicy,
                                        std::optional<SuggestionPlacement> placement, bool displaySuspendedUntilSurfaceProof,
                                        bool isSilent) {
    return {.prompt = writing.prompt(),
            .promptUserDraft = writing.promptUserDraft(),
            .requestPromptPrefix = writing.promptPrefix(),
            .promptContextFrameID = writing.promptContextFrameID(),
            .surroundingContextObservationRevision = writing.surroundingContextObservationRevision(),
            .promptCapacityFallback = writing.promptCapacityFallback(),
            .promptProjectionConstraints = writing.promptProjectionConstraints(),
            .generationPolicy = generationPolicy,
            .placement = std::move(placement),
            .displaySuspendedUntilSurfaceProof = displaySuspendedUntilSurfaceProof,
            .isSilent = isSilent};
}

InitialRequestAnchor anchorFromPendingContext(const PendingPromptContext& pending, std::string prompt,
                                              std::string promptUserDraft, std::optional<SuggestionPlacement> placement,
                                              bool displaySuspendedUntilSurfaceProof) {
    return {.prompt = std::move(prompt),
            .promptUserDraft = std::move(promptUserDraft),
            .requestPromptPrefix = pending.requestPromptPrefix,
            .promptContextFrameID = pending.promptContextFrameID,
            .surroundingContextObservationRevision = pending.surroundingContextObservationRevision,
            .promptCapacityFallback = pending.promptCapacityFallback,
            .promptProjectionConstraints = pending.promptProjectionConstraints,
            .generationPolicy = pending.generationPolicy,
            .placement = std::move(placement),
            .displaySuspendedUntilSurfaceProof = displaySuspendedUntilSurfaceProof,
            .isSilent = false};
}

AutocompleteModelRequest startInitialRequest(AutocompleteSession& session, const SuggestionSurfaceState& surface,
                                             InitialRequestAnchor anchor) {
    AutocompleteModelRequest request{
        .id = session.takeRequestID(),
        .surfaceID = surface.surfaceID,
        .revisionId = surface.revisionId,
        .surroundingContextObservationRevision = anchor.surroundingContextObservationRevision,
        .prompt = anchor.prompt,
        .requiredPromptSuffix = anchor.promptUserDraft,
        .capacityFallbackPrompt =
            AutocompleteSession::capacityFallbackPrompt(anchor.promptCapacityFallback, anchor.promptUserDraft, ""),
        .generationPolicy = anchor.generationPolicy,
    };
    session.state = AutocompleteSession::State::waitingInitial(WaitingInitial{
        .surfaceID = surface.surfaceID,
        .revisionId = surface.revisionId,
        .draft = surface.draft,
        .prompt = anchor.prompt,
        .promptUserDraft = anchor.promptUserDraft,
        .requestPromptContextFrameID = anchor.promptContextFrameID,
        .requestSurroundingContextObservationRevision = anchor.surroundingContextObservationRevision,
        .promptCapacityFallback = anchor.promptCapacityFallback,
        .promptProjectionConstraints = anchor.promptProjectionConstraints,
        .generationPolicy = anchor.generationPolicy,
        .placement = std::move(anchor.placement),
        .surfaceProof = surface,
        .displaySuspendedUntilSurfaceProof = anchor.displaySuspendedUntilSurfaceProof,
        .isSilent = anchor.isSilent,
        .request = request,
        .requestPromptPrefix = std::move(anchor.requestPromptPrefix),
        .requestPromptUserDraft = std::move(anchor.promptUserDraft),
        .requestSurfaceDraft = surface.draft,
        .inFlightProvenPrefix = std::nullopt,
    });
    return request;
}

AutocompleteSessionUpdate initialRequestUpdate(AutocompleteModelRequest request,
                                               AutocompleteCancellationCachePolicy cachePolicy,
                                               const SuggestionSurfaceState& surface,
                                               std::optional<std::string> clearSurfaceID,
                                               std::vector<AutocompleteSessionDecision> decisions) {
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::clear(),
        .modelRequest = std::move(request),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::replaceActiveRequest,
        .cancellationCachePolicy = cachePolicy,
        .surfaceProof = surface,
        .clearSurfaceID = std::move(clearSurfaceID),
        .requiredReadScope = AutocompleteReadScope::surfaceOnly,
        .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
        .decisions = std::move(decisions),
    });
}

HiddenInitialJudgement judgeHiddenInitial(const HiddenInitialCandidate& hidden, std::string_view promptUserDraft,
                                          const std::optional<std::string>& promptContextFrameID,
                                          const SuggestionSurfaceState& surface,
                                          const AutocompleteGenerationPolicy& generationPolicy) {
    const std::optional<std::string> typedAhead =
        AutocompleteUTF8Text::droppingPrefix(hidden.chunkPromptUserDraft, promptUserDraft);
    if (!typedAhead) return {HiddenInitialJudgement::NotPromotable{}};
    if (!sameOptionalIdentifier(promptContextFrameID, hidden.promptContextFrameID)) {
        return {HiddenInitialJudgement::NotPromotable{}};
    }
    if (generationPolicy.maxChunkTokens != hidden.generationPolicy.maxChunkTokens) {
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

    if (isBlank(surface.draft)) return {HiddenInitialJudgement::Keep{}};
    AutocompleteCandidateQualityEvaluation evaluation =
        AutocompleteCandidateQualityPolicy::evaluateModelContinuation(hidden.chunk, hidden.chunkFacts, context, extent);
    if (!evaluation.isAccepted()) return {HiddenInitialJudgement::Keep{}};
    return {HiddenInitialJudgement::Accepted{"", hidden.chunkFacts, std::move(evaluation)}};
}

}  // namespace corvaline::AutocompleteSessionInitialRequests
