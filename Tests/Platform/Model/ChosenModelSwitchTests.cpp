// The engine puts the chosen model in place of the embedded one that stood in for it, between two
// runs: over scripted backends behind the fallback, on virtual time.

#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/Internal/FallbackInferenceBackend.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ScriptedInferenceBackend.h"

#include "Tests/Platform/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

const ModelReleaseDescriptor chosenModel{
    .name = "tiny-lab/TinyChat-1M", .version = "c0", .cacheNamespace = "tiny/c0", .identity = "tiny@c0"};
const ModelReleaseDescriptor embeddedModel{
    .name = "english-trigram", .version = "en-us", .cacheNamespace = "english-trigram/en-us", .identity = "trigram"};

InferenceExecutionRequest request(std::string id) {
    return InferenceExecutionRequest{
        .prompt = "Hello", .maximumTokenCount = 8, .cacheScope = InferenceCacheScope("surface"), .cancellationID = {std::move(id)}};
}

// The chosen model is not installed when the engine loads: the embedded one serves.
class ChosenModelSwitchTest : public ::testing::Test {
protected:
    ChosenModelSwitchTest() {
        ModelCacheConfiguration::setModelProblemSinkForTesting([this](const std::string& message) { problems.push_back(message); });
        chosen->setDescriptor(chosenModel);
        embedded->setDescriptor(embeddedModel);
        chosen->setLoadFailure("The model files are not downloaded");
        auto loaded = Task<void>::start([engine = engine]() -> Async<void> { co_await engine->load(); });
        EXPECT_TRUE(testing::drive(executor, loaded));
        EXPECT_EQ(serving(), embeddedModel);
        problems.clear();
    }
    ~ChosenModelSwitchTest() override { ModelCacheConfiguration::setModelProblemSinkForTesting(nullptr); }

    std::optional<ModelReleaseDescriptor> serving() {
        auto read = Task<std::optional<ModelReleaseDescriptor>>::start(
            [engine = engine]() -> Async<std::optional<ModelReleaseDescriptor>> { co_return co_await engine->loadedModelReleaseDescriptor(); });
        EXPECT_TRUE(testing::drive(executor, read));
        return read.result();
    }
    Task<InferenceExecutionResult> run(std::string id) {
        return Task<InferenceExecutionResult>::start([engine = engine, id]() -> Async<InferenceExecutionResult> {
            co_return co_await engine->executeRaw(request(id), nullptr);
        });
    }
    Task<void> switchToChosen() {
        return Task<void>::start([engine = engine]() -> Async<void> { co_await engine->switchToChosenModel(); });
    }
    static std::vector<std::string> ids(const ScriptedInferenceBackend& backend) {
        std::vector<std::string> ids;
        for (const auto& seen : backend.requests()) ids.push_back(seen.cancellationID.value);
        return ids;
    }

    TestExecutor executor;
    std::vector<std::string> problems;
    std::shared_ptr<ScriptedInferenceBackend> chosen = ScriptedInferenceBackend::make();
    std::shared_ptr<ScriptedInferenceBackend> embedded = ScriptedInferenceBackend::make();
    std::shared_ptr<InferenceEngine> engine =
        InferenceEngine::make(std::make_shared<model::FallbackInferenceBackend>(chosen, chosenModel.name, embedded));
};

TEST_F(ChosenModelSwitchTest, RunsInFlightFinishOnTheEmbeddedModelAndTheNextBeginsOnTheChosenOne) {
    // One run is held mid-generation; a second begins while it is.
    auto gate = std::make_shared<ScriptedInferenceGate>();
    embedded->enqueue({.prefixes = {" see", " see you"}, .gate = gate, .gateAfterPrefixCount = 1});
    embedded->enqueue({.prefixes = {" soon"}});
    auto held = run("held");
    executor.runUntilIdle();
    ASSERT_FALSE(held.isFinished());

    chosen->setLoadFailure(std::nullopt);
    auto switched = switchToChosen();
    executor.runUntilIdle();
    auto overlapping = run("overlapping");
    ASSERT_TRUE(testing::drive(executor, overlapping));
    // Not while a generation is going: nothing was loaded or freed yet.
    EXPECT_FALSE(switched.isFinished());
    EXPECT_EQ(chosen->loadCount(), 1);
    EXPECT_EQ(embedded->unloadCount(), 0);
    EXPECT_EQ(overlapping.result().text, " soon");

    gate->open();
    ASSERT_TRUE(testing::drive(executor, held));
    ASSERT_TRUE(testing::drive(executor, switched));
    EXPECT_EQ(held.result().status, InferenceExecutionStatus::completed);
    EXPECT_EQ(held.result().text, " see you");
    EXPECT_EQ(embedded->finishedRuns(), (std::vector<InferenceExecutionStatus>{InferenceExecutionStatus::completed,
                                                                               InferenceExecutionStatus::completed}));
    EXPECT_EQ(chosen->loadCount(), 2);
    EXPECT_EQ(embedded->unloadCount(), 1);
    EXPECT_EQ(serving(), chosenModel);

    chosen->enqueue({.prefixes = {" there"}});
    auto after = run("after");
    ASSERT_TRUE(testing::drive(executor, after));
    EXPECT_EQ(after.result().text, " there");
    EXPECT_EQ(ids(*embedded), (std::vector<std::string>{"held", "overlapping"}));
    EXPECT_EQ(ids(*chosen), (std::vector<std::string>{"after"}));
    EXPECT_TRUE(problems.empty());

    // Switched once: asking again loads nothing.
    auto again = switchToChosen();
    ASSERT_TRUE(testing::drive(executor, again));
    EXPECT_EQ(chosen->loadCount(), 2);
    EXPECT_EQ(serving(), chosenModel);
}

