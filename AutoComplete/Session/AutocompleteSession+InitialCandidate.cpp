// The first suggestion of a typing burst: when a streamed prefix of the waiting initial request is
// good enough to show, what is kept of it otherwise, and how a candidate becomes the active
// suggestion. Nothing is shown unless the model's token evidence covers the text exactly, the
// quality policy accepts it and the surface can display and inject.

#include <utility>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using Evaluation = Session::InitialProgressEvaluation;
using Reconciliation = Session::InitialChunkReconciliation;
using Lifecycle = Session::ProgressiveLifecycleHoldReason;

constexpr std::string_view noLongerExtendsRequest = "latestPromptUserDraftNoLongerExtendsRequestPromptUserDraft";

// The seam's white space as the request's prompt would have it.
std::string canonicalForm(std::string_view text, const Session::WaitingInitial& waiting) {
    return AutocompleteBoundaryWhitespace::canonicalContinuation(text, waiting.request.prompt);
}

Evaluation held(std::optional<Session::ProvenInitialPrefix> prefix, Session::ProgressiveHoldReason reason) {
    return {Evaluation::Held{std::move(prefix), std::move(reason)}};
}

Evaluation restart(std::string reason, std::vector<Decision> decisions) {
    return {Evaluation::Restart{std::move(reason), std::move(decisions)}};
}

Reconciliation dropped(std::string_view reason) {
    return {Reconciliation::Dropped{std::string(reason), {Decision("model.initialChunkDropped")}}};
}

}  // namespace

std::string sessionrules::typedAheadText(const WaitingInitial& waiting) {
    return AutocompleteUTF8Text::droppingPrefix(waiting.requestContext.promptUserDraft, waiting.promptUserDraft).value_or("");
}

std::optional<Session::InitialProgressEvaluation> Session::evaluateInitialProgress(const AutocompleteProvenModelPrefix& prefix,
                                                                                   const WaitingInitial& waiting) const {
    const std::string& generated = prefix.generatedPrefix;
    if (generated.empty()) return std::nullopt;

    ProvenInitialPrefix retained{.requestID = prefix.requestID, .rawText = generated};
    if (const std::optional<ProvenInitialPrefix>& previous = waiting.inFlightProvenPrefix) {
        if (previous->requestID != prefix.requestID || !AutocompleteUTF8Text::hasPrefix(previous->rawText, generated) ||
            generated == previous->rawText) {
            return std::nullopt;
        }
        retained.admission = previous->admission;
    }

    // The generation is still running and its facts account exactly for the prefix; otherwise the
    // prefix proves nothing and the retained one stays as it was.
    const InferenceTokenDistributionFacts& facts = prefix.facts;
    if (facts.generationTermination() || facts.generatedTokenCount() != prefix.sampledTokenCount ||
        facts.sampledTokenCount() != facts.generatedTokenCount() ||
        !AutocompleteScopedTokenEvidence::validatesExactCoverage(generated, facts.visibleTokenFacts())) {
        return held(std::nullopt, ProgressiveHoldReason::evidence(ProgressiveEvidenceHoldReason::invalidProvenPrefixInvariant));
    }
    AutocompleteScopedTokenEvidence evidence{.runtimeFacts = facts,
                                             .visibleTokenFacts = facts.visibleTokenFacts(),
                                             .availability = AutocompleteScopedTokenEvidenceAvailability::exactModelContinuation};

    if (!AutocompleteUTF8Text::hasPrefix(waiting.requestContext.promptUserDraft, waiting.promptUserDraft)) {
        return restart(std::string(noLongerExtendsRequest), {Decision("model.initialRequestReanchored")});
    }

    AutocompleteCandidateQualityEvaluation quality = AutocompleteCandidateQualityPolicy::evaluateModelContinuation(
        generated, evidence,
        AutocompleteCandidateQualityContext{.prompt = waiting.request.prompt,
                                            .currentDraft = waiting.requestContext.surfaceDraft,
                                            .promptUserDraft = waiting.requestContext.promptUserDraft,
                                            .continuationPrefix = ""},
        AutocompleteCandidateExtent::progressive);
    const auto* accepted = quality.outcome.as<AutocompleteCandidateQualityEvaluation::Outcome::Accepted>();
    if (!accepted) return held(retained, ProgressiveHoldReason::candidateQuality(*quality.rejectionReason()));
    std::string inlineText = accepted->text;
    if (inlineText != quality.originalText) {
        evidence = {.runtimeFacts = facts,
                    .visibleTokenFacts = {},
                    .availability = AutocompleteScopedTokenEvidenceAvailability::unavailableAfterCandidateTransformation};
    }
    const NormalizedModelChunk candidate{.text = std::move(inlineText),
                                         .facts = std::move(evidence),
                                         .factsSource = ModelChunkFactsSource::modelProvenPrefix,
                                         .quality = std::move(quality)};

    if (waiting.isSilent) return held(retained, ProgressiveHoldReason::lifecycle(Lifecycle::silentInitial));

    InitialChunkReconciliation reconciliation = reconcileInitialChunk(candidate, waiting);
    if (auto* drop = std::get_if<InitialChunkReconciliation::Dropped>(&reconciliation.value)) {
        const std::string typedAhead = typedAheadText(waiting);
        if (!typedAhead.empty()) {
            // The model may still catch up with the typing.
            const std::string canonicalGenerated = canonicalForm(generated, waiting);
            const std::string canonicalTyped = canonicalForm(typedAhead, waiting);
            if (AutocompleteUTF8Text::hasPrefix(canonicalTyped, canonicalGenerated) ||
                AutocompleteUTF8Text::hasPrefix(canonicalGenerated, canonicalTyped)) {
                return held(retained, ProgressiveHoldReason::lifecycle(Lifecycle::typedAheadAwaitingMoreBytes));
            }
        }
        return restart(std::move(drop->reason), std::move(drop->decisions));
    }
    auto& reconciled = std::get<InitialChunkReconciliation::Reconciled>(reconciliation.value);

    BoundaryWhitespaceNormalization normalization =
        normalizeBoundaryWhitespace(reconciled.chunk, waiting.prompt, "initialProgress");
    if (!normalization.chunk) {
        return held(retained, ProgressiveHoldReason::lifecycle(Lifecycle::boundaryProjectionProducedNoText));
    }
    if (!normalization.chunk->facts || !normalization.chunk->facts->isExact()) {
        return held(retained, ProgressiveHoldReason::evidence(ProgressiveEvidenceHoldReason::exactScopeLostDuringBoundaryProjection));
    }

    retained.admission = ProvenInitialPrefixAdmission{
        .prompt = waiting.prompt,
        .promptUserDraft = waiting.promptUserDraft,
        .promptContextFrameID = waiting.requestContext.promptContextFrameID,
        .surroundingContextObservationRevision = waiting.requestContext.surroundingContextObservationRevision,
        .draft = waiting.draft,
        .chunk = *normalization.chunk,
    };
    std::vector<Decision> decisions = std::move(reconciled.decisions);
    decisions.insert(decisions.end(), normalization.decisions.begin(), normalization.decisions.end());
    return Evaluation{Evaluation::Candidate{std::move(*normalization.chunk), std::move(retained), std::move(decisions)}};
}

