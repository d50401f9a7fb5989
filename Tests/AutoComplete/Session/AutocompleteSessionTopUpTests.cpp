#include <gtest/gtest.h>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Session = AutocompleteSession;
using Active = Session::ActiveSuggestion;
using Reason = Session::TopUpPolicyReason;
using StopReason = AutocompleteSuggestionFitStopReason;
using Unavailable = AutocompleteSuggestionFitUnavailableReason;
using Termination = InferenceGenerationTermination;
using testing::makeSession;

AutocompleteFittedSuggestion fitted(StopReason stopReason, int64_t remaining,
                                    std::optional<Termination> termination = std::nullopt) {
    return {.suggestionText = " one two",
            .acceptanceUnits = {" one", " two"},
            .requiredInlineWidth = 64,
            .stopReason = stopReason,
            .sourceInlineTextLength = 8 + remaining,
            .remainingInlineTextLength = remaining,
            .terminalGenerationTermination = termination};
}

// A completed chunk 0 with nothing after it, on a prompt with a capacity fallback.
Active completedActive() {
    return {.surfaceID = "a",
            .revisionId = 4,
            .basePrompt = Session::ActiveBasePrompt::joined("Note: ", "Hi"),
            .surroundingContextObservationRevision = 2,
            .promptCapacityFallback = WritingPromptCapacityFallback{.serializedPromptPrefix = "N: ",
                                                                    .requiresNonemptyPromptUserDraft = true},
            .generationPolicy = {.maxChunkTokens = 5},
            .lastProvenDraft = "Hi",
            .pendingAcceptedText = "",
            .chunk0 = {.text = " there"}};
}

TEST(AutocompleteTopUpPolicyTest, WidthAndUnitLimitsTriggerOnlyWithTwelveCharactersOrFewerLeft) {
    struct Case {
        AutocompleteFittedSuggestion fit;
        std::optional<Reason> trigger;
        Reason decision;
    };
    const Case cases[] = {
        {fitted(StopReason::widthLimit, 12), Reason::widthLimitedNearExhausted, Reason::widthLimitedNearExhausted},
        {fitted(StopReason::widthLimit, 13), std::nullopt, Reason::bufferedInlineRemainderAvailable},
        {fitted(StopReason::visibleUnitLimit, 12), Reason::visibleUnitLimitedNearExhausted,
         Reason::visibleUnitLimitedNearExhausted},
        {fitted(StopReason::visibleUnitLimit, 13), std::nullopt, Reason::bufferedInlineRemainderAvailable},
        {fitted(StopReason::inputExhausted, 0), Reason::fittedInlineExhausted, Reason::fittedInlineExhausted},
        {fitted(StopReason::unprovenFinalLexicalBoundary, 5), Reason::unprovenFinalLexicalBoundary,
         Reason::unprovenFinalLexicalBoundary},
        {fitted(StopReason::progressiveSafetyLimit, 20), Reason::progressiveSafetyLimit, Reason::progressiveSafetyLimit},
        // The model ended the text itself: no trigger, whatever the stop.
        {fitted(StopReason::inputExhausted, 0, Termination::stopToken), std::nullopt, Reason::fitStopReasonNotEligible},
        {fitted(StopReason::widthLimit, 2, Termination::inlineBoundary), std::nullopt, Reason::bufferedInlineRemainderAvailable},
        {fitted(StopReason::progressiveSafetyLimit, 2, Termination::stopToken), std::nullopt, Reason::progressiveSafetyLimit},
        {fitted(StopReason::inputExhausted, 0, Termination::visibleTokenBudget), Reason::fittedInlineExhausted,
         Reason::fittedInlineExhausted},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(sessionrules::topUpTriggerReason(testCase.fit), testCase.trigger);
        const Session::TopUpPolicyEvaluation evaluation = sessionrules::topUpPolicyEvaluation(testCase.fit, false, false);
        EXPECT_EQ(evaluation.shouldRequest, testCase.trigger.has_value());
        EXPECT_EQ(evaluation.decisionReason, testCase.decision);
        EXPECT_EQ(evaluation.triggerReason, testCase.trigger);
        EXPECT_EQ(evaluation.fitStopReason, testCase.fit.stopReason);
        EXPECT_EQ(evaluation.fitUnavailableReason, std::nullopt);
        EXPECT_EQ(evaluation.remainingInlineTextLength, testCase.fit.remainingInlineTextLength);
        EXPECT_EQ(evaluation.sourceInlineTextLength, testCase.fit.sourceInlineTextLength);
        EXPECT_EQ(evaluation.acceptanceUnitCount, 2);
        EXPECT_EQ(evaluation.remainingInlineTextThreshold, 12);
    }
}

