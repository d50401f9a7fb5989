// A full update through to a suggestion on screen: the model road, the mailbox, the render
// feedback with its authorization rule, and the placement refit.

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

constexpr int32_t kProcess = 92201;
const Tokens kAnswer{" world", " again", " today", " and", " more"};

class AutocompletePipelineShowTest : public PipelineTest {
protected:
    // "Hello" read under a settled fence; the model's run waits.
    void startHello() {
        makePipeline();
        ASSERT_EQ(updateNow(readySurface("Hello")), RuntimeAutocompletePipelineMutationResult::committed);
        ASSERT_EQ(model->runs.size(), 1u);
    }
};

TEST_F(AutocompletePipelineShowTest, AFencedUpdateStreamsOnlyTheNewestPrefixAndCommitsTheRenderedChunk) {
    makePipeline();
    EXPECT_EQ(pipeline->preferredReadScope(), AutocompleteReadScope::fullContext);
    const RuntimeHostTextMutationCommitFence fence{.processIdentifier = kProcess,
                                                   .snapshot = HostTextMutationCaptureFence::snapshot(kProcess)};
    // Three prefixes offered from the model's thread before the pipeline's consumer has had a
    // turn: the mailbox's stream keeps only the newest.
    model->prefixesAtStart = {provenPrefix(1, {" world"}), provenPrefix(1, {" world", " again"}),
                              provenPrefix(1, {" world", " again", " today", " and"})};
    EXPECT_EQ(updateNow(readySurface("Hello"), fence), RuntimeAutocompletePipelineMutationResult::committed);
    ASSERT_EQ(model->runs.size(), 1u);
    EXPECT_EQ(model->runs[0]->request.prompt, "Notes:\nHello");

    // Only the third prefix reached the session: its proven words are on screen.
    ASSERT_EQ(output->rendered.size(), 1u);
    EXPECT_EQ(output->rendered[0].suggestionText(), " world again today");
    EXPECT_EQ(telemetry->suggestionsShown, 1);

    model->finish(*lastRun(), chunkOutcome(1, kAnswer));
    run();

    ASSERT_EQ(output->rendered.size(), 2u);
    const SuggestionDisplayPlan& shown = output->rendered[1];
    EXPECT_EQ(output->screen, shown.displayID());
    EXPECT_EQ(coordinator->currentDisplayPlan(), shown);
    // The ledger recorded the show as committed, and the physical shadow follows the screen.
    EXPECT_EQ(pipeline->session().physicalDisplayLedgerSnapshot().committedDisplayPlan, shown);
    EXPECT_EQ(pipeline->session().physicalDisplayLedgerSnapshot().pendingOperationCount, 0);
    ASSERT_TRUE(pipeline->physicallyRenderedSession());
    EXPECT_TRUE(pipeline->hasPhysicallyRenderedDisplay());
    EXPECT_TRUE(pipeline->hasVisibleRenderedDisplay());
    // Observers see the acceptance offered; the gate's own applier learns it from the hand-off.
    const AutocompleteTabCaptureUpdate offered = AutocompleteTabCaptureUpdate::available(shown.nextAcceptanceCapture());
    ASSERT_FALSE(observedTabCaptures.empty());
    EXPECT_EQ(observedTabCaptures.back(), offered);
    EXPECT_EQ(std::count(appliedTabCaptures.begin(), appliedTabCaptures.end(), offered), 0);
    // A suggestion already on screen was extended: still one shown suggestion.
    EXPECT_EQ(telemetry->suggestionsShown, 1);
    // The root read scope was committed against the accepted proof.
    EXPECT_EQ(pipeline->preferredReadScope(), AutocompleteReadScope::surfaceOnly);
    EXPECT_EQ(pipeline->fullContextReadRequestGeneration(), 0u);
    ASSERT_EQ(observedOutcomes.size(), 1u);
    EXPECT_EQ(observedOutcomes[0], chunkOutcome(1, kAnswer));

    auto idle = Task<void>::start([target = pipeline]() -> Async<void> { co_await target->waitForModelIdle(); });
    run();
    EXPECT_TRUE(idle.isFinished());
}

