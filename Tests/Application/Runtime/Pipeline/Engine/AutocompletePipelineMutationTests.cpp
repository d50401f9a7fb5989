// Session-mutation tickets, guards and commit fences; the deferred physical clear and its retry;
// construction over a hand-off already showing, physical clears, and teardown with a waiter.

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

const Tokens kAnswer{" world", " again", " today", " and", " more"};

class AutocompletePipelineMutationTest : public PipelineTest {
protected:
    // "Hello" with the model's answer on screen.
    void showHello() {
        makePipeline();
        ASSERT_EQ(updateNow(readySurface("Hello")), RuntimeAutocompletePipelineMutationResult::committed);
        model->finish(*lastRun(), chunkOutcome(1, kAnswer));
        run();
        ASSERT_TRUE(output->screen);
    }

    Task<bool> startRetry() {
        return Task<bool>::start([target = pipeline]() -> Async<bool> { co_return co_await target->retryDeferredDisplayCommit(); });
    }
};

TEST_F(AutocompletePipelineMutationTest, TheFirstTicketIsOneAndACancelledUpdateSkipsWithoutWaiting) {
    makePipeline();
    EXPECT_EQ(pipeline->sessionMutationGeneration(), 0u);
    EXPECT_EQ(updateNow(readySurface("Hello")), RuntimeAutocompletePipelineMutationResult::committed);
    EXPECT_EQ(pipeline->sessionMutationGeneration(), 1u);

    // The prefix's show holds the model progress's ticket inside the render.
    output->holdRenders = true;
    model->stream(*lastRun(), {provenPrefix(1, {" world", " again", " today"})});
    run();
    ASSERT_TRUE(output->heldRender);
    EXPECT_EQ(pipeline->sessionMutationGeneration(), 2u);

    auto cancelled = startUpdate(readySurface("Hello w", 2));
    cancelled.cancel();
    run();
    ASSERT_TRUE(cancelled.isFinished());
    EXPECT_EQ(cancelled.result(), RuntimeAutocompletePipelineMutationResult::skipped);
    EXPECT_EQ(pipeline->sessionMutationGeneration(), 2u);

    // An update arriving now waits for the running mutation, then runs.
    auto waiting = startUpdate(readySurface("Hello w", 2));
    run();
    EXPECT_FALSE(waiting.isFinished());
    output->releaseRender();
    run();
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_EQ(waiting.result(), RuntimeAutocompletePipelineMutationResult::committed);
    EXPECT_GE(pipeline->sessionMutationGeneration(), 3u);
}

TEST_F(AutocompletePipelineMutationTest, AGuardThatTurnsFalseChangesNothingAndLetsTheNextMutationRun) {
    // The guard is asked before the ticket, when it is granted and just before the change.
    for (int refusingAsk = 1; refusingAsk <= 3; ++refusingAsk) {
        SCOPED_TRACE(refusingAsk);
        makePipeline();
        const AutocompleteSession before = pipeline->session();
        auto asks = std::make_shared<int>(0);
        auto refused = startUpdate(readySurface("Hello"), std::nullopt, [asks, refusingAsk] { return ++*asks < refusingAsk; });
        run();
        ASSERT_TRUE(refused.isFinished());
        EXPECT_EQ(refused.result(), RuntimeAutocompletePipelineMutationResult::skipped);
        EXPECT_EQ(*asks, refusingAsk);
        EXPECT_EQ(pipeline->session(), before);
        EXPECT_TRUE(model->runs.empty());
        EXPECT_EQ(pipeline->sessionMutationGeneration(), refusingAsk == 1 ? 0u : 1u);

        EXPECT_EQ(updateNow(readySurface("Hello")), RuntimeAutocompletePipelineMutationResult::committed);
        EXPECT_EQ(model->runs.size(), 1u);
        model->finish(*lastRun(), AutocompleteModelExecutionOutcome::cancelled());
        run();
        model->runs.clear();
    }
}