TEST(AutocompleteTopUpPolicyTest, AnExistingChunk1OrRunningTopUpAnswersATrigger) {
    const AutocompleteFittedSuggestion exhausted = fitted(StopReason::inputExhausted, 0);
    EXPECT_EQ(sessionrules::topUpPolicyEvaluation(exhausted, true, true).decisionReason, Reason::chunk1AlreadyAvailable);
    EXPECT_EQ(sessionrules::topUpPolicyEvaluation(exhausted, false, true).decisionReason, Reason::topUpAlreadyInFlight);
    EXPECT_FALSE(sessionrules::topUpPolicyEvaluation(exhausted, false, true).shouldRequest);

    Active active = completedActive();
    const auto unavailable = [&](Unavailable reason) {
        return sessionrules::topUpPolicyEvaluation(active, AutocompleteSuggestionFitOutcome::unavailable(reason));
    };
    const Session::TopUpPolicyEvaluation noWidth = unavailable(Unavailable::noInlineWidth);
    EXPECT_FALSE(noWidth.shouldRequest);
    EXPECT_EQ(noWidth.decisionReason, Reason::noFittedSuggestion);
    EXPECT_EQ(noWidth.triggerReason, std::nullopt);
    EXPECT_EQ(noWidth.fitUnavailableReason, Unavailable::noInlineWidth);
    EXPECT_EQ(noWidth.fitStopReason, std::nullopt);
    const Session::TopUpPolicyEvaluation safety = unavailable(Unavailable::progressiveSafetyLimit);
    EXPECT_TRUE(safety.shouldRequest);
    EXPECT_EQ(safety.decisionReason, Reason::progressiveSafetyLimit);
    active.chunk1.text = " more";
    EXPECT_EQ(unavailable(Unavailable::unprovenFinalLexicalBoundary).decisionReason, Reason::chunk1AlreadyAvailable);
}

TEST(AutocompleteTopUpPolicyTest, TopUpContinuesTheBasePromptWithChunk0) {
    Session session = makeSession();
    session.nextRequestID = 6;
    Active active = completedActive();
    const std::optional<AutocompleteModelRequest> request = session.ensureTopUp(active);
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, (AutocompleteModelRequest{.id = 6,
                                                  .surfaceID = "a",
                                                  .revisionId = 4,
                                                  .surroundingContextObservationRevision = 2,
                                                  .prompt = "Note: Hi there",
                                                  .requiredPromptSuffix = "Hi there",
                                                  .capacityFallbackPrompt = "N: Hi there",
                                                  .generationPolicy = {.maxChunkTokens = 5}}));
    EXPECT_EQ(session.nextRequestID, 7u);
    EXPECT_EQ(active.chunk1.modelState, Session::Chunk1ModelState::inFlightTopUp(
                                            {.request = *request, .requestSurfaceDraft = "Hi", .requestPromptUserDraft = "Hi"}));
    EXPECT_EQ(sessionrules::inFlightTopUp(active)->request, *request);
    // Once is enough.
    EXPECT_EQ(session.ensureTopUp(active), std::nullopt);
    EXPECT_EQ(session.nextRequestID, 7u);

    // A chunk 0 still in flight is refused before the counter moves.
    Active running = completedActive();
    running.chunk0.modelState = Session::Chunk0ModelState::inFlightInitial({.request = {.id = 1}});
    const Session::TopUpPolicyResult refused =
        session.ensureTopUpIfPolicyRequests(running, AutocompleteSuggestionFitOutcome::fitted(fitted(StopReason::inputExhausted, 0)));
    EXPECT_EQ(refused.request, std::nullopt);
    EXPECT_FALSE(refused.evaluation.shouldRequest);
    EXPECT_EQ(refused.evaluation.decisionReason, Reason::chunk0Incomplete);
    EXPECT_EQ(refused.evaluation.triggerReason, Reason::fittedInlineExhausted);
    EXPECT_EQ(session.nextRequestID, 7u);

    Active fresh = completedActive();
    const Session::TopUpPolicyResult requested =
        session.ensureTopUpIfPolicyRequests(fresh, AutocompleteSuggestionFitOutcome::fitted(fitted(StopReason::inputExhausted, 0)));
    ASSERT_TRUE(requested.request);
    EXPECT_EQ(requested.request->id, 7u);
    EXPECT_TRUE(sessionrules::shouldPreserveTopUpGap(requested.request, requested.evaluation));
}