TEST_F(AutocompletePipelineShowTest, ARenderTheSessionWouldNotConfirmExactlyIsRejectedAndTheSessionRestoredFirst) {
    startHello();
    // The executor reports the render against a narrower line: the session would refit rather than
    // confirm, so the render may not stand.
    output->holdRenders = true;
    output->scriptedRenders.push_back([](ScriptedOutputExecutor& executor, const SuggestionDisplayPlan& plan,
                                         const SuggestionSurfaceState& proof, SuggestionRenderCommit& commit) {
        SuggestionSurfaceState narrower = proof;
        narrower.placementReadiness = SuggestionPlacementReadiness::ready(placement(60));
        return executor.show(plan, narrower, commit);
    });
    model->finish(*lastRun(), chunkOutcome(1, kAnswer));
    run();
    ASSERT_EQ(output->rendered.size(), 1u);
    const SuggestionDisplayPlan plan = output->rendered[0];
    AutocompleteSession expected = pipeline->session();
    output->releaseRender();
    run();

    (void)expected.handle(SuggestionInteraction::displayRenderRejected(plan.displayID(), plan.surfaceID(), plan.revisionId(),
                                                                       SuggestionRenderRejectionReason::renderProofRejected()),
                          std::nullopt);
    EXPECT_EQ(pipeline->session().state, expected.state);
    EXPECT_FALSE(output->screen);
    EXPECT_FALSE(coordinator->currentDisplayPlan());
    EXPECT_FALSE(pipeline->session().physicalDisplayLedgerSnapshot().committedDisplayPlan);
    EXPECT_FALSE(pipeline->physicallyRenderedSession());
    EXPECT_EQ(telemetry->suggestionsShown, 0);
    // The rejection's feedback left no accepted proof: the next read is a full one.
    EXPECT_EQ(pipeline->preferredReadScope(), AutocompleteReadScope::fullContext);
    EXPECT_GE(pipeline->fullContextReadRequestGeneration(), 1u);
}

TEST_F(AutocompletePipelineShowTest, APlacementChangeRefitsOnceInsideTheSameTransaction) {
    startHello();
    output->scriptedRenders.push_back(ScriptedOutputExecutor::reportPlacementChange(readySurface("Hello", 1, placement(120))));
    model->finish(*lastRun(), chunkOutcome(1, kAnswer));
    run();

    ASSERT_EQ(output->rendered.size(), 2u);
    const SuggestionDisplayPlan& refitted = output->rendered[1];
    EXPECT_NE(refitted.displayID(), output->rendered[0].displayID());
    EXPECT_EQ(refitted.suggestionText(), " world again");
    EXPECT_EQ(output->screen, refitted.displayID());
    EXPECT_EQ(pipeline->session().physicalDisplayLedgerSnapshot().committedDisplayPlan, refitted);
    EXPECT_TRUE(pipeline->physicallyRenderedSession());
    EXPECT_EQ(telemetry->suggestionsShown, 1);
    // One read-scope commit, by the outer apply, against the refit's proof.
    EXPECT_EQ(pipeline->preferredReadScope(), AutocompleteReadScope::surfaceOnly);
    EXPECT_EQ(pipeline->fullContextReadRequestGeneration(), 0u);
    EXPECT_EQ(observedTabCaptures.back(), AutocompleteTabCaptureUpdate::available(refitted.nextAcceptanceCapture()));
}

TEST_F(AutocompletePipelineShowTest, ASecondPlacementChangeInsideTheRefitRejectsTheRefittedPlan) {
    startHello();
    output->scriptedRenders.push_back(ScriptedOutputExecutor::reportPlacementChange(readySurface("Hello", 1, placement(120))));
    output->scriptedRenders.push_back(ScriptedOutputExecutor::reportPlacementChange(readySurface("Hello", 1, placement(90))));
    output->holdRenders = true;
    model->finish(*lastRun(), chunkOutcome(1, kAnswer));
    run();
    output->releaseRender();
    run();
    ASSERT_EQ(output->rendered.size(), 2u);
    const SuggestionDisplayPlan refitted = output->rendered[1];
    AutocompleteSession expected = pipeline->session();
    const SuggestionInteraction secondChange = SuggestionInteraction::displayPlacementChanged(
        refitted.displayID(), refitted.surfaceID(), refitted.revisionId(), readySurface("Hello", 1, placement(90)));
    const AutocompleteSessionUpdate refitAgain = expected.handle(secondChange, std::nullopt);
    ASSERT_TRUE(refitAgain.display.shownPlan()) << "the session would refit again";
    (void)expected.handle(SuggestionInteraction::displayRenderRejected(
                              refitAgain.display.shownPlan()->displayID(), refitAgain.display.shownPlan()->surfaceID(),
                              refitAgain.display.shownPlan()->revisionId(),
                              SuggestionRenderRejectionReason::renderProof(
                                  SuggestionRenderProofRejection::placementChangedRequiresRefit)),
                          std::nullopt);
    output->releaseRender();
    run();

    EXPECT_EQ(output->rendered.size(), 2u);
    EXPECT_EQ(pipeline->session().state, expected.state);
    EXPECT_FALSE(output->screen);
    EXPECT_FALSE(pipeline->session().physicalDisplayLedgerSnapshot().committedDisplayPlan);
    EXPECT_FALSE(pipeline->physicallyRenderedSession());
    EXPECT_EQ(telemetry->suggestionsShown, 0);
}