TEST_F(AutocompletePipelineMutationTest, AFenceMovedByTypingLeavesTheSessionAsItWas) {
    constexpr int32_t process = 92202;
    makePipeline();
    const RuntimeHostTextMutationCommitFence fence{.processIdentifier = process,
                                                   .snapshot = HostTextMutationCaptureFence::snapshot(process)};
    (void)HostTextMutationCaptureFence::State::recordMutation(process);
    const AutocompleteSession before = pipeline->session();
    EXPECT_EQ(updateNow(readySurface("Hello"), fence), RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence);
    EXPECT_EQ(pipeline->session(), before);
    EXPECT_TRUE(model->runs.empty());
    EXPECT_FALSE(pipeline->currentSurfaceProof());

    const RuntimeHostTextMutationCommitFence fresh{.processIdentifier = process,
                                                   .snapshot = HostTextMutationCaptureFence::snapshot(process)};
    EXPECT_EQ(updateNow(readySurface("Hello"), fresh), RuntimeAutocompletePipelineMutationResult::committed);
    EXPECT_EQ(model->runs.size(), 1u);
}

TEST_F(AutocompletePipelineMutationTest, ADeferredClearHoldsOrdinaryUpdatesUntilItsRetryResolvesIt) {
    showHello();
    const std::size_t publishedBefore = observedTabCaptures.size();
    gate->holdsPhysicalInput = true;

    // The field was emptied: the clear must wait for the held input, and carries its model
    // scheduling and Tab capture with it.
    const SuggestionSurfaceState empty = readySurface("", 2);
    AutocompleteSession rehearsal = pipeline->session();
    const AutocompleteSessionUpdate clearing = rehearsal.update(writingContract(empty), empty, std::nullopt);
    ASSERT_TRUE(clearing.display.is<AutocompleteDisplayUpdate::Clear>());
    EXPECT_EQ(updateNow(empty), RuntimeAutocompletePipelineMutationResult::committed);
    EXPECT_TRUE(output->screen);
    EXPECT_EQ(model->runs.size(), 1u) << "the model scheduling waits for the clear";
    EXPECT_EQ(observedTabCaptures.size(), publishedBefore);

    auto ordinary = startUpdate(readySurface("Hi", 3));
    run();
    EXPECT_FALSE(ordinary.isFinished());

    // The retry overtakes it; its clear is held again and merges into the same settlement.
    auto stillHeld = startRetry();
    run();
    ASSERT_TRUE(stillHeld.isFinished());
    EXPECT_FALSE(stillHeld.result());
    EXPECT_FALSE(ordinary.isFinished());
    EXPECT_TRUE(output->screen);
    EXPECT_EQ(model->runs.size(), 1u);

    gate->holdsPhysicalInput = false;
    auto resolved = startRetry();
    run();
    ASSERT_TRUE(resolved.isFinished());
    EXPECT_TRUE(resolved.result());
    EXPECT_FALSE(output->screen);
    EXPECT_FALSE(pipeline->physicallyRenderedSession());
    // The first update's Tab capture, then its blocked model scheduling.
    ASSERT_GT(observedTabCaptures.size(), publishedBefore);
    EXPECT_EQ(observedTabCaptures[publishedBefore], clearing.tabCapture);
    ASSERT_GE(model->runs.size(), 2u);
    EXPECT_EQ(model->runs[1]->request.prompt, clearing.modelRequest->prompt);
    // Then the ordinary update runs.
    ASSERT_TRUE(ordinary.isFinished());
    EXPECT_EQ(ordinary.result(), RuntimeAutocompletePipelineMutationResult::committed);
}

TEST_F(AutocompletePipelineMutationTest, ADeferredClearTheSessionNoLongerKnowsFallsBackToClearingItsSurface) {
    // A second runtime on the same hand-off: its ledger never saw the suggestion another put there.
    makePipeline();
    std::shared_ptr<AutocompletePipeline> other = std::make_shared<AutocompletePipeline>(
        std::make_shared<FixedWidthMeasurer>(), AutocompleteSessionConfiguration(5, 4), collaborators());
    ASSERT_EQ(updateNow(readySurface("Hello")), RuntimeAutocompletePipelineMutationResult::committed);
    model->finish(*lastRun(), chunkOutcome(1, kAnswer));
    run();
    ASSERT_TRUE(output->screen);
    std::swap(pipeline, other);

    gate->holdsPhysicalInput = true;
    ASSERT_EQ(updateNow(readySurface("", 2)), RuntimeAutocompletePipelineMutationResult::committed);
    ASSERT_TRUE(output->screen);
    AutocompleteSession rehearsal = pipeline->session();
    ASSERT_EQ(rehearsal.retryDeferredDisplayCommit(), AutocompleteSessionUpdate::unchanged());
    const std::size_t clearsBefore = output->clearedSurfaces.size();

    auto held = startRetry();
    run();
    ASSERT_TRUE(held.isFinished());
    EXPECT_FALSE(held.result());
    EXPECT_TRUE(output->screen);

    gate->holdsPhysicalInput = false;
    auto resolved = startRetry();
    run();
    ASSERT_TRUE(resolved.isFinished());
    EXPECT_TRUE(resolved.result());
    EXPECT_FALSE(output->screen);
    ASSERT_EQ(output->clearedSurfaces.size(), clearsBefore + 1);
    EXPECT_EQ(output->clearedSurfaces.back(), std::optional<std::string>(kSurface));
    other.reset();
}

