#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"

#include "Tests/Platform/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

InferenceExecutionRequest scriptedRequest(std::string id = "run-1", int64_t budget = 8) {
    return InferenceExecutionRequest{.prompt = "Hello",
                                     .maximumTokenCount = budget,
                                     .cacheScope = InferenceCacheScope("surface"),
                                     .cancellationID = {std::move(id)}};
}

class ScriptedEngineTest : public ::testing::Test {
protected:
    ScriptedEngineTest() {
        previous = InferenceEngine::replaceSharedForTesting(InferenceEngine::make(backend));
        auto task = Task<bool>::start([]() -> Async<bool> {
            auto engine = InferenceEngine::shared();
            co_await engine->load();
            co_return co_await engine->ready();
        });
        EXPECT_TRUE(testing::drive(executor, task));
        EXPECT_TRUE(task.result());
    }
    ~ScriptedEngineTest() override { InferenceEngine::replaceSharedForTesting(previous); }

    // Starts a run on the shared engine; every event (progress and result) lands in `events`.
    Task<InferenceExecutionResult> start(InferenceExecutionRequest request) {
        auto log = events;
        return Task<InferenceExecutionResult>::start([request, log]() -> Async<InferenceExecutionResult> {
            auto onProgress = [log](const InferenceProvenPrefixProgress& progress) {
                log->push_back("progress:" + progress.generatedPrefix);
            };
            InferenceExecutionResult result = co_await InferenceEngine::shared()->executeRaw(request, onProgress);
            log->push_back("result:" + std::string(name(result.status)));
            co_return result;
        });
    }

    TestExecutor executor;
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    std::shared_ptr<InferenceEngine> previous;
    std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();
};

TEST_F(ScriptedEngineTest, PlaysItsPrefixesInOrderBeforeTheResult) {
    backend->enqueue({.prefixes = {" see", " see you", " see you soon"}});
    auto task = start(scriptedRequest());
    ASSERT_TRUE(testing::drive(executor, task));
    const std::vector<std::string> expected = {"progress: see", "progress: see you", "progress: see you soon",
                                               "result:completed"};
    EXPECT_EQ(*events, expected);
    EXPECT_EQ(task.result().text, " see you soon");
    ASSERT_TRUE(task.result().facts.has_value());
    EXPECT_EQ(task.result().facts->generationTermination(), InferenceGenerationTermination::stopToken);
    EXPECT_EQ(task.result().facts->visibleTokenFacts().size(), 3u);
    EXPECT_EQ(task.result().facts->visibleTokenFacts()[2].utf8Offset, 8);
    ASSERT_EQ(backend->requests().size(), 1u);
    EXPECT_EQ(backend->requests()[0].cancellationID.value, "run-1");
}

TEST_F(ScriptedEngineTest, MapsEachEnding) {
    struct Case {
        const char* what;
        ScriptedInferenceRun run;
        int64_t budget;
        InferenceExecutionStatus status;
        std::optional<std::string> reason;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"nothing generated", {}, 8, InferenceExecutionStatus::notGenerated, "emptyGeneration", ""},
        {"the budget ends it", {.prefixes = {" a", " a b", " a b c"}}, 2, InferenceExecutionStatus::completed, std::nullopt, " a b"},
        {"a scripted failure", {.prefixes = {" a"}, .finalStatus = InferenceExecutionStatus::failed, .reason = "overloaded"}, 8, InferenceExecutionStatus::failed, "overloaded", " a"},
        {"not generated for a reason", {.finalStatus = InferenceExecutionStatus::notGenerated, .reason = "skipped"}, 8, InferenceExecutionStatus::notGenerated, "skipped", ""},
    };
    for (const Case& c : cases) {
        backend->enqueue(c.run);
        auto task = start(scriptedRequest("id", c.budget));
        ASSERT_TRUE(testing::drive(executor, task)) << c.what;
        EXPECT_EQ(task.result().status, c.status) << c.what;
        EXPECT_EQ(task.result().reason, c.reason) << c.what;
        EXPECT_EQ(task.result().text, c.text) << c.what;
    }
}

TEST_F(ScriptedEngineTest, AGateHoldsTheRunUntilItOpens) {
    auto gate = std::make_shared<ScriptedInferenceGate>();
    backend->enqueue({.prefixes = {" one", " one two"}, .gate = gate, .gateAfterPrefixCount = 1});
    auto task = start(scriptedRequest());
    executor.runUntilIdle();
    EXPECT_FALSE(task.isFinished());
    EXPECT_EQ(*events, std::vector<std::string>{"progress: one"});
    gate->open();
    ASSERT_TRUE(testing::drive(executor, task));
    EXPECT_EQ(task.result().text, " one two");
}

TEST_F(ScriptedEngineTest, CancellingAHeldRunEndsItCancelledWithoutWaitingForTheGate) {
    auto gate = std::make_shared<ScriptedInferenceGate>();
    backend->enqueue({.prefixes = {" one", " one two"}, .gate = gate, .gateAfterPrefixCount = 1});
    auto task = start(scriptedRequest());
    executor.runUntilIdle();
    task.cancel();
    ASSERT_TRUE(testing::drive(executor, task));
    EXPECT_EQ(task.result().status, InferenceExecutionStatus::cancelled);
    EXPECT_EQ(task.result().text, " one");
    EXPECT_EQ(backend->finishedRuns(), std::vector<InferenceExecutionStatus>{InferenceExecutionStatus::cancelled});
    // The gate opening later changes nothing.
    gate->open();
    executor.runUntilIdle();
    EXPECT_EQ(events->back(), "result:cancelled");
}

