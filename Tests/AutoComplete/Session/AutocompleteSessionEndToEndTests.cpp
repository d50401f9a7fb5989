// One note field read again and again, through the session's own operations.

#include <gtest/gtest.h>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Session = AutocompleteSession;
using Termination = InferenceGenerationTermination;
using Names = std::vector<std::string>;
using testing::decisionNames;
using testing::distributionFacts;
using testing::makeSession;
using testing::modelEvidence;
using testing::readySurface;
using testing::writingContract;

// The plain-text fallback: no context, and only while the user has written something.
const WritingPromptCapacityFallback fallback{.serializedPromptPrefix = "", .requiresNonemptyPromptUserDraft = true};

class AutocompleteSessionEndToEndTest : public ::testing::Test {
protected:
    Session session = makeSession();

    AutocompleteSessionUpdate read(const std::string& surfaceID, uint64_t revision, const std::string& draft) {
        const SuggestionSurfaceState surface = readySurface(surfaceID, revision, draft);
        return session.update(writingContract(surface, "Note: ", fallback), surface, std::nullopt);
    }

    const Session::WaitingInitial& waiting() const { return *session.state.as<Session::WaitingInitial>(); }

    // What the model streamed so far, with facts of a generation that is still running.
    AutocompleteProvenModelPrefix streamed(uint64_t requestID, const std::vector<std::string>& tokens) const {
        return {.requestID = requestID,
                .generatedPrefix = testing::joinedTokens(tokens),
                .sampledTokenCount = static_cast<int64_t>(tokens.size()),
                .facts = distributionFacts(tokens, std::nullopt)};
    }

    // The waiting request retains an admitted prefix, as it does while the field cannot show it.
    void retainAdmittedPrefix(const std::vector<std::string>& tokens) {
        const std::optional<Session::InitialProgressEvaluation> evaluation =
            session.evaluateInitialProgress(streamed(waiting().request.id, tokens), waiting());
        ASSERT_TRUE(evaluation);
        const auto* candidate = evaluation->as<Session::InitialProgressEvaluation::Candidate>();
        ASSERT_TRUE(candidate);
        EXPECT_EQ(decisionNames(candidate->decisions), Names{"model.initialChunkAccepted"});
        session.state.as<Session::WaitingInitial>()->inFlightProvenPrefix = candidate->prefix;
    }
};

TEST_F(AutocompleteSessionEndToEndTest, IdleSessionIssuesTheInitialRequestForTheContract) {
    const SuggestionSurfaceState surface = readySurface("notes:1", 1, "Hi");
    const AutocompleteSessionUpdate update = session.update(writingContract(surface, "Note: ", fallback), surface, std::nullopt);

    const AutocompleteModelRequest request{.id = 1,
                                           .surfaceID = "notes:1",
                                           .revisionId = 1,
                                           .prompt = "Note: Hi",
                                           .requiredPromptSuffix = "Hi",
                                           .capacityFallbackPrompt = "Hi",
                                           .generationPolicy = {.maxChunkTokens = 5}};
    EXPECT_EQ(update, AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                                       .modelRequest = request,
                                                       .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::replaceActiveRequest,
                                                       .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                                       .surfaceProof = surface,
                                                       .clearSurfaceID = "notes:1",
                                                       .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                                       .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                                       .decisions = {AutocompleteSessionDecision("model.initialRequest")}}));
    EXPECT_EQ(waiting(), (Session::WaitingInitial{.surfaceID = "notes:1",
                                                  .revisionId = 1,
                                                  .draft = "Hi",
                                                  .prompt = "Note: Hi",
                                                  .promptUserDraft = "Hi",
                                                  .promptCapacityFallback = fallback,
                                                  .generationPolicy = {.maxChunkTokens = 5},
                                                  .placement = testing::placement(400),
                                                  .surfaceProof = surface,
                                                  .request = request,
                                                  .requestContext = {.promptPrefix = "Note: ",
                                                                     .promptUserDraft = "Hi",
                                                                     .surfaceDraft = "Hi"}}));
}