TEST_F(AutocompletePipelineMutationTest, OnlyAProoflessCacheKeepingClearOfTheAcceptedSurfaceIsSoft) {
    makePipeline();
    const auto clear = [](std::optional<std::string> surfaceID) {
        AutocompleteSessionUpdate update = AutocompleteSessionUpdate::clear();
        update.clearSurfaceID = std::move(surfaceID);
        update.requiredReadScope = AutocompleteReadScope::surfaceOnly;
        return update;
    };
    EXPECT_FALSE(pipeline->isSoftSameSurfaceClear(clear(std::nullopt))) << "no accepted proof";

    updateNow(readySurface("Hello"));
    ASSERT_TRUE(pipeline->currentSurfaceProof());
    EXPECT_TRUE(pipeline->isSoftSameSurfaceClear(clear(std::nullopt)));
    EXPECT_TRUE(pipeline->isSoftSameSurfaceClear(clear(std::string(kSurface))));
    EXPECT_FALSE(pipeline->isSoftSameSurfaceClear(clear(std::string("mail:reply"))));
    AutocompleteSessionUpdate invalidating = clear(std::nullopt);
    invalidating.cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache;
    EXPECT_FALSE(pipeline->isSoftSameSurfaceClear(invalidating));
    AutocompleteSessionUpdate fullRead = clear(std::nullopt);
    fullRead.requiredReadScope = AutocompleteReadScope::fullContext;
    EXPECT_FALSE(pipeline->isSoftSameSurfaceClear(fullRead));
    AutocompleteSessionUpdate proven = clear(std::nullopt);
    proven.surfaceProof = readySurface("Hello");
    EXPECT_FALSE(pipeline->isSoftSameSurfaceClear(proven));
    AutocompleteSessionUpdate unchanged = clear(std::nullopt);
    unchanged.display = AutocompleteDisplayUpdate::unchanged();
    EXPECT_FALSE(pipeline->isSoftSameSurfaceClear(unchanged));

    model->finish(*lastRun(), AutocompleteModelExecutionOutcome::cancelled());
    run();
    updateNow(readySurface(" \n ", 2));
    ASSERT_TRUE(pipeline->currentSurfaceProof());
    EXPECT_EQ(pipeline->currentSurfaceProof()->draft, " \n ");
    EXPECT_FALSE(pipeline->isSoftSameSurfaceClear(clear(std::nullopt))) << "nothing but white space in the field";
}

TEST_F(AutocompletePipelineMutationTest, ARetryWithNothingDeferredCommitsNothing) {
    makePipeline();
    auto retry = startRetry();
    run();
    ASSERT_TRUE(retry.isFinished());
    EXPECT_FALSE(retry.result());
    EXPECT_TRUE(output->clearedSurfaces.empty());
}

TEST_F(AutocompletePipelineMutationTest, ClearingThePhysicalDisplayReportsWhatHappened) {
    makePipeline();
    auto empty = Task<RuntimePhysicalSuggestionClearSettlement>::start(
        [target = pipeline]() -> Async<RuntimePhysicalSuggestionClearSettlement> {
            co_return co_await target->clearPhysicalSuggestionDisplay();
        });
    run();
    ASSERT_TRUE(empty.isFinished());
    EXPECT_EQ(empty.result(), RuntimePhysicalSuggestionClearSettlement::alreadyEmpty);
    EXPECT_TRUE(output->clearedSurfaces.empty());

    pipeline.reset();
    showHello();
    auto cleared = Task<RuntimePhysicalSuggestionClearSettlement>::start(
        [target = pipeline]() -> Async<RuntimePhysicalSuggestionClearSettlement> {
            co_return co_await target->clearPhysicalSuggestionDisplay();
        });
    run();
    ASSERT_TRUE(cleared.isFinished());
    EXPECT_EQ(cleared.result(), RuntimePhysicalSuggestionClearSettlement::cleared);
    EXPECT_FALSE(output->screen);
    EXPECT_FALSE(pipeline->session().physicalDisplayLedgerSnapshot().committedDisplayPlan);
    EXPECT_FALSE(pipeline->physicallyRenderedSession());
    EXPECT_EQ(name(RuntimePhysicalSuggestionClearSettlement::alreadyEmpty), "alreadyEmpty");
    EXPECT_EQ(runtimePhysicalSuggestionClearSettlement("deferred"), RuntimePhysicalSuggestionClearSettlement::deferred);
    EXPECT_FALSE(runtimePhysicalSuggestionClearSettlement("Deferred"));
    EXPECT_TRUE(confirmsPhysicalDisplayEmpty(RuntimePhysicalSuggestionClearSettlement::alreadyEmpty));
    EXPECT_FALSE(confirmsPhysicalDisplayEmpty(RuntimePhysicalSuggestionClearSettlement::deferred));
}

