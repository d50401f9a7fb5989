#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/Application/Runtime/Pipeline/Engine/RealModelPipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

using Policy = AutocompleteCancellationCachePolicy;

constexpr const char* kDraft = "It was great to meet you as";

class AutocompletePipelineResetTest : public RealModelPipelineTest {
protected:
    // An idle session and an engine that has nothing cached.
    void forgetEverything() {
        EXPECT_TRUE(resetNow(std::nullopt, Policy::invalidateCache));
        runUntilModelIdle();
        executor->cancelExecution(std::nullopt, Policy::invalidateCache);
        run();
    }

    // An update whose generation is still running once the engine has chosen `tokens` tokens.
    void startGenerating(uint64_t revision, int tokens) {
        updateNow(readySurface(kDraft, revision));
        advanceTokens(tokens);
        ASSERT_EQ(executor->cancellationIDsByRequestID().size(), 1u) << "the generation is still running";
    }

    // How many model evaluations the same request costs from here, with the top-ups it leads to.
    uint64_t evaluationsOfTheEquivalentRequest(uint64_t revision) {
        run();
        const uint64_t before = backend->modelEvaluationCount();
        updateNow(readySurface(kDraft, revision));
        runUntilModelIdle();
        return backend->modelEvaluationCount() - before;
    }

    uint64_t evaluationsFromCold() {
        forgetEverything();
        return evaluationsOfTheEquivalentRequest(1);
    }
};

TEST_F(AutocompletePipelineResetTest, AnUpdateStreamsPrefixesAndEndsInAShownSuggestion) {
    updateNow(readySurface(kDraft));
    advanceTokens(2);
    // Proven prefixes reach the screen while the generation still runs.
    ASSERT_EQ(executor->cancellationIDsByRequestID().size(), 1u);
    EXPECT_TRUE(observedOutcomes.empty());
    EXPECT_FALSE(output->rendered.empty());

    runUntilModelIdle();
    // The first chunk; top-ups may follow it.
    ASSERT_FALSE(observedOutcomes.empty());
    const auto* chunk = observedOutcomes.front().as<AutocompleteModelExecutionOutcome::Chunk>();
    ASSERT_NE(chunk, nullptr);
    EXPECT_FALSE(chunk->chunk.text.empty());
    ASSERT_TRUE(output->screen.has_value());
    EXPECT_EQ(output->screen, output->rendered.back().displayID());
    EXPECT_FALSE(output->rendered.back().suggestionText().empty());
    EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::ActiveSuggestion>());
    EXPECT_EQ(telemetry->suggestionsShown, 1);
    EXPECT_TRUE(executor->cancellationIDsByRequestID().empty());
}

TEST_F(AutocompletePipelineResetTest, AResetWithoutASurfaceWhileTheAnswerIsAwaitedPreservesTheCache) {
    const uint64_t cold = evaluationsFromCold();
    ASSERT_GT(cold, 0u);

    forgetEverything();
    startGenerating(2, 0);
    ASSERT_TRUE(pipeline->session().state.is<AutocompleteSession::WaitingInitial>());
    EXPECT_TRUE(resetNow(std::nullopt));
    EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::State::Idle>());
    // What the cancelled generation evaluated is reused.
    EXPECT_LT(evaluationsOfTheEquivalentRequest(3), cold);
}

TEST_F(AutocompletePipelineResetTest, AResetNamingAnotherSurfaceOrOverridingInvalidatesTheCache) {
    const uint64_t cold = evaluationsFromCold();
    struct Case {
        const char* what;
        std::optional<std::string> surfaceID;
        std::optional<Policy> override;
    };
    const Case cases[] = {
        {"another surface", std::string("mail:compose"), std::nullopt},
        {"an override on the session's own surface", std::string(kSurface), Policy::invalidateCache},
    };
    uint64_t revision = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetEverything();
        startGenerating(revision++, 2);
        EXPECT_TRUE(resetNow(c.surfaceID, c.override));
        EXPECT_EQ(evaluationsOfTheEquivalentRequest(revision++), cold);
    }
}