// The rule that decides whether a reported render may stand, for each kind of render outcome.
TEST(AutocompletePipelineRenderRuleTest, RenderFeedbackAuthorizesOnlyTheExactPhysicalOutcome) {
    const auto capture = [](uint64_t displayID) {
        return SuggestionAcceptanceCaptureContract{*SuggestionAcceptanceToken::make(displayID, kSurface, 1, 1, " world"),
                                                   SuggestionAcceptanceDispatchReadiness::ready};
    };
    const auto plan = [&](uint64_t displayID, const std::string& draft = "Hello") {
        return *SuggestionDisplayPlan::make(displayID, kSurface, 1, draft, " world", {" world"}, 60, capture(displayID));
    };
    const SuggestionDisplayPlan expected = plan(4);
    const SuggestionSurfaceState current = readySurface("Hello", 1, placement(120));
    const auto feedback = [](AutocompleteDisplayUpdate display, AutocompleteTabCaptureUpdate tab,
                             std::optional<SuggestionSurfaceState> proof = std::nullopt) {
        AutocompleteSessionUpdate update = AutocompleteSessionUpdate::unchanged();
        update.display = std::move(display);
        update.tabCapture = std::move(tab);
        update.surfaceProof = std::move(proof);
        return update;
    };
    const auto rendered = [&](const SuggestionDisplayPlan& renderedPlan) {
        return SuggestionInteraction::displayRendered(renderedPlan.displayID(), kSurface, 1, renderedPlan, readySurface("Hello"));
    };
    const auto changed = [&](SuggestionSurfaceState proof, uint64_t displayID = 4) {
        return SuggestionInteraction::displayPlacementChanged(displayID, kSurface, 1, std::move(proof));
    };
    SuggestionSurfaceState readOnly = current;
    readOnly.canInject = false;
    SuggestionSurfaceState unplaced = current;
    unplaced.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    SuggestionSurfaceState otherDraft = current;
    otherDraft.draft = "Hello!";

    const auto offered = AutocompleteTabCaptureUpdate::available(expected.nextAcceptanceCapture());
    const auto unavailable = AutocompleteTabCaptureUpdate::unavailable();
    const auto unchanged = AutocompleteDisplayUpdate::unchanged();
    const auto clear = AutocompleteDisplayUpdate::clear();
    struct Case {
        const char* name;
        SuggestionInteraction interaction;
        AutocompleteSessionUpdate feedback;
        bool authorized;
    };
    const std::vector<Case> cases = {
        {"a rejection always stands",
         SuggestionInteraction::displayRenderRejected(4, kSurface, 1, SuggestionRenderRejectionReason::cannotInject()),
         feedback(clear, unavailable), true},
        {"the expected plan confirmed", rendered(expected), feedback(unchanged, offered), true},
        {"another plan rendered", rendered(plan(5)), feedback(unchanged, offered), false},
        {"confirmation that moves Tab elsewhere", rendered(expected),
         feedback(unchanged, AutocompleteTabCaptureUpdate::swallowUntilNextState()), false},
        {"confirmation that would show again", rendered(expected), feedback(AutocompleteDisplayUpdate::show(plan(5)), offered),
         false},
        {"placement change refitted under a new display", changed(current),
         feedback(AutocompleteDisplayUpdate::show(plan(5)), unavailable, current), true},
        {"placement change refitted under the same display", changed(current),
         feedback(AutocompleteDisplayUpdate::show(plan(4)), unavailable, current), false},
        {"placement change refitted for another draft", changed(current),
         feedback(AutocompleteDisplayUpdate::show(plan(5, "Hell")), unavailable, current), false},
        {"placement change cleared", changed(current), feedback(clear, unavailable, current), true},
        {"placement change cleared keeping Tab", changed(current), feedback(clear, offered, current), false},
        {"placement change left unchanged", changed(current), feedback(unchanged, unavailable, current), false},
        {"placement change of another display", changed(current, 9),
         feedback(AutocompleteDisplayUpdate::show(plan(5)), unavailable, current), false},
        {"placement change on another draft", changed(otherDraft),
         feedback(AutocompleteDisplayUpdate::show(plan(5)), unavailable, otherDraft), false},
        {"placement change where typing is impossible", changed(readOnly),
         feedback(AutocompleteDisplayUpdate::show(plan(5)), unavailable, readOnly), false},
        {"placement change without a placement", changed(unplaced),
         feedback(AutocompleteDisplayUpdate::show(plan(5)), unavailable, unplaced), false},
        {"placement change answered against another proof", changed(current),
         feedback(AutocompleteDisplayUpdate::show(plan(5)), unavailable, readySurface("Hello")), false},
        {"not a render outcome", SuggestionInteraction::dismiss(kSurface, 1), feedback(clear, unavailable), false},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(AutocompletePipelineTestAccess::renderFeedbackAuthorizesPhysicalOutcome(testCase.interaction,
                                                                                          testCase.feedback, expected),
                  testCase.authorized)
            << testCase.name;
    }
}

}  // namespace
}  // namespace corvaline::pipeline_testing
