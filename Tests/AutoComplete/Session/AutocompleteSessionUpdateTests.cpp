// The roads of the writing update, one state and one kind of read at a time.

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
using testing::makeSession;
using testing::modelEvidence;
using testing::readySurface;
using testing::writingContract;

SuggestionSurfaceState withoutInjection(SuggestionSurfaceState surface) {
    surface.canInject = false;
    return surface;
}

class AutocompleteSessionUpdateRoadTest : public ::testing::Test {
protected:
    Session session = makeSession();

    AutocompleteSessionUpdate read(const SuggestionSurfaceState& surface) {
        return session.update(writingContract(surface), surface, std::nullopt);
    }
    AutocompleteSessionUpdate read(const std::string& draft, uint64_t revision, const std::string& surfaceID = "notes:1") {
        return read(readySurface(surfaceID, revision, draft));
    }

    Session::ActiveSuggestion& active() { return *session.state.as<Session::ActiveSuggestion>(); }

    // "Hi" with " there is a" on screen, its render confirmed.
    void showRenderedSuggestion() {
        session = makeSession();
        read("Hi", 1);
        Session::WaitingInitial& waiting = *session.state.as<Session::WaitingInitial>();
        const std::vector<std::string> tokens{" there", " is", " a"};
        const auto evaluation = session.evaluateInitialProgress(
            {.requestID = 1, .generatedPrefix = " there is a", .sampledTokenCount = 3, .facts = testing::distributionFacts(tokens, std::nullopt)},
            waiting);
        waiting.inFlightProvenPrefix = evaluation->as<Session::InitialProgressEvaluation::Candidate>()->prefix;
        ASSERT_TRUE(read("Hi", 2).display.shownPlan());
        active().renderedDisplayPlan = active().latestDisplayPlan;
    }
};

TEST_F(AutocompleteSessionUpdateRoadTest, ContractsThatDoNotBelongToTheReadEndTheWork) {
    showRenderedSuggestion();
    const SuggestionSurfaceState surface = readySurface("notes:1", 8, "Hi");
    WritingAutocompleteContract otherRevision = writingContract(readySurface("notes:1", 7, "Hi"));
    EXPECT_EQ(session.update(otherRevision, surface, std::nullopt), AutocompleteSessionUpdate::clearHard());
    EXPECT_TRUE(session.state.is<Session::State::Idle>());

    read("Hi", 9);
    const SuggestionSurfaceState spaced = readySurface("notes:1", 10, "Hi ");
    const AutocompleteSessionUpdate otherDraft = session.update(writingContract(readySurface("notes:1", 10, "Hi")), spaced, std::nullopt);
    EXPECT_EQ(otherDraft, AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                                           .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                                           .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                                           .surfaceProof = spaced,
                                                           .requiredReadScope = AutocompleteReadScope::fullContext,
                                                           .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                                           .decisions = {AutocompleteSessionDecision("writingContract.invalid")}}));
    EXPECT_TRUE(session.state.is<Session::State::Idle>());

    // A prompt longer than its own word budget, even though the drafts agree.
    const SuggestionSurfaceState long_ = readySurface("notes:1", 11, "one two three");
    const WritingAutocompleteContract budgeted = writingContract(
        long_, "Note: ", std::nullopt, WritingPromptProjectionConstraints::withMaximumPromptWordCount(2, false));
    EXPECT_EQ(decisionNames(session.update(budgeted, long_, std::nullopt)), Names{"writingContract.invalid"});
    EXPECT_EQ(session.nextRequestID, 3u);
}