TEST_F(AutocompletePipelineResetTest, ShouldContinueTurningFalseDuringTheClearKeepsTheSession) {
    updateNow(readySurface(kDraft));
    runUntilModelIdle();
    ASSERT_TRUE(output->screen.has_value());
    ASSERT_TRUE(pipeline->session().state.is<AutocompleteSession::ActiveSuggestion>());

    int asked = 0;
    const bool completed = resetNow(std::nullopt, std::nullopt, [&asked] { return ++asked == 1; });
    EXPECT_FALSE(completed);
    EXPECT_EQ(asked, 2);
    // The cancellation and the clear are done; the session keeps its state.
    EXPECT_FALSE(output->screen.has_value());
    ASSERT_FALSE(output->clearedSurfaces.empty());
    EXPECT_EQ(output->clearedSurfaces.back(), std::optional<std::string>(kSurface));
    EXPECT_FALSE(pipeline->currentSurfaceProof().has_value());
    EXPECT_FALSE(pipeline->session().physicalDisplayLedgerSnapshot().committedDisplayPlan.has_value());
    EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::ActiveSuggestion>());

    // Refused when the ticket is granted: nothing changes at all.
    updateNow(readySurface(kDraft, 2));
    runUntilModelIdle();
    const size_t clears = output->clearedSurfaces.size();
    EXPECT_FALSE(resetNow(std::nullopt, std::nullopt, [] { return false; }));
    EXPECT_EQ(output->clearedSurfaces.size(), clears);
    EXPECT_TRUE(pipeline->currentSurfaceProof().has_value());
}

TEST_F(AutocompletePipelineResetTest, ACompletedResetLeavesNothingBehind) {
    startGenerating(1, 2);
    ASSERT_TRUE(pipeline->currentSurfaceProof().has_value());
    EXPECT_TRUE(resetNow(std::nullopt));
    run();
    EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::State::Idle>());
    EXPECT_FALSE(pipeline->currentSurfaceProof().has_value());
    EXPECT_FALSE(pipeline->fullContextRecoveryObligation().has_value());
    EXPECT_FALSE(pipeline->session().physicalDisplayLedgerSnapshot().committedDisplayPlan.has_value());
    runUntilModelIdle();
    EXPECT_TRUE(executor->cancellationIDsByRequestID().empty());
    EXPECT_FALSE(output->screen.has_value());
}

TEST_F(AutocompletePipelineResetTest, CancellingRuntimeWorkWithoutASurfaceClearsOnlyTheAcceptedProofsSurface) {
    updateNow(readySurface(kDraft));
    runUntilModelIdle();
    ASSERT_TRUE(output->screen.has_value());
    ASSERT_TRUE(pipeline->currentSurfaceProof().has_value());
    const size_t clears = output->clearedSurfaces.size();

    std::shared_ptr<AutocompletePipeline> target = pipeline;
    auto cancel = Task<void>::start([target]() -> Async<void> {
        co_await target->cancelRuntimeWork(std::nullopt, "afterAcceptance", Policy::preserveCache, "test", false);
    });
    run();
    ASSERT_TRUE(cancel.isFinished());
    ASSERT_EQ(output->clearedSurfaces.size(), clears + 1);
    EXPECT_EQ(output->clearedSurfaces.back(), std::optional<std::string>(kSurface));
    EXPECT_FALSE(output->screen.has_value());
    EXPECT_FALSE(pipeline->currentSurfaceProof().has_value());
    EXPECT_FALSE(pipeline->session().physicalDisplayLedgerSnapshot().committedDisplayPlan.has_value());
    EXPECT_FALSE(pipeline->hasPhysicallyRenderedDisplay());
    // The session's state machine is not reset.
    EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::ActiveSuggestion>());

    // With the proof gone, nothing names a surface any more: the clear goes out without one.
    auto again = Task<void>::start([target]() -> Async<void> {
        co_await target->cancelRuntimeWork(std::nullopt, "afterAcceptance", Policy::preserveCache, "test", false);
    });
    run();
    ASSERT_TRUE(again.isFinished());
    if (output->clearedSurfaces.size() > clears + 1) {
        EXPECT_EQ(output->clearedSurfaces.back(), std::nullopt);
    }
}

}  // namespace
}  // namespace corvaline::pipeline_testing