TEST(AutocompleteTopUpPolicyTest, TabCaptureBridgesTheGapOnlyForATopUpAlreadyRunning) {
    const AutocompleteFittedSuggestion exhausted = fitted(StopReason::inputExhausted, 0);
    EXPECT_TRUE(sessionrules::shouldPreserveTopUpGap(std::nullopt, sessionrules::topUpPolicyEvaluation(exhausted, false, true)));
    EXPECT_FALSE(sessionrules::shouldPreserveTopUpGap(std::nullopt, sessionrules::topUpPolicyEvaluation(exhausted, true, true)));
    EXPECT_FALSE(sessionrules::shouldPreserveTopUpGap(
        std::nullopt, sessionrules::topUpPolicyEvaluation(fitted(StopReason::widthLimit, 20), false, true)));
}

TEST(AutocompleteModelRequestReleaseTest, ReleasesOnlyTheRequestItOwns) {
    Session session = makeSession();
    session.state = Session::State::waitingInitial({.surfaceID = "a", .request = {.id = 3}});
    EXPECT_FALSE(session.cancelInFlightModelRequest(2));
    EXPECT_TRUE(session.cancelInFlightModelRequest(3));
    EXPECT_TRUE(session.state.is<Session::State::Idle>());
    EXPECT_FALSE(session.cancelInFlightModelRequest(3));

    Active initial = completedActive();
    initial.chunk0.modelState = Session::Chunk0ModelState::inFlightInitial({.request = {.id = 4}});
    session.state = Session::State::active(initial);
    EXPECT_FALSE(session.cancelInFlightModelRequest(5));
    EXPECT_EQ(session.state, Session::State::active(initial));
    EXPECT_TRUE(session.cancelInFlightModelRequest(4));
    EXPECT_EQ(session.state.as<Active>()->chunk0.modelState, Session::Chunk0ModelState::provenPrefixWithoutCompletedAnchor());
    EXPECT_EQ(session.state.as<Active>()->chunk0.text, " there");

    Active topUp = completedActive();
    topUp.chunk1.modelState = Session::Chunk1ModelState::inFlightTopUp({.request = {.id = 6}});
    topUp.preserveTabCaptureUntilTopUpDisplay = true;
    session.state = Session::State::active(topUp);
    EXPECT_TRUE(session.cancelInFlightModelRequest(6));
    EXPECT_EQ(session.state.as<Active>()->chunk1.modelState, Session::Chunk1ModelState::absent());
    EXPECT_FALSE(session.state.as<Active>()->preserveTabCaptureUntilTopUpDisplay);

    topUp.chunk1.text = " again";
    session.state = Session::State::active(topUp);
    EXPECT_TRUE(session.cancelInFlightModelRequest(6));
    EXPECT_EQ(session.state.as<Active>()->chunk1.modelState, Session::Chunk1ModelState::provenPrefixWithoutCompletedAnchor());
    EXPECT_EQ(session.state.as<Active>()->chunk1.text, " again");

    Active promoted = completedActive();
    promoted.chunk0.modelState = Session::Chunk0ModelState::inFlightTopUp({.request = {.id = 8}});
    session.state = Session::State::active(promoted);
    EXPECT_TRUE(session.cancelInFlightModelRequest(8));
    EXPECT_EQ(session.state.as<Active>()->chunk0.modelState, Session::Chunk0ModelState::provenPrefixWithoutCompletedAnchor());

    session.state = Session::State::hiddenInitial({.surfaceID = "a", .requestID = 9});
    EXPECT_FALSE(session.cancelInFlightModelRequest(9));
}

TEST(AutocompleteModelRequestPromptTest, FallbackAndCurrentProofPrompts) {
    const WritingPromptCapacityFallback needsDraft{.serializedPromptPrefix = "N: ", .requiresNonemptyPromptUserDraft = true};
    EXPECT_EQ(sessionrules::capacityFallbackPrompt(std::nullopt, "Hi", ""), std::nullopt);
    EXPECT_EQ(sessionrules::capacityFallbackPrompt(needsDraft, "", " more"), std::nullopt);
    EXPECT_EQ(sessionrules::capacityFallbackPrompt(needsDraft, "Hi", " more"), "N: Hi more");
    EXPECT_EQ(sessionrules::capacityFallbackPrompt(WritingPromptCapacityFallback{.serializedPromptPrefix = ""}, "", ""), "");

    Active active = completedActive();
    EXPECT_EQ(sessionrules::promptForCurrentProof(active), "Note: Hi");
    ASSERT_TRUE(sessionrules::advance(active, " there"));
    EXPECT_EQ(sessionrules::promptForCurrentProof(active), "Note: Hi");
    active.pendingAcceptedText = " elsewhere";
    EXPECT_EQ(sessionrules::promptForCurrentProof(active), std::nullopt);
}

}  // namespace
}  // namespace corvaline