TEST_F(AutocompleteSessionUpdateRoadTest, BlankDraftsDropTheWorkOrStartASilentRequest) {
    showRenderedSuggestion();
    // Only spaces and a line break, while a suggestion is active.
    const AutocompleteSessionUpdate dropped = read(" \n", 3);
    EXPECT_EQ(decisionNames(dropped), Names{"candidate.dropped"});
    EXPECT_EQ(dropped.clearSurfaceID, "notes:1");
    EXPECT_EQ(dropped.requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_TRUE(session.state.is<Session::State::Idle>());

    const AutocompleteSessionUpdate silent = read("", 4);
    EXPECT_EQ(decisionNames(silent), Names{"model.silentInitialRequest"});
    EXPECT_EQ(silent.modelRequest->id, 2u);
    EXPECT_EQ(silent.modelRequest->prompt, "Note: ");
    EXPECT_EQ(silent.clearSurfaceID, "notes:1");
    EXPECT_EQ(silent.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    EXPECT_TRUE(session.state.as<Session::WaitingInitial>()->isSilent);
    EXPECT_FALSE(session.state.as<Session::WaitingInitial>()->displaySuspendedUntilSurfaceProof);

    EXPECT_EQ(read("", 4), sessionrules::keptUpdate(readySurface("notes:1", 4, ""),
                                                    {AutocompleteSessionDecision("surface.recheckedSilentInitial")}));
    EXPECT_EQ(session.nextRequestID, 3u);

    // The first visible character re-anchors the silent request on what was typed.
    const AutocompleteSessionUpdate typed = read("H", 5);
    EXPECT_EQ(decisionNames(typed), (Names{"model.initialRequestReanchored", "model.initialRequest"}));
    EXPECT_EQ(typed.modelRequest->id, 3u);
    EXPECT_EQ(typed.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_FALSE(session.state.as<Session::WaitingInitial>()->isSilent);
}

TEST_F(AutocompleteSessionUpdateRoadTest, SurfacesThatCannotInjectTakeThePreDisplayRoad) {
    const AutocompleteSessionUpdate started = read(withoutInjection(readySurface("notes:1", 1, "Hi")));
    EXPECT_EQ(decisionNames(started), Names{"model.initialRequest"});
    const Session::WaitingInitial& waiting = *session.state.as<Session::WaitingInitial>();
    EXPECT_TRUE(waiting.displaySuspendedUntilSurfaceProof);
    // The ready placement is stored even though nothing can be typed here.
    EXPECT_EQ(waiting.placement, testing::placement(400));

    EXPECT_EQ(decisionNames(read(withoutInjection(readySurface("notes:1", 2, "Hi")))),
              Names{"surface.recheckedWaitingInitial"});
    EXPECT_EQ(decisionNames(read(withoutInjection(readySurface("notes:1", 3, "Hi!")))),
              (Names{"model.initialRequestPreserved", "surface.recheckedWaitingInitial"}));
    EXPECT_EQ(session.nextRequestID, 2u);
    // Display-ready again: the same request goes on, now allowed to show.
    EXPECT_EQ(decisionNames(read("Hi!", 4)), Names{"model.initialRequestPreserved"});
    EXPECT_FALSE(session.state.as<Session::WaitingInitial>()->displaySuspendedUntilSurfaceProof);
}

TEST_F(AutocompleteSessionUpdateRoadTest, RereadingAnUnchangedSuggestionKeepsItsRenderedDisplay) {
    showRenderedSuggestion();
    const uint64_t displayID = active().displayID;

    const AutocompleteSessionUpdate recheck = read("Hi", 2);
    EXPECT_EQ(recheck.display, AutocompleteDisplayUpdate::unchanged());
    EXPECT_EQ(decisionNames(recheck), Names{"surface.recheckedActive"});
    EXPECT_EQ(recheck.tabCapture,
              AutocompleteTabCaptureUpdate::available(testing::captureFor(displayID, "notes:1", 2, 1, " there")));
    EXPECT_EQ(recheck.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);

    // A new revision with the same text, placement and plans still takes the shortcut.
    const AutocompleteSessionUpdate newRevision = read("Hi", 3);
    EXPECT_EQ(decisionNames(newRevision), Names{"surface.recheckedActive"});
    EXPECT_EQ(active().displayID, displayID);
    EXPECT_EQ(active().revisionId, 3u);

    // An older read changes nothing.
    const Session before = session;
    EXPECT_EQ(read("Hi", 2), AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(session, before);
}

TEST_F(AutocompleteSessionUpdateRoadTest, AMovedCaretGivesTheSuggestionANewDisplay) {
    showRenderedSuggestion();
    const uint64_t displayID = active().displayID;
    const AutocompleteSessionUpdate moved = read(readySurface("notes:1", 3, "Hi", testing::placement(300)));
    EXPECT_EQ(decisionNames(moved), Names{"display.fitted"});
    ASSERT_TRUE(moved.display.shownPlan());
    EXPECT_EQ(moved.display.shownPlan()->displayID(), displayID + 1);
    EXPECT_EQ(moved.display.shownPlan()->revisionId(), 3u);
    // Another plan is still on screen: Tab is swallowed until the new one is confirmed.
    EXPECT_EQ(moved.tabCapture, AutocompleteTabCaptureUpdate::swallowUntilNextState());
    EXPECT_EQ(moved.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(active().placement, testing::placement(300));
}

TEST_F(AutocompleteSessionUpdateRoadTest, AReadThatContradictsTheSuggestionStartsOver) {
    showRenderedSuggestion();
    const AutocompleteSessionUpdate changed = read("Hello", 3);
    EXPECT_EQ(decisionNames(changed), (Names{"surface.activeDropped", "model.initialRequest"}));
    EXPECT_EQ(changed.modelRequest->id, 2u);
    EXPECT_EQ(changed.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_EQ(changed.clearSurfaceID, "notes:1");

    showRenderedSuggestion();
    const AutocompleteSessionUpdate elsewhere = read("Dear", 1, "notes:2");
    EXPECT_EQ(decisionNames(elsewhere), Names{"model.initialRequest"});
    EXPECT_EQ(elsewhere.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    EXPECT_EQ(elsewhere.clearSurfaceID, "notes:1");
}

TEST_F(AutocompleteSessionUpdateRoadTest, AcceptedTextIsProvenPieceByPieceAndSettlesTheAcceptance) {
    showRenderedSuggestion();
    // A Tab typed " there" into the field.
    Session::ActiveSuggestion& suggestion = active();
    ASSERT_TRUE(sessionrules::advance(suggestion, " there"));
    suggestion.renderedDisplayPlan->acceptedUnitCount = 1;
    suggestion.latestDisplayPlan = suggestion.renderedDisplayPlan;

    // The read shows half of it, but the contract's prompt is not the prompt of that draft.
    const SuggestionSurfaceState half = readySurface("notes:1", 3, "Hi th");
    const WritingAutocompleteContract stalePrompt = WritingAutocompleteContract(
        {.surfaceID = "notes:1", .revisionId = 3, .promptPrefix = "Note: ", .promptProjectionConstraints = {}, .promptUserDraft = "Hi", .userDraft = "Hi th"});
    EXPECT_EQ(decisionNames(session.update(stalePrompt, half, std::nullopt)),
              (Names{"surface.activeDropped", "model.initialRequest"}));

    showRenderedSuggestion();
    ASSERT_TRUE(sessionrules::advance(active(), " there"));
    active().renderedDisplayPlan->acceptedUnitCount = 1;
    active().latestDisplayPlan = active().renderedDisplayPlan;
    const AutocompleteSessionUpdate waiting = read("Hi th", 3);
    EXPECT_EQ(decisionNames(waiting), Names{"surface.waitingForAcceptedDraftProof"});
    EXPECT_EQ(active().lastProvenDraft, "Hi th");
    EXPECT_EQ(active().pendingAcceptedText, "ere");

    const AutocompleteSessionUpdate proven = read("Hi there", 4);
    EXPECT_EQ(active().pendingAcceptedText, "");
    EXPECT_EQ(active().lastProvenDraft, "Hi there");
    EXPECT_TRUE(active().restorableConsumedSegments.empty());
    // The read that shows all of the accepted text settles it; the rendered plan offers its next unit.
    const SuggestionAcceptanceCaptureContract next = testing::captureFor(active().displayID, "notes:1", 2, 2, " is");
    EXPECT_EQ(proven.exactPhysicalAcceptanceSettlement, AutocompleteExactPhysicalAcceptanceSettlement::ready(next));
    EXPECT_EQ(proven.tabCapture, AutocompleteTabCaptureUpdate::available(next));
    EXPECT_EQ(decisionNames(proven), Names{"surface.recheckedActive"});

    // A projected read never settles an acceptance.
    ASSERT_TRUE(sessionrules::advance(active(), " is"));
    active().renderedDisplayPlan->acceptedUnitCount = 2;
    active().latestDisplayPlan = active().renderedDisplayPlan;
    SuggestionSurfaceState projected = readySurface("notes:1", 5, "Hi there is");
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    const WritingAutocompleteContract beforeProof = WritingAutocompleteContract(
        {.surfaceID = "notes:1", .revisionId = 5, .promptPrefix = "Note: ", .promptProjectionConstraints = {}, .promptUserDraft = "Hi there", .userDraft = "Hi there is"});
    EXPECT_EQ(decisionNames(session.update(beforeProof, projected, std::nullopt)),
              Names{"surface.waitingForAcceptedDraftProof"});
    EXPECT_EQ(active().pendingAcceptedText, " is");
}

TEST_F(AutocompleteSessionUpdateRoadTest, UnhandledTextChangesFallThroughWithStateAndCountersAsTheyWere) {
    showRenderedSuggestion();
    const SuggestionSurfaceState before = readySurface("notes:1", 2, "Hi");
    const SuggestionSurfaceState after = readySurface("notes:1", 2, "Hi!");
    Session plain = session;
    const AutocompleteSessionUpdate expected = plain.update(writingContract(after), after);
    const AutocompleteSessionUpdate routed =
        session.update(writingContract(after), after, SuggestionInteraction::surfaceTextChanged(before, after));
    EXPECT_EQ(routed, expected);
    EXPECT_EQ(session, plain);
}

TEST_F(AutocompleteSessionUpdateRoadTest, OtherInteractionsAreHandledWithoutTheContract) {
    showRenderedSuggestion();
    const SuggestionSurfaceState surface = readySurface("notes:1", 2, "Hi");
    const AutocompleteSessionUpdate dismissed =
        session.update(writingContract(surface), surface, SuggestionInteraction::dismiss("notes:1", 2));
    EXPECT_EQ(decisionNames(dismissed), Names{"candidate.terminal"});
    EXPECT_EQ(dismissed.clearSurfaceID, "notes:1");
    EXPECT_TRUE(session.state.is<Session::State::Idle>());
    // Dismissing what is no longer there changes nothing.
    EXPECT_EQ(session.update(writingContract(surface), surface, SuggestionInteraction::dismiss("notes:1", 2)),
              AutocompleteSessionUpdate::unchanged());
}

TEST_F(AutocompleteSessionUpdateRoadTest, RestartingTheActiveInitialRequestUsesItsCurrentPrompt) {
    showRenderedSuggestion();
    Session::ActiveSuggestion suggestion = active();
    ASSERT_TRUE(sessionrules::advance(suggestion, " there"));
    suggestion.promptCapacityFallback = WritingPromptCapacityFallback{.serializedPromptPrefix = "N: "};

    const AutocompleteSessionUpdate restart = session.restartActiveInitial(suggestion, "typedAheadDiverged");
    EXPECT_EQ(restart, AutocompleteSessionUpdate::make(
                           {.display = AutocompleteDisplayUpdate::clear(),
                            .modelRequest = AutocompleteModelRequest{.id = 2,
                                                                     .surfaceID = "notes:1",
                                                                     .revisionId = 2,
                                                                     .prompt = "Note: Hi there",
                                                                     .requiredPromptSuffix = "Hi there",
                                                                     .capacityFallbackPrompt = "N: Hi there",
                                                                     .generationPolicy = {.maxChunkTokens = 5}},
                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::replaceActiveRequest,
                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                            .surfaceProof = readySurface("notes:1", 2, "Hi"),
                            .clearSurfaceID = "notes:1",
                            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                            .decisions = {AutocompleteSessionDecision("model.initialRequestReanchored"),
                                          AutocompleteSessionDecision("model.initialRequest")}}));
    const Session::WaitingInitial& waiting = *session.state.as<Session::WaitingInitial>();
    EXPECT_EQ(waiting.draft, "Hi");
    EXPECT_EQ(waiting.promptUserDraft, "Hi there");
    EXPECT_EQ(waiting.placement, testing::placement(400));
    EXPECT_EQ(waiting.inFlightProvenPrefix, std::nullopt);

    // Without injection there is no placement to keep; the next restart takes the next identifier.
    suggestion.surfaceProof.canInject = false;
    const AutocompleteSessionUpdate second = session.restartActiveInitial(suggestion, "again");
    EXPECT_EQ(second.modelRequest->id, 3u);
    EXPECT_EQ(session.state.as<Session::WaitingInitial>()->placement, std::nullopt);
}

TEST(AutocompleteInitialProgressTest, StreamedPrefixesAreJudgedBeforeTheyMayShow) {
    Session session = makeSession();
    const SuggestionSurfaceState surface = readySurface("notes:1", 1, "Hi");
    session.update(writingContract(surface), surface, std::nullopt);
    Session::WaitingInitial waiting = *session.state.as<Session::WaitingInitial>();
    const auto prefix = [](std::vector<std::string> tokens, std::optional<Termination> termination = std::nullopt,
                           std::optional<int64_t> sampled = std::nullopt) {
        const auto count = static_cast<int64_t>(tokens.size());
        return AutocompleteProvenModelPrefix{.requestID = 1,
                                             .generatedPrefix = testing::joinedTokens(tokens),
                                             .sampledTokenCount = sampled.value_or(count),
                                             .facts = testing::distributionFacts(tokens, termination)};
    };
    using Evaluation = Session::InitialProgressEvaluation;
    using Hold = Session::ProgressiveHoldReason;
    const Evaluation invalid{Evaluation::Held{
        std::nullopt, Hold::evidence(Session::ProgressiveEvidenceHoldReason::invalidProvenPrefixInvariant)}};

    EXPECT_EQ(session.evaluateInitialProgress(prefix({}), waiting), std::nullopt);
    EXPECT_EQ(session.evaluateInitialProgress(prefix({" there"}, Termination::stopToken), waiting), invalid);
    EXPECT_EQ(session.evaluateInitialProgress(prefix({" there"}, std::nullopt, 2), waiting), invalid);
    AutocompleteProvenModelPrefix uncovered = prefix({" there"});
    uncovered.generatedPrefix = " therefore";
    EXPECT_EQ(session.evaluateInitialProgress(uncovered, waiting), invalid);

    const std::optional<Evaluation> first = session.evaluateInitialProgress(prefix({" there"}), waiting);
    ASSERT_TRUE(first && first->is<Evaluation::Candidate>());
    waiting.inFlightProvenPrefix = first->as<Evaluation::Candidate>()->prefix;
    // The same text again, or one that does not extend it: nothing to judge.
    EXPECT_EQ(session.evaluateInitialProgress(prefix({" there"}), waiting), std::nullopt);
    EXPECT_EQ(session.evaluateInitialProgress(prefix({" where"}), waiting), std::nullopt);

    // A silent request holds every candidate.
    Session::WaitingInitial silent = waiting;
    silent.isSilent = true;
    const std::optional<Evaluation> held = session.evaluateInitialProgress(prefix({" there", " is"}), silent);
    ASSERT_TRUE(held && held->is<Evaluation::Held>());
    EXPECT_EQ(held->as<Evaluation::Held>()->reason, Hold::lifecycle(Session::ProgressiveLifecycleHoldReason::silentInitial));
    EXPECT_EQ(held->as<Evaluation::Held>()->prefix->rawText, " there is");
    EXPECT_EQ(held->as<Evaluation::Held>()->prefix->admission, waiting.inFlightProvenPrefix->admission);

    // Typed text the model has not caught up with yet is waited for; typed text it contradicts restarts.
    Session::WaitingInitial typed = waiting;
    typed.inFlightProvenPrefix.reset();
    typed.promptUserDraft = "Hi there";
    typed.prompt = "Note: Hi there";
    const std::optional<Evaluation> awaiting = session.evaluateInitialProgress(prefix({" the"}), typed);
    ASSERT_TRUE(awaiting && awaiting->is<Evaluation::Held>());
    EXPECT_EQ(awaiting->as<Evaluation::Held>()->reason,
              Hold::lifecycle(Session::ProgressiveLifecycleHoldReason::typedAheadAwaitingMoreBytes));
    const std::optional<Evaluation> diverged = session.evaluateInitialProgress(prefix({" where"}), typed);
    ASSERT_TRUE(diverged && diverged->is<Evaluation::Restart>());
    EXPECT_EQ(diverged->as<Evaluation::Restart>()->reason, "typedAheadDivergedFromReturnedChunk");
    EXPECT_EQ(decisionNames(diverged->as<Evaluation::Restart>()->decisions), Names{"model.initialChunkDropped"});
    const std::optional<Evaluation> cut = session.evaluateInitialProgress(prefix({" there", " is"}), typed);
    ASSERT_TRUE(cut && cut->is<Evaluation::Candidate>());
    EXPECT_EQ(cut->as<Evaluation::Candidate>()->chunk.text, " is");
    EXPECT_EQ(decisionNames(cut->as<Evaluation::Candidate>()->decisions), Names{"model.initialChunkReconciled"});
    EXPECT_EQ(cut->as<Evaluation::Candidate>()->prefix.admission->promptUserDraft, "Hi there");

    // A user draft that no longer extends the request's re-anchors it.
    Session::WaitingInitial deleted = waiting;
    deleted.promptUserDraft = "H";
    const std::optional<Evaluation> reanchor = session.evaluateInitialProgress(prefix({" there", " is"}), deleted);
    ASSERT_TRUE(reanchor && reanchor->is<Evaluation::Restart>());
    EXPECT_EQ(decisionNames(reanchor->as<Evaluation::Restart>()->decisions), Names{"model.initialRequestReanchored"});
}

TEST(AutocompleteInitialProgressTest, ReconciliationCutsTheChunkByWhatWasTypedSinceTheRequest) {
    Session session = makeSession();
    const Session::WaitingInitial waiting{.prompt = "Note: Hi th",
                                          .promptUserDraft = "Hi th",
                                          .request = {.prompt = "Note: Hi"},
                                          .requestContext = {.promptUserDraft = "Hi"}};
    const Session::NormalizedModelChunk chunk{.text = "  there",
                                              .facts = modelEvidence({"  there"}, Termination::stopToken),
                                              .factsSource = Session::ModelChunkFactsSource::modelChunk};
    using Reconciliation = Session::InitialChunkReconciliation;
    const Reconciliation reconciled = session.reconcileInitialChunk(chunk, waiting);
    ASSERT_TRUE(reconciled.is<Reconciliation::Reconciled>());
    EXPECT_EQ(reconciled.as<Reconciliation::Reconciled>()->chunk.text, "ere");
    EXPECT_EQ(reconciled.as<Reconciliation::Reconciled>()->chunk.factsSource,
              Session::ModelChunkFactsSource::inheritedFromTypedAheadChunk);
    EXPECT_EQ(decisionNames(reconciled.as<Reconciliation::Reconciled>()->decisions), Names{"model.initialChunkReconciled"});
    Session::NormalizedModelChunk bare = chunk;
    bare.facts.reset();
    EXPECT_EQ(session.reconcileInitialChunk(bare, waiting).as<Reconciliation::Reconciled>()->chunk.factsSource,
              Session::ModelChunkFactsSource::unavailable);

    const auto droppedReason = [&](std::string promptUserDraft) {
        Session::WaitingInitial typed = waiting;
        typed.promptUserDraft = std::move(promptUserDraft);
        const Reconciliation result = session.reconcileInitialChunk(chunk, typed);
        return result.is<Reconciliation::Dropped>() ? result.as<Reconciliation::Dropped>()->reason : "kept";
    };
    EXPECT_EQ(droppedReason("Hi there"), "typedAheadConsumedReturnedChunk");
    EXPECT_EQ(droppedReason("Hi there you"), "typedAheadAlreadyPassedReturnedChunk");
    EXPECT_EQ(droppedReason("Hi where"), "typedAheadDivergedFromReturnedChunk");
    EXPECT_EQ(droppedReason("H"), "latestPromptUserDraftNoLongerExtendsRequestPromptUserDraft");
    EXPECT_EQ(droppedReason("Hi"), "kept");

    Session::ActiveSuggestion accepted{.lastProvenDraft = "Hi", .pendingAcceptedText = " there"};
    EXPECT_EQ(sessionrules::waitingInitialSnapshot(accepted, {}).draft, "Hi there");
    EXPECT_FALSE(sessionrules::waitingInitialSnapshot(accepted, {}).isSilent);
}

}  // namespace
}  // namespace corvaline
