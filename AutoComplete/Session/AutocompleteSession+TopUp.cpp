// When a top-up request is worth making, the request itself, and Tab capture across the gap
// before its text is shown.

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;
using Reason = AutocompleteSession::TopUpPolicyReason;
using StopReason = AutocompleteSuggestionFitStopReason;

std::string_view AutocompleteSessionRecords::name(TopUpPolicyReason reason) {
    switch (reason) {
    case Reason::fittedInlineExhausted: return "fittedInlineExhausted";
    case Reason::unprovenFinalLexicalBoundary: return "unprovenFinalLexicalBoundary";
    case Reason::progressiveSafetyLimit: return "progressiveSafetyLimit";
    case Reason::widthLimitedNearExhausted: return "widthLimitedNearExhausted";
    case Reason::visibleUnitLimitedNearExhausted: return "visibleUnitLimitedNearExhausted";
    case Reason::noFittedSuggestion: return "noFittedSuggestion";
    case Reason::bufferedInlineRemainderAvailable: return "bufferedInlineRemainderAvailable";
    case Reason::fitStopReasonNotEligible: return "fitStopReasonNotEligible";
    case Reason::chunk1AlreadyAvailable: return "chunk1AlreadyAvailable";
    case Reason::topUpAlreadyInFlight: return "topUpAlreadyInFlight";
    case Reason::chunk0Incomplete: return "chunk0Incomplete";
    }
    return "";
}

namespace {

// With a trigger, a chunk 1 that exists or a top-up that runs already answers it.
void decide(Session::TopUpPolicyEvaluation& evaluation, Reason trigger) {
    evaluation.triggerReason = trigger;
    if (evaluation.hadChunk1) {
        evaluation.decisionReason = Reason::chunk1AlreadyAvailable;
    } else if (evaluation.hadInFlightTopUp) {
        evaluation.decisionReason = Reason::topUpAlreadyInFlight;
    } else {
        evaluation.shouldRequest = true;
        evaluation.decisionReason = trigger;
    }
}

}  // namespace

std::optional<Reason> sessionrules::topUpTriggerReason(const AutocompleteFittedSuggestion& fitted) {
    // The model ended the shown text itself.
    if (fitted.terminalGenerationTermination == InferenceGenerationTermination::stopToken ||
        fitted.terminalGenerationTermination == InferenceGenerationTermination::inlineBoundary) {
        return std::nullopt;
    }
    const bool nearlyExhausted = fitted.remainingInlineTextLength <= topUpRemainingInlineTextThreshold;
    switch (fitted.stopReason) {
    case StopReason::inputExhausted: return Reason::fittedInlineExhausted;
    case StopReason::unprovenFinalLexicalBoundary: return Reason::unprovenFinalLexicalBoundary;
    case StopReason::progressiveSafetyLimit: return Reason::progressiveSafetyLimit;
    case StopReason::widthLimit:
        return nearlyExhausted ? std::optional(Reason::widthLimitedNearExhausted) : std::nullopt;
    case StopReason::visibleUnitLimit:
        return nearlyExhausted ? std::optional(Reason::visibleUnitLimitedNearExhausted) : std::nullopt;
    }
    return std::nullopt;
}

Session::TopUpPolicyEvaluation sessionrules::topUpPolicyEvaluation(const AutocompleteFittedSuggestion& fitted, bool hadChunk1,
                                                              bool hadInFlightTopUp) {
    TopUpPolicyEvaluation evaluation{
        .fitStopReason = fitted.stopReason,
        .remainingInlineTextLength = fitted.remainingInlineTextLength,
        .sourceInlineTextLength = fitted.sourceInlineTextLength,
        .acceptanceUnitCount = static_cast<int64_t>(fitted.acceptanceUnits.size()),
        .hadChunk1 = hadChunk1,
        .hadInFlightTopUp = hadInFlightTopUp,
    };
    if (const std::optional<Reason> trigger = topUpTriggerReason(fitted)) {
        decide(evaluation, *trigger);
        return evaluation;
    }
    switch (fitted.stopReason) {
    case StopReason::inputExhausted:
    case StopReason::unprovenFinalLexicalBoundary: evaluation.decisionReason = Reason::fitStopReasonNotEligible; break;
    case StopReason::widthLimit:
    case StopReason::visibleUnitLimit: evaluation.decisionReason = Reason::bufferedInlineRemainderAvailable; break;
    case StopReason::progressiveSafetyLimit: evaluation.decisionReason = Reason::progressiveSafetyLimit; break;
    }
    return evaluation;
}