TEST_F(AutocompleteSessionEndToEndTest, TypingAheadKeepsTheRequestAndDeletingPastItOrMovingOnRestartsIt) {
    read("notes:1", 1, "Hi");

    const AutocompleteSessionUpdate typed = read("notes:1", 2, "Hi t");
    EXPECT_EQ(typed, sessionrules::keptUpdate(readySurface("notes:1", 2, "Hi t"),
                                              {AutocompleteSessionDecision("model.initialRequestPreserved")}));
    EXPECT_EQ(waiting().request.id, 1u);
    EXPECT_EQ(waiting().promptUserDraft, "Hi t");
    EXPECT_EQ(waiting().requestContext.promptUserDraft, "Hi");
    // The same user draft as the request's again: kept without a decision; an older read changes nothing.
    EXPECT_EQ(decisionNames(read("notes:1", 3, "Hi")), Names{});
    const Session before = session;
    EXPECT_EQ(read("notes:1", 2, "Hi t"), AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(session, before);

    // Deleting into the request's own draft: the same field, so the model's cache is kept.
    const AutocompleteSessionUpdate deleted = read("notes:1", 4, "H");
    EXPECT_EQ(deleted.modelRequest->id, 2u);
    EXPECT_EQ(deleted.modelRequest->prompt, "Note: H");
    EXPECT_EQ(deleted.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::replaceActiveRequest);
    EXPECT_EQ(deleted.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(deleted.clearSurfaceID, "notes:1");
    EXPECT_EQ(decisionNames(deleted), Names{"model.initialRequest"});

    // Another field: its cache means nothing, and the old field is cleared.
    const AutocompleteSessionUpdate moved = read("notes:2", 1, "Dear");
    EXPECT_EQ(moved.modelRequest->id, 3u);
    EXPECT_EQ(moved.modelRequest->surfaceID, "notes:2");
    EXPECT_EQ(moved.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    EXPECT_EQ(moved.clearSurfaceID, "notes:1");
    EXPECT_EQ(decisionNames(moved), Names{"model.initialRequest"});
    EXPECT_EQ(waiting().surfaceID, "notes:2");
}

TEST_F(AutocompleteSessionEndToEndTest, RetainedAdmittedPrefixIsShownByTheNextDisplayReadyRead) {
    read("notes:1", 1, "Hi");
    retainAdmittedPrefix({" there", " is", " a"});

    const AutocompleteSessionUpdate shown = read("notes:1", 2, "Hi");
    EXPECT_EQ(decisionNames(shown), (Names{"model.initialPrefixAdmitted", "display.fitted"}));
    ASSERT_TRUE(shown.display.shownPlan());
    const SuggestionDisplayPlan& plan = *shown.display.shownPlan();
    // The last word may still grow while the generation runs: it is held back.
    EXPECT_EQ(plan.suggestionText(), " there is");
    EXPECT_EQ(plan.acceptanceUnits(), (std::vector<std::string>{" there", " is"}));
    EXPECT_EQ(plan.displayID(), 1u);
    EXPECT_EQ(plan.revisionId(), 2u);
    EXPECT_EQ(plan.expectedDraft(), "Hi");
    EXPECT_EQ(plan.nextAcceptanceToken().textToInject(), " there");
    EXPECT_EQ(shown.modelRequest, std::nullopt);
    EXPECT_EQ(shown.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::preserveActiveRequest);
    EXPECT_EQ(shown.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    // Not capturable before its render is confirmed.
    EXPECT_EQ(shown.tabCapture, AutocompleteTabCaptureUpdate::unavailable());
    EXPECT_EQ(shown.requiredReadScope, AutocompleteReadScope::surfaceOnly);

    const Session::ActiveSuggestion& active = *session.state.as<Session::ActiveSuggestion>();
    EXPECT_EQ(active.opportunityID, AutocompleteOpportunityID::sessionGenerated(1));
    EXPECT_EQ(active.chunk0.text, " there is a");
    const auto* inFlight = active.chunk0.modelState.as<Session::Chunk0ModelState::InFlightInitial>();
    ASSERT_TRUE(inFlight);
    EXPECT_EQ(inFlight->chunk.request.id, 1u);
    EXPECT_EQ(inFlight->chunk.provenPrefix.rawText, " there is a");
    EXPECT_EQ(active.latestDisplayPlan->suggestionText, " there is");
    EXPECT_EQ(active.renderedDisplayPlan, std::nullopt);
}

TEST_F(AutocompleteSessionEndToEndTest, StaleAdmissionIsNotShown) {
    read("notes:1", 1, "Hi");
    retainAdmittedPrefix({" there", " is", " a"});

    // One more character typed since the prefix was admitted: the admission describes another prompt.
    const AutocompleteSessionUpdate typed = read("notes:1", 2, "Hi ");
    EXPECT_EQ(typed, sessionrules::keptUpdate(readySurface("notes:1", 2, "Hi "),
                                              {AutocompleteSessionDecision("model.initialRequestPreserved")}));
    EXPECT_TRUE(session.state.is<Session::WaitingInitial>());
    EXPECT_TRUE(waiting().inFlightProvenPrefix->admission);
    EXPECT_EQ(session.nextDisplayID, 1u);
}

TEST_F(AutocompleteSessionEndToEndTest, ConsumptionCrossesIntoThePromotedTopUp) {
    read("notes:1", 1, "Hi");
    retainAdmittedPrefix({" there", " is", " a"});
    read("notes:1", 2, "Hi");

    // The initial answer completes and a top-up continues it.
    Session::ActiveSuggestion active = *session.state.as<Session::ActiveSuggestion>();
    active.chunk0.modelState = Session::Chunk0ModelState::completed();
    active.chunk0.facts = modelEvidence({" there", " is", " a"}, Termination::visibleTokenBudget);
    const std::optional<AutocompleteModelRequest> topUp = session.ensureTopUp(active);
    ASSERT_TRUE(topUp);
    EXPECT_EQ(topUp->id, 2u);
    EXPECT_EQ(topUp->prompt, "Note: Hi there is a");
    EXPECT_EQ(topUp->requiredPromptSuffix, "Hi there is a");
    EXPECT_EQ(topUp->capacityFallbackPrompt, "Hi there is a");
    active.chunk1.text = " cat.";
    active.chunk1.facts = modelEvidence({" cat", "."}, Termination::stopToken);
    active.chunk1.factsSource = Session::ModelChunkFactsSource::modelChunk;
    active.chunk1.modelState = Session::Chunk1ModelState::completed();

    // Tab takes all of chunk 0 and the start of chunk 1.
    ASSERT_TRUE(sessionrules::advance(active, " there is a c"));
    EXPECT_EQ(active.chunk0.text, "at.");
    EXPECT_EQ(active.chunk1.text, std::nullopt);
    EXPECT_EQ(active.chunk0.modelState, Session::Chunk0ModelState::completed());
    EXPECT_EQ(active.chunk0.factsSource, Session::ModelChunkFactsSource::inheritedFromAcceptedChunk);
    EXPECT_EQ(active.basePrompt.userDraft(), "Hi there is a c");
    EXPECT_EQ(active.pendingAcceptedText, " there is a c");
    ASSERT_EQ(active.restorableConsumedSegments.size(), 2u);
    EXPECT_TRUE(active.restorableConsumedSegments[0].chunkTransition.is<Session::RestorableChunkTransition::RestorePromotedChunk1>());
    EXPECT_EQ(active.restorableConsumedSegments[1].text, " c");

    // What is left is shown after the accepted text, waiting for a read that proves it.
    const AutocompleteSessionUpdate update = session.finish(active, {});
    ASSERT_TRUE(update.display.shownPlan());
    EXPECT_EQ(update.display.shownPlan()->suggestionText(), "at.");
    EXPECT_EQ(update.display.shownPlan()->expectedDraft(), "Hi there is a c");
    EXPECT_EQ(update.display.shownPlan()->nextAcceptanceCapture().dispatchReadiness,
              SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof);
    EXPECT_EQ(decisionNames(update), Names{"display.fitted"});
}

TEST_F(AutocompleteSessionEndToEndTest, TopUpIsRequestedWhenTwelveCharactersOrFewerAreLeftBeyondTheLine) {
    struct Case {
        std::string chunk;
        bool requested;
    };
    for (const Case& testCase : {Case{" one two three four.", true}, Case{" one two three fours.", false}}) {
        session = makeSession();
        session.nextRequestID = 7;
        Session::ActiveSuggestion active{.surfaceID = "notes:1",
                                         .basePrompt = Session::ActiveBasePrompt::joined("Note: ", "Hi"),
                                         .generationPolicy = {.maxChunkTokens = 5},
                                         .lastProvenDraft = "Hi",
                                         .displayID = 1,
                                         .placement = testing::placement(80),
                                         .chunk0 = {.text = testCase.chunk,
                                                    .facts = modelEvidence({testCase.chunk},
                                                                           Termination::visibleTokenBudget)},
                                         .modelContinuationOriginPrompt = "Note: Hi"};
        const AutocompleteSuggestionFitOutcome fit = session.fittedSuggestion(active);
        ASSERT_TRUE(fit.fittedSuggestion());
        EXPECT_EQ(fit.fittedSuggestion()->suggestionText, " one two");
        EXPECT_EQ(fit.fittedSuggestion()->stopReason, AutocompleteSuggestionFitStopReason::widthLimit);

        const Session::TopUpPolicyResult result = session.ensureTopUpIfPolicyRequests(active, fit);
        EXPECT_EQ(result.evaluation.shouldRequest, testCase.requested) << testCase.chunk;
        EXPECT_EQ(result.evaluation.decisionReason, testCase.requested ? Session::TopUpPolicyReason::widthLimitedNearExhausted
                                                                       : Session::TopUpPolicyReason::bufferedInlineRemainderAvailable);
        EXPECT_EQ(result.request.has_value(), testCase.requested);
        EXPECT_EQ(session.nextRequestID, testCase.requested ? 8u : 7u);
    }
}

TEST_F(AutocompleteSessionEndToEndTest, DisplayLedgerKeepsTheSixteenNewestResolutions) {
    read("notes:1", 1, "Hi");
    retainAdmittedPrefix({" there", " is", " a"});
    const SuggestionDisplayPlan plan = *read("notes:1", 2, "Hi").display.shownPlan();
    const SuggestionSurfaceState surface = readySurface("notes:1", 2, "Hi");

    std::vector<AutocompleteDisplayOperationID> operations;
    for (int round = 0; round < 9; ++round) {
        const AutocompleteDisplayOperationID show = session.beginPhysicalDisplayShow(plan, surface, std::nullopt);
        session.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::showCommitted(show, plan, surface));
        const AutocompleteDisplayOperationID clear = session.beginPhysicalDisplayClear("notes:1");
        session.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::clearCommitted(clear));
        operations.insert(operations.end(), {show, clear});
    }
    const AutocompletePhysicalDisplayLedgerSnapshot snapshot = session.physicalDisplayLedgerSnapshot();
    ASSERT_EQ(snapshot.recentResolutions.size(), 16u);
    for (std::size_t index = 0; index < 16; ++index) {
        EXPECT_EQ(snapshot.recentResolutions[index].operationID, operations[index + 2]);
        // Every show of the active suggestion's display carries its opportunity.
        EXPECT_EQ(snapshot.recentResolutions[index].opportunityID, AutocompleteOpportunityID::sessionGenerated(1));
        EXPECT_EQ(snapshot.recentResolutions[index].displayID, 1u);
    }
    EXPECT_EQ(snapshot.committedDisplayPlan, std::nullopt);
    EXPECT_EQ(snapshot.pendingOperationCount, 0);
    EXPECT_EQ(operations.back(), AutocompleteDisplayOperationID{18});
}

TEST_F(AutocompleteSessionEndToEndTest, ResetForgetsTheWorkButTheNextRequestTakesTheNextIdentifier) {
    read("notes:1", 1, "Hi");
    retainAdmittedPrefix({" there", " is", " a"});
    const SuggestionDisplayPlan plan = *read("notes:1", 2, "Hi").display.shownPlan();
    const AutocompleteDisplayOperationID show =
        session.beginPhysicalDisplayShow(plan, readySurface("notes:1", 2, "Hi"), std::nullopt);
    session.receivePhysicalDisplayEvent(
        AutocompletePhysicalDisplayEvent::showCommitted(show, plan, readySurface("notes:1", 2, "Hi")));

    const AutocompleteSessionUpdate reset = session.reset("notes:1", "runtime.reset");
    EXPECT_EQ(decisionNames(reset), Names{"session.reset"});
    EXPECT_EQ(reset.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_FALSE(session.hasContextSensitiveWork());
    EXPECT_EQ(session.physicalDisplayLedgerSnapshot().committedDisplayPlan, plan);

    const AutocompleteSessionUpdate again = read("notes:1", 3, "Hi");
    EXPECT_EQ(again.modelRequest->id, 2u);
    EXPECT_EQ(decisionNames(again), Names{"model.initialRequest"});
    // The display and opportunity counters went on too.
    EXPECT_EQ(session.nextDisplayID, 2u);
    EXPECT_EQ(session.makeOpportunityID(), AutocompleteOpportunityID::sessionGenerated(2));
}

}  // namespace
}  // namespace corvaline