Session::InitialChunkReconciliation Session::reconcileInitialChunk(const NormalizedModelChunk& chunk,
                                                                   const WaitingInitial& waiting) const {
    std::optional<std::string> typedAhead =
        AutocompleteUTF8Text::droppingPrefix(waiting.requestContext.promptUserDraft, waiting.promptUserDraft);
    if (!typedAhead) return dropped(noLongerExtendsRequest);
    if (typedAhead->empty()) return {Reconciliation::Reconciled{chunk, {Decision("model.initialChunkAccepted")}}};

    const std::string canonicalChunk = canonicalForm(chunk.text, waiting);
    const std::string canonicalTyped = canonicalForm(*typedAhead, waiting);
    std::optional<std::string> remainder = AutocompleteUTF8Text::droppingPrefix(canonicalTyped, canonicalChunk);
    if (!remainder) {
        return dropped(AutocompleteUTF8Text::hasPrefix(canonicalChunk, canonicalTyped) ? "typedAheadAlreadyPassedReturnedChunk"
                                                                                      : "typedAheadDivergedFromReturnedChunk");
    }
    if (!normalizedChunk(*remainder)) return dropped("typedAheadConsumedReturnedChunk");

    std::optional<AutocompleteScopedTokenEvidence> facts =
        AutocompleteTokenEvidenceProjection::keepingSuffix(*remainder, chunk.text, chunk.facts);
    const ModelChunkFactsSource source = facts ? ModelChunkFactsSource::inheritedFromTypedAheadChunk : ModelChunkFactsSource::unavailable;
    return {Reconciliation::Reconciled{
        NormalizedModelChunk{.text = std::move(*remainder), .facts = std::move(facts), .factsSource = source, .quality = chunk.quality},
        {Decision("model.initialChunkReconciled")}}};
}