TEST_F(ScriptedEngineTest, UnloadingEndsARunningGenerationAndLaterRunsFail) {
    auto gate = std::make_shared<ScriptedInferenceGate>();
    backend->enqueue({.prefixes = {" one", " one two"}, .gate = gate, .gateAfterPrefixCount = 1});
    auto task = start(scriptedRequest());
    executor.runUntilIdle();
    auto unload = Task<void>::start([]() { return InferenceEngine::shared()->unload(); });
    executor.runUntilIdle();
    gate->open();
    ASSERT_TRUE(testing::drive(executor, task));
    EXPECT_EQ(task.result().status, InferenceExecutionStatus::failed);
    EXPECT_EQ(task.result().reason, "modelUnloaded");
    EXPECT_EQ(backend->unloadCount(), 1);

    auto later = start(scriptedRequest("run-2"));
    ASSERT_TRUE(testing::drive(executor, later));
    EXPECT_EQ(later.result().reason, "modelNotLoaded");
}

TEST_F(ScriptedEngineTest, CacheRequestsReachTheBackendInOrder) {
    auto engine = InferenceEngine::shared();
    engine->requestCachePreservation({"a"});
    engine->requestCacheInvalidation(InferenceExecutionCancellationID{"b"});
    engine->requestCacheInvalidation(std::nullopt);
    executor.runUntilIdle();
    EXPECT_EQ(backend->preservations(), std::vector<InferenceExecutionCancellationID>{{"a"}});
    const std::vector<std::optional<InferenceExecutionCancellationID>> invalidations = {InferenceExecutionCancellationID{"b"},
                                                                                        std::nullopt};
    EXPECT_EQ(backend->invalidations(), invalidations);
}

TEST_F(ScriptedEngineTest, AFailedLoadIsReportedAndNotReady) {
    auto failing = ScriptedInferenceBackend::make();
    failing->setLoadFailure("The model files are not downloaded");
    auto engine = InferenceEngine::make(failing);
    auto task = Task<std::pair<bool, std::optional<std::string>>>::start(
        [engine]() -> Async<std::pair<bool, std::optional<std::string>>> {
            co_await engine->load();
            const bool ready = co_await engine->ready();
            co_return std::make_pair(ready, co_await engine->lastLoadFailureDescription());
        });
    ASSERT_TRUE(testing::drive(executor, task));
    EXPECT_FALSE(task.result().first);
    EXPECT_EQ(task.result().second, "The model files are not downloaded");
}

TEST_F(ScriptedEngineTest, APrewarmWaitsForAnIdleEngine) {
    auto engine = InferenceEngine::shared();
    auto prewarm = [&]() {
        auto task = Task<InferenceMicroPrewarmResult>::start([engine]() { return engine->microPrewarmIfProlongedIdle(60); });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    };
    executor.advance(std::chrono::seconds(59));
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::notIdleLongEnough);
    executor.advance(std::chrono::seconds(1));
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::prewarmed);
    EXPECT_EQ(backend->prewarmCount(), 1);

    // While a run goes on the engine is busy; its end counts as activity.
    auto gate = std::make_shared<ScriptedInferenceGate>();
    backend->enqueue({.prefixes = {" a"}, .gate = gate});
    executor.advance(std::chrono::seconds(60));
    auto run = start(scriptedRequest());
    executor.runUntilIdle();
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::busy);
    gate->open();
    ASSERT_TRUE(testing::drive(executor, run));
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::notIdleLongEnough);
    EXPECT_EQ(backend->prewarmCount(), 1);
}

TEST(ScriptedInferenceAnswers, ThePromptsEndingChoosesTheAnswerAndWhatItAlreadyTook) {
    const std::vector<ScriptedInferenceAnswer> answers = {
        {.promptEnding = "for the upd", .answer = "ate on the build"},
        {.promptEnding = "Thanks for the upd", .answer = "ated plan"},
        {.promptEnding = "See you", .answer = " tomorrow"},
    };
    struct Case {
        const char* prompt;
        std::vector<std::string> prefixes;  // empty: no answer
    };
    const Case cases[] = {
        // The longest ending wins.
        {"User: Thanks for the upd", {"ated", "ated plan"}},
        {"Notes for the upd", {"ate", "ate on", "ate on the", "ate on the build"}},
        // Typed into the answer: the rest of it.
        {"Notes for the upda", {"te", "te on", "te on the", "te on the build"}},
        {"Notes for the update on", {" the", " the build"}},
        {"See you", {" tomorrow"}},
        {"See you tom", {"orrow"}},
        // Past the answer, or away from it: nothing.
        {"Notes for the update on the build", {}},
        {"Notes for the upgrade", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto run = ScriptedInferenceBackend::answerRun(answers, c.prompt);
        if (c.prefixes.empty()) {
            EXPECT_FALSE(run.has_value()) << c.prompt;
        } else {
            ASSERT_TRUE(run.has_value()) << c.prompt;
            EXPECT_EQ(run->prefixes, c.prefixes) << c.prompt;
        }
    }
}

TEST_F(ScriptedEngineTest, AQueuedRunGoesBeforeTheAnswers) {
    backend->setAnswers({{.promptEnding = "Hello", .answer = " there"}});
    backend->enqueue({.prefixes = {" world"}});
    auto first = start(scriptedRequest("run-1"));
    ASSERT_TRUE(testing::drive(executor, first));
    EXPECT_EQ(first.result().text, " world");
    auto second = start(scriptedRequest("run-2"));
    ASSERT_TRUE(testing::drive(executor, second));
    EXPECT_EQ(second.result().text, " there");
}

}  // namespace
}  // namespace corvaline