Session::TopUpPolicyEvaluation sessionrules::topUpPolicyEvaluation(const ActiveSuggestion& active,
                                                              const AutocompleteSuggestionFitOutcome& fittedOutcome) {
    const bool hadChunk1 = active.chunk1.text.has_value();
    const bool hadInFlightTopUp = inFlightTopUp(active) != nullptr;
    if (const AutocompleteFittedSuggestion* fitted = fittedOutcome.fittedSuggestion()) {
        return topUpPolicyEvaluation(*fitted, hadChunk1, hadInFlightTopUp);
    }
    const AutocompleteSuggestionFitUnavailableReason unavailable = *fittedOutcome.unavailableReason();
    TopUpPolicyEvaluation evaluation{.decisionReason = Reason::noFittedSuggestion,
                                     .fitUnavailableReason = unavailable,
                                     .hadChunk1 = hadChunk1,
                                     .hadInFlightTopUp = hadInFlightTopUp};
    // The termination of the model run is not consulted here.
    if (unavailable == AutocompleteSuggestionFitUnavailableReason::unprovenFinalLexicalBoundary) {
        decide(evaluation, Reason::unprovenFinalLexicalBoundary);
    } else if (unavailable == AutocompleteSuggestionFitUnavailableReason::progressiveSafetyLimit) {
        decide(evaluation, Reason::progressiveSafetyLimit);
    }
    return evaluation;
}

std::optional<AutocompleteModelRequest> Session::ensureTopUp(ActiveSuggestion& active) {
    if (!active.chunk0.modelState.is<Chunk0ModelState::Completed>() || active.chunk1.text || inFlightTopUp(active)) {
        return std::nullopt;
    }
    AutocompleteModelRequest request =
        makeModelRequest({.surfaceID = active.surfaceID,
                          .revisionId = active.revisionId,
                          .surroundingContextObservationRevision = active.surroundingContextObservationRevision,
                          .prompt = active.basePrompt.text(),
                          .promptUserDraft = active.basePrompt.userDraft(),
                          .promptCapacityFallback = active.promptCapacityFallback,
                          .generationPolicy = active.generationPolicy,
                          .modelContinuation = active.chunk0.text});
    active.chunk1.modelState = Chunk1ModelState::inFlightTopUp(InFlightTopUp{
        .request = request,
        .requestSurfaceDraft = active.expectedDraft(),
        .requestPromptUserDraft = active.basePrompt.userDraft(),
    });
    return request;
}

Session::TopUpPolicyResult Session::ensureTopUpIfPolicyRequests(ActiveSuggestion& active,
                                                                const AutocompleteSuggestionFitOutcome& fittedOutcome) {
    TopUpPolicyEvaluation evaluation = topUpPolicyEvaluation(active, fittedOutcome);
    if (!active.chunk0.modelState.is<Chunk0ModelState::Completed>()) {
        evaluation.shouldRequest = false;
        evaluation.decisionReason = Reason::chunk0Incomplete;
        return {.evaluation = std::move(evaluation)};
    }
    std::optional<AutocompleteModelRequest> request = evaluation.shouldRequest ? ensureTopUp(active) : std::nullopt;
    return {.request = std::move(request), .evaluation = std::move(evaluation)};
}

bool sessionrules::shouldPreserveTopUpGap(const std::optional<AutocompleteModelRequest>& topUpRequest,
                                     const TopUpPolicyEvaluation& evaluation) {
    if (topUpRequest) return true;
    return !evaluation.shouldRequest && evaluation.decisionReason == Reason::topUpAlreadyInFlight &&
           evaluation.triggerReason.has_value();
}

const Session::InFlightTopUp* sessionrules::inFlightTopUp(const ActiveSuggestion& active) {
    if (const auto* topUp = active.chunk0.modelState.as<Chunk0ModelState::InFlightTopUp>()) return &topUp->topUp;
    if (const auto* topUp = active.chunk1.modelState.as<Chunk1ModelState::InFlightTopUp>()) return &topUp->topUp;
    return nullptr;
}

}  // namespace corvaline