TEST_F(AutocompletePipelineMutationTest, APipelineBuiltOverAShowingHandoffAdoptsTheDisplay) {
    showHello();
    const SuggestionDisplayPlan shown = *coordinator->currentDisplayPlan();
    const AutocompleteSession showingSession = pipeline->session();

    // A fresh session cannot accept the plan: the display is adopted, with no physical shadow.
    auto fresh = std::make_shared<AutocompletePipeline>(std::make_shared<FixedWidthMeasurer>(),
                                                        AutocompleteSessionConfiguration(5, 4), collaborators());
    EXPECT_EQ(fresh->session().physicalDisplayLedgerSnapshot().committedDisplayPlan, shown);
    EXPECT_FALSE(fresh->physicallyRenderedSession());
    EXPECT_FALSE(fresh->hasPhysicallyRenderedDisplay());

    // A session holding the suggestion can: Tab acceptance has a shadow to work from.
    auto adopting = std::make_shared<AutocompletePipeline>(showingSession, collaborators());
    EXPECT_TRUE(adopting->physicallyRenderedSession());
    EXPECT_TRUE(adopting->hasPhysicallyRenderedDisplay());
}

TEST_F(AutocompletePipelineMutationTest, TearingDownWithAWaiterResumesItToFindThePipelineGone) {
    showHello();
    gate->holdsPhysicalInput = true;
    EXPECT_EQ(updateNow(readySurface("", 2)), RuntimeAutocompletePipelineMutationResult::committed);

    // Two callers wait behind the deferred clear, holding the pipeline only through their calls.
    const std::weak_ptr<AutocompletePipeline> weak = pipeline;
    const SuggestionSurfaceState typed = readySurface("Hi", 3);
    const WritingAutocompleteContract writing = writingContract(typed);
    auto updating = Task<RuntimeAutocompletePipelineMutationResult>::start(
        [weak, writing, typed]() -> Async<RuntimeAutocompletePipelineMutationResult> {
            std::shared_ptr<AutocompletePipeline> target = weak.lock();
            Async<RuntimeAutocompletePipelineMutationResult> updated =
                target->update(writing, typed, std::nullopt, std::nullopt, [] { return true; });
            target.reset();
            co_return co_await std::move(updated);
        });
    auto clearing = Task<RuntimePhysicalSuggestionClearSettlement>::start(
        [weak]() -> Async<RuntimePhysicalSuggestionClearSettlement> {
            std::shared_ptr<AutocompletePipeline> target = weak.lock();
            Async<RuntimePhysicalSuggestionClearSettlement> cleared = target->clearPhysicalSuggestionDisplay();
            target.reset();
            co_return co_await std::move(cleared);
        });
    run();
    EXPECT_FALSE(updating.isFinished());
    EXPECT_FALSE(clearing.isFinished());

    pipeline.reset();
    EXPECT_TRUE(weak.expired());
    run();
    ASSERT_TRUE(updating.isFinished());
    EXPECT_EQ(updating.result(), RuntimeAutocompletePipelineMutationResult::skipped);
    ASSERT_TRUE(clearing.isFinished());
    EXPECT_EQ(clearing.result(), RuntimePhysicalSuggestionClearSettlement::notCommitted);
    // The held clear never ran: what is on screen stays for the hand-off to settle.
    EXPECT_TRUE(output->screen);
}

}  // namespace
}  // namespace corvaline::pipeline_testing