TEST_F(ChosenModelSwitchTest, AChosenModelThatStillDoesNotLoadLeavesTheEmbeddedOneServingAndSaysWhy) {
    chosen->setLoadFailure("the runtime refused the converted model");
    auto switched = switchToChosen();
    ASSERT_TRUE(testing::drive(executor, switched));
    EXPECT_EQ(serving(), embeddedModel);
    EXPECT_EQ(embedded->unloadCount(), 0);
    EXPECT_EQ(problems, (std::vector<std::string>{"The chosen model tiny-lab/TinyChat-1M cannot be used: the runtime refused "
                                                  "the converted model. The embedded model serves meanwhile."}));
    auto after = run("after");
    ASSERT_TRUE(testing::drive(executor, after));
    EXPECT_EQ(ids(*embedded), (std::vector<std::string>{"after"}));
}

TEST_F(ChosenModelSwitchTest, AnUnloadWhileASwitchWaitsEndsItAndTheNextLoadTakesTheChosenModel) {
    auto gate = std::make_shared<ScriptedInferenceGate>();
    embedded->enqueue({.prefixes = {" see", " see you"}, .gate = gate, .gateAfterPrefixCount = 1});
    auto held = run("held");
    executor.runUntilIdle();
    chosen->setLoadFailure(std::nullopt);
    auto switched = switchToChosen();
    auto unloaded = Task<void>::start([engine = engine]() -> Async<void> { co_await engine->unload(); });
    ASSERT_TRUE(testing::drive(executor, unloaded));
    ASSERT_TRUE(testing::drive(executor, switched));
    gate->open();
    ASSERT_TRUE(testing::drive(executor, held));
    EXPECT_EQ(held.result().reason, std::string(InferenceExecutionReason::modelUnloaded));
    EXPECT_EQ(chosen->loadCount(), 1);
    EXPECT_EQ(serving(), std::nullopt);

    // Nothing loaded: a switch does nothing; the next load tries the chosen model first.
    auto idle = switchToChosen();
    ASSERT_TRUE(testing::drive(executor, idle));
    EXPECT_EQ(chosen->loadCount(), 1);
    auto loaded = Task<void>::start([engine = engine]() -> Async<void> { co_await engine->load(); });
    ASSERT_TRUE(testing::drive(executor, loaded));
    EXPECT_EQ(serving(), chosenModel);
}

// The same hand-over with the engine's worker on a thread of its own (what the ThreadSanitizer
// build checks): runs begun from the main thread before and after the switch.
TEST(ChosenModelSwitch, TheHandOverIsSafeWithTheWorkerOnAThreadOfItsOwn) {
    RunLoopThread worker("test.inference-worker");
    ASSERT_TRUE(worker.start());
    TestExecutor executor;
    auto chosen = ScriptedInferenceBackend::make();
    auto embedded = ScriptedInferenceBackend::make();
    chosen->setDescriptor(chosenModel);
    embedded->setDescriptor(embeddedModel);
    chosen->setLoadFailure("The model files are not downloaded");
    chosen->setAnswers({{.promptEnding = "Hello", .answer = " from the chosen model"}});
    embedded->setAnswers({{.promptEnding = "Hello", .answer = " from the embedded model"}});
    auto engine = InferenceEngine::make(std::make_shared<model::FallbackInferenceBackend>(chosen, chosenModel.name, embedded),
                                        {.workerExecutor = &worker.executor()});
    auto task = Task<std::vector<std::string>>::start([engine, chosen]() -> Async<std::vector<std::string>> {
        co_await engine->load();
        std::vector<std::string> texts;
        auto run = [&engine](std::string id) -> Async<std::string> {
            const InferenceExecutionResult result = co_await engine->executeRaw(request(std::move(id)), nullptr);
            co_return result.text.value_or("");
        };
        texts.push_back(co_await run("before"));
        chosen->setLoadFailure(std::nullopt);
        // A run begun just before the switch is asked for.
        auto during = Task<std::string>::start([run] { return run("during"); });
        co_await engine->switchToChosenModel();
        texts.push_back(co_await during.value());
        texts.push_back(co_await run("after"));
        const auto serving = co_await engine->loadedModelReleaseDescriptor();
        texts.push_back(serving ? serving->name : "");
        co_return texts;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!task.isFinished() && std::chrono::steady_clock::now() < deadline) {
        executor.runUntilIdle();
        std::this_thread::yield();
    }
    ASSERT_TRUE(task.isFinished());
    const std::vector<std::string> texts = task.result();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], " from the embedded model");
    // Whichever model began it finished it.
    EXPECT_TRUE(texts[1] == " from the embedded model" || texts[1] == " from the chosen model") << texts[1];
    EXPECT_EQ(texts[2], " from the chosen model");
    EXPECT_EQ(texts[3], chosenModel.name);
    worker.stop();
}

TEST(ChosenModelSwitch, AnEngineWithNothingStandingInKeepsItsModel) {
    TestExecutor executor;
    auto backend = ScriptedInferenceBackend::make();
    auto engine = InferenceEngine::make(backend);
    auto task = Task<std::optional<ModelReleaseDescriptor>>::start([engine]() -> Async<std::optional<ModelReleaseDescriptor>> {
        co_await engine->load();
        co_await engine->switchToChosenModel();
        co_return co_await engine->loadedModelReleaseDescriptor();
    });
    ASSERT_TRUE(testing::drive(executor, task));
    EXPECT_EQ(task.result(), ScriptedInferenceBackend::scriptedDescriptor());
    EXPECT_EQ(backend->loadCount(), 1);
    EXPECT_EQ(backend->unloadCount(), 0);
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