Session::InitialCandidatePromotion Session::promoteInitialCandidate(const WaitingInitial& waiting,
                                                                    const NormalizedModelChunk& chunk,
                                                                    Chunk0ModelState modelState) {
    // What was typed ahead of the request, in prompt terms.
    std::optional<std::string> typedAhead = AutocompleteUTF8Text::droppingPrefix(waiting.request.prompt, waiting.prompt);
    if (!typedAhead) typedAhead = AutocompleteUTF8Text::droppingPrefix(waiting.requestContext.promptUserDraft, waiting.promptUserDraft);

    ActiveSuggestion active{
        .opportunityID = makeOpportunityID(),
        .surfaceID = waiting.surfaceID,
        .revisionId = waiting.revisionId,
        // The newest prompt, over the request's own prefix.
        .basePrompt = ActiveBasePrompt::withSeparateText(waiting.prompt, waiting.requestContext.promptPrefix,
                                                         waiting.promptUserDraft),
        .promptContextFrameID = waiting.requestContext.promptContextFrameID,
        .surroundingContextObservationRevision = waiting.requestContext.surroundingContextObservationRevision,
        .promptCapacityFallback = waiting.promptCapacityFallback,
        .promptProjectionConstraints = waiting.promptProjectionConstraints,
        .generationPolicy = waiting.generationPolicy,
        .lastProvenDraft = waiting.draft,
        .displayID = takeDisplayID(),
        .placement = waiting.placement.value_or(SuggestionPlacement{}),
        .surfaceProof = waiting.surfaceProof,
        .displaySuspendedUntilSurfaceProof = waiting.displaySuspendedUntilSurfaceProof,
        .chunk0 = {.text = chunk.text,
                   .facts = chunk.facts,
                   .factsSource = chunk.factsSource,
                   .modelState = std::move(modelState)},
        .modelContinuationOriginPrompt = waiting.request.prompt,
        .logicalCandidateConsumedPrefix = canonicalForm(typedAhead.value_or(""), waiting),
    };
    AutocompleteSuggestionFitOutcome fittedOutcome = fittedSuggestion(active);
    return {std::move(active), std::move(fittedOutcome)};
}

std::optional<AutocompleteSessionUpdate> Session::promoteRetainedInitialPrefixIfReady(
    const WaitingInitial& waiting, std::vector<AutocompleteSessionDecision> decisions) {
    if (waiting.isSilent || !waiting.placement || !waiting.surfaceProof.canInject) return std::nullopt;
    const std::optional<ProvenInitialPrefix>& retained = waiting.inFlightProvenPrefix;
    if (!retained || retained->requestID != waiting.request.id || !retained->admission) return std::nullopt;
    // An admission made before the user typed on describes another prompt: it is stale.
    const ProvenInitialPrefixAdmission& admission = *retained->admission;
    if (admission.prompt != waiting.prompt || admission.promptUserDraft != waiting.promptUserDraft ||
        admission.draft != waiting.draft || admission.promptContextFrameID != waiting.requestContext.promptContextFrameID ||
        admission.surroundingContextObservationRevision != waiting.requestContext.surroundingContextObservationRevision) {
        return std::nullopt;
    }

    InitialCandidatePromotion promotion = promoteInitialCandidate(
        waiting, admission.chunk,
        Chunk0ModelState::inFlightInitial(InFlightInitialChunk{
            .request = waiting.request,
            .requestContext = waiting.requestContext,
            .provenPrefix = *retained,
        }));
    if (!promotion.fittedOutcome.fittedSuggestion()) return std::nullopt;
    decisions.emplace_back("model.initialPrefixAdmitted");
    return finish(std::move(promotion.active), {.modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                                .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                                .fittedOutcome = std::move(promotion.fittedOutcome),
                                                .decisions = std::move(decisions)});
}

Session::WaitingInitial sessionrules::waitingInitialSnapshot(const ActiveSuggestion& active,
                                                        const InFlightInitialChunk& inFlightInitial) {
    return {.surfaceID = active.surfaceID,
            .revisionId = active.revisionId,
            .draft = active.expectedDraft(),
            .prompt = active.basePrompt.text(),
            .promptUserDraft = active.basePrompt.userDraft(),
            .promptCapacityFallback = active.promptCapacityFallback,
            .promptProjectionConstraints = active.promptProjectionConstraints,
            .generationPolicy = active.generationPolicy,
            .placement = active.placement,
            .surfaceProof = active.surfaceProof,
            .displaySuspendedUntilSurfaceProof = active.displaySuspendedUntilSurfaceProof,
            .isSilent = false,
            .request = inFlightInitial.request,
            // The context frame and observation are the suggestion's own.
            .requestContext = {.promptPrefix = inFlightInitial.requestContext.promptPrefix,
                               .promptUserDraft = inFlightInitial.requestContext.promptUserDraft,
                               .promptContextFrameID = active.promptContextFrameID,
                               .surroundingContextObservationRevision = active.surroundingContextObservationRevision,
                               .surfaceDraft = inFlightInitial.requestContext.surfaceDraft},
            .inFlightProvenPrefix = inFlightInitial.provenPrefix};
}

}  // namespace corvaline
