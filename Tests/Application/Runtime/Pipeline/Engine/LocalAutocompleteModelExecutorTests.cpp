#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Pipeline/Engine/ModelExecutorTestSupport.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using model_executor_testing::drive;
using model_executor_testing::modelRequest;
using model_executor_testing::SelectedEngine;

class LocalModelExecutorTest : public ::testing::Test {
protected:
    using Outcome = AutocompleteModelExecutionOutcome;

    Task<Outcome> start(AutocompleteModelRequest request) {
        auto target = executor;
        auto log = prefixes;
        return Task<Outcome>::start([target, request, log]() -> Async<Outcome> {
            AutocompleteProgressiveModelExecuting::OnProvenPrefix onProvenPrefix =
                [log](const AutocompleteProvenModelPrefix& prefix) {
                    MutexLock lock(log->mutex);
                    log->values.push_back(prefix);
                };
            co_return co_await target->execute(request, std::string("trace"), onProvenPrefix);
        });
    }

    Outcome runToEnd(AutocompleteModelRequest request) {
        auto task = start(std::move(request));
        EXPECT_TRUE(drive(testExecutor, task));
        return task.isFinished() ? task.result() : Outcome::failed("unfinished");
    }

    struct PrefixLog {
        Mutex mutex;
        std::vector<AutocompleteProvenModelPrefix> values GUARDED_BY(mutex);
    };

    TestExecutor testExecutor;
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    SelectedEngine selected{testExecutor, InferenceEngine::make(backend)};
    std::shared_ptr<LocalAutocompleteModelExecutor> executor =
        std::make_shared<LocalAutocompleteModelExecutor>(nullptr, std::string("com.example.notes"));
    std::shared_ptr<PrefixLog> prefixes = std::make_shared<PrefixLog>();
};

TEST_F(LocalModelExecutorTest, WithoutAnEngineRunsOnTheApplicationsSelection) {
    EXPECT_EQ(executor->engine(), selected.engine());
    // Fixed on first use: replacing the shared engine afterwards does not move the selection.
    auto other = InferenceEngine::make(ScriptedInferenceBackend::make());
    auto previous = InferenceEngine::replaceSharedForTesting(other);
    EXPECT_EQ(ApplicationModelEngine::selection(), selected.engine());
    InferenceEngine::replaceSharedForTesting(previous);
}

TEST_F(LocalModelExecutorTest, BuildsTheEngineRequestAndStreamsPrefixes) {
    backend->enqueue({.prefixes = {" wor", " world"}});
    const Outcome outcome = runToEnd(modelRequest(7, 5, "mail:compose"));

    ASSERT_EQ(backend->requests().size(), 1u);
    const InferenceExecutionRequest sent = backend->requests()[0];
    EXPECT_EQ(sent.prompt, "Notes:\nHello");
    EXPECT_EQ(sent.requiredPromptSuffix, "Hello");
    EXPECT_EQ(sent.capacityFallbackPrompt, "Hello");
    EXPECT_EQ(sent.maximumTokenCount, 5);
    EXPECT_EQ(sent.promptWordCapacity, 512);
    EXPECT_EQ(sent.cacheScope, InferenceCacheScope("mail:compose"));
    EXPECT_EQ(sent.cancellationID.value.size(), 36u);
    EXPECT_FALSE(sent.learnsFromPrompt);

    {
        MutexLock lock(prefixes->mutex);
        ASSERT_EQ(prefixes->values.size(), 2u);
        EXPECT_EQ(prefixes->values[0].requestID, 7u);
        EXPECT_EQ(prefixes->values[0].generatedPrefix, " wor");
        EXPECT_EQ(prefixes->values[1].generatedPrefix, " world");
        EXPECT_EQ(prefixes->values[1].sampledTokenCount, 2);
        EXPECT_EQ(prefixes->values[1].facts.visibleTokenFacts().size(), 2u);
    }
    const auto* chunk = outcome.as<Outcome::Chunk>();
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->chunk.requestID, 7u);
    EXPECT_EQ(chunk->chunk.text, " world");
    ASSERT_TRUE(chunk->chunk.facts.has_value());
    EXPECT_EQ(chunk->chunk.facts->visibleTokenFacts().size(), 2u);
    EXPECT_TRUE(executor->cancellationIDsByRequestID().empty());
}

TEST_F(LocalModelExecutorTest, RaisesABudgetBelowOneToOne) {
    for (int64_t budget : {int64_t{0}, int64_t{-3}}) {
        backend->enqueue({.prefixes = {" a"}});
        runToEnd(modelRequest(1, budget));
    }
    ASSERT_EQ(backend->requests().size(), 2u);
    EXPECT_EQ(backend->requests()[0].maximumTokenCount, 1);
    EXPECT_EQ(backend->requests()[1].maximumTokenCount, 1);
    // Every execution names a cancellation id of its own.
    EXPECT_NE(backend->requests()[0].cancellationID, backend->requests()[1].cancellationID);
}

TEST_F(LocalModelExecutorTest, MapsEachEngineStatus) {
    using Status = InferenceExecutionStatus;
    struct Case {
        const char* what;
        ScriptedInferenceRun run;
        Outcome expected;
    };
    const Case cases[] = {
        {"an empty generation is an empty chunk", {.prefixes = {}}, Outcome::chunk({.requestID = 3, .text = ""})},
        {"not generated with a reason", {.finalStatus = Status::notGenerated, .reason = "promptSuffixMismatch"}, Outcome::failed("promptSuffixMismatch")},
        {"not generated without a reason", {.finalStatus = Status::notGenerated}, Outcome::failed("skipped")},
        {"failed with a reason", {.finalStatus = Status::failed, .reason = "backendFailure"}, Outcome::failed("backendFailure")},
        {"failed without a reason", {.finalStatus = Status::failed}, Outcome::failed("failed")},
        {"cancelled by the engine", {.finalStatus = Status::cancelled}, Outcome::cancelled()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend->enqueue(c.run);
        Outcome outcome = runToEnd(modelRequest(3));
        // The empty chunk carries the engine's facts; compare the rest.
        if (auto* chunk = std::get_if<Outcome::Chunk>(&outcome.value)) {
            EXPECT_TRUE(chunk->chunk.facts.has_value());
            chunk->chunk.facts.reset();
        }
        EXPECT_EQ(outcome, c.expected);
    }
}

// Ends each run with the engine's result only after the awaiting task was cancelled.
class CancelOnFinishBackend final : public InferenceBackend {
public:
    std::function<void()> onFinish;

    InferenceBackendLoadResult load() override { return {.descriptor = ScriptedInferenceBackend::scriptedDescriptor()}; }
    void unload() override {}
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest&) override {
        return std::make_unique<Generation>(onFinish);
    }
    void preserveCache(const InferenceExecutionCancellationID&) override {}
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>&) override {}
    void prewarm() override {}

private:
    class Generation final : public InferenceBackendGeneration {
    public:
        explicit Generation(std::function<void()> onFinish) : onFinish_(std::move(onFinish)) {}
        std::optional<InferenceBackendStep> next(std::function<void()>) override {
            if (tokens_++ == 0) return InferenceBackendStep::token({.text = " done"});
            return InferenceBackendStep::end({.status = InferenceExecutionStatus::completed});
        }
        void finish(InferenceExecutionStatus) override {
            if (onFinish_) onFinish_();
        }

    private:
        std::function<void()> onFinish_;
        int tokens_ = 0;
    };
};

TEST_F(LocalModelExecutorTest, TheCallersCancellationWinsOverACompletedResult) {
    auto lateBackend = std::make_shared<CancelOnFinishBackend>();
    auto engine = InferenceEngine::make(lateBackend);
    auto load = Task<bool>::start([engine]() -> Async<bool> {
        co_await engine->load();
        co_return co_await engine->ready();
    });
    ASSERT_TRUE(drive(testExecutor, load));
    auto own = std::make_shared<LocalAutocompleteModelExecutor>(engine, std::nullopt);

    std::optional<Task<Outcome>> task;
    lateBackend->onFinish = [&task] { task->cancel(); };
    task = Task<Outcome>::start([own]() -> Async<Outcome> { co_return co_await own->execute(modelRequest(4), std::nullopt); });
    ASSERT_TRUE(drive(testExecutor, *task));
    EXPECT_EQ(task->result(), Outcome::cancelled());
    EXPECT_TRUE(own->cancellationIDsByRequestID().empty());
}

TEST_F(LocalModelExecutorTest, OverlappingExecutionsOfOneRequestKeepEachOthersEntries) {
    auto firstGate = std::make_shared<ScriptedInferenceGate>();
    auto secondGate = std::make_shared<ScriptedInferenceGate>();
    backend->enqueue({.prefixes = {" a"}, .gate = firstGate, .gateAfterPrefixCount = 1});
    backend->enqueue({.prefixes = {" b"}, .gate = secondGate, .gateAfterPrefixCount = 1});
    auto first = start(modelRequest(9));
    testExecutor.runUntilIdle();
    auto second = start(modelRequest(9));
    testExecutor.runUntilIdle();
    ASSERT_EQ(backend->requests().size(), 2u);
    const InferenceExecutionCancellationID secondID = backend->requests()[1].cancellationID;
    ASSERT_EQ(executor->cancellationIDsByRequestID().at(9), secondID);

    firstGate->open();
    ASSERT_TRUE(drive(testExecutor, first));
    ASSERT_EQ(executor->cancellationIDsByRequestID().count(9), 1u);
    EXPECT_EQ(executor->cancellationIDsByRequestID().at(9), secondID);

    // A cancellation while the second runs names the second's cache; the entry stays until it returns.
    executor->cancelExecution(9, AutocompleteCancellationCachePolicy::preserveCache);
    testExecutor.runUntilIdle();
    ASSERT_EQ(backend->preservations().size(), 1u);
    EXPECT_EQ(backend->preservations()[0], secondID);
    EXPECT_EQ(executor->cancellationIDsByRequestID().count(9), 1u);

    secondGate->open();
    ASSERT_TRUE(drive(testExecutor, second));
    EXPECT_TRUE(executor->cancellationIDsByRequestID().empty());
}

TEST_F(LocalModelExecutorTest, CancellationTurnsIntoCacheRequests) {
    using Policy = AutocompleteCancellationCachePolicy;
    auto gate = std::make_shared<ScriptedInferenceGate>();
    backend->enqueue({.prefixes = {" a"}, .gate = gate, .gateAfterPrefixCount = 1});
    auto running = start(modelRequest(5));
    testExecutor.runUntilIdle();
    const InferenceExecutionCancellationID runningID = backend->requests().at(0).cancellationID;

    executor->cancelExecution(42, Policy::preserveCache);            // unknown id: nothing
    executor->cancelExecution(std::nullopt, Policy::preserveCache);  // no id: nothing
    testExecutor.runUntilIdle();
    EXPECT_TRUE(backend->preservations().empty());
    EXPECT_TRUE(backend->invalidations().empty());

    executor->cancelExecution(std::nullopt, Policy::invalidateCache);
    executor->cancelExecution(42, Policy::invalidateCache);
    executor->cancelExecution(5, Policy::invalidateCache);
    testExecutor.runUntilIdle();
    const std::vector<std::optional<InferenceExecutionCancellationID>> expected = {std::nullopt, std::nullopt, runningID};
    EXPECT_EQ(backend->invalidations(), expected);

    gate->open();
    ASSERT_TRUE(drive(testExecutor, running));
}

// ---------------------------------------------------------------------------------------------------
// The idle warm-up, on virtual time.

class IdleWarmUpTest : public LocalModelExecutorTest {
protected:
    static AutocompleteIdleModelPreparationToken currentToken(std::string focus = "focus-1") {
        return {.focusRoutingIdentifier = std::move(focus),
                .interactiveCancellationGeneration = LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration()};
    }

    // The engine has had no run for a minute.
    void idleForAMinute() {
        testExecutor.advance(60s);
        testExecutor.runUntilIdle();
    }
};

TEST_F(IdleWarmUpTest, WarmsTheEngineAfterEightyMillisecondsOfQuiet) {
    idleForAMinute();
    EXPECT_EQ(LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration(), 1u);
    executor->supportedWritingSurfaceDidFocus(currentToken());
    testExecutor.runUntilIdle();
    EXPECT_TRUE(LocalAutocompleteModelExecutor::hasPendingIdlePrewarm());
    testExecutor.advance(79ms);
    testExecutor.runUntilIdle();
    EXPECT_EQ(backend->prewarmCount(), 0);
    testExecutor.advance(1ms);
    testExecutor.runUntilIdle();
    EXPECT_EQ(backend->prewarmCount(), 1);
    EXPECT_FALSE(LocalAutocompleteModelExecutor::hasPendingIdlePrewarm());
}

TEST_F(IdleWarmUpTest, AsksForSixtySecondsOfIdleness) {
    testExecutor.advance(59s);
    testExecutor.runUntilIdle();
    executor->supportedWritingSurfaceDidFocus(currentToken());
    testExecutor.advance(80ms);
    testExecutor.runUntilIdle();
    // The engine was asked, and answered that it has not been idle long enough.
    EXPECT_EQ(backend->prewarmCount(), 0);
    EXPECT_FALSE(LocalAutocompleteModelExecutor::hasPendingIdlePrewarm());

    testExecutor.advance(1s);
    executor->supportedWritingSurfaceDidFocus(currentToken("focus-2"));
    testExecutor.advance(80ms);
    testExecutor.runUntilIdle();
    EXPECT_EQ(backend->prewarmCount(), 1);
}

TEST_F(IdleWarmUpTest, AStaleTokenStartsNothing) {
    idleForAMinute();
    const AutocompleteIdleModelPreparationToken stale = currentToken();
    LocalAutocompleteModelExecutor::cancelIdlePreparationForInteractiveInput();
    executor->supportedWritingSurfaceDidFocus(stale);
    EXPECT_FALSE(LocalAutocompleteModelExecutor::hasPendingIdlePrewarm());
    testExecutor.advance(1s);
    testExecutor.runUntilIdle();
    EXPECT_EQ(backend->prewarmCount(), 0);
}

TEST_F(IdleWarmUpTest, TwoSignalsWithinTheDelayStartOneWarmUp) {
    idleForAMinute();
    executor->supportedWritingSurfaceDidFocus(currentToken("focus-1"));
    const uint64_t generation = LocalAutocompleteModelExecutor::idlePrewarmSignalGeneration();
    testExecutor.advance(40ms);
    LocalAutocompleteModelExecutor::supportedSurfaceDidFocus(std::string("com.example.mail"), currentToken("focus-2"));
    EXPECT_EQ(LocalAutocompleteModelExecutor::idlePrewarmSignalGeneration(), generation);
    testExecutor.advance(1s);
    testExecutor.runUntilIdle();
    EXPECT_EQ(backend->prewarmCount(), 1);
}

TEST_F(IdleWarmUpTest, InteractiveInputOrAnExecutionWithinTheDelayLeavesNoWarmUp) {
    idleForAMinute();
    executor->supportedWritingSurfaceDidFocus(currentToken());
    testExecutor.advance(50ms);
    LocalAutocompleteModelExecutor::cancelIdlePreparationForInteractiveInput();
    EXPECT_FALSE(LocalAutocompleteModelExecutor::hasPendingIdlePrewarm());
    EXPECT_EQ(LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration(), 2u);
    testExecutor.advance(1s);
    testExecutor.runUntilIdle();
    EXPECT_EQ(backend->prewarmCount(), 0);

    // A model execution supersedes the warm-up too.
    idleForAMinute();
    executor->supportedWritingSurfaceDidFocus(currentToken());
    testExecutor.advance(50ms);
    backend->enqueue({.prefixes = {" a"}});
    auto run = start(modelRequest(1));
    testExecutor.runUntilIdle();
    EXPECT_FALSE(LocalAutocompleteModelExecutor::hasPendingIdlePrewarm());
    ASSERT_TRUE(drive(testExecutor, run));
    testExecutor.advance(1s);
    testExecutor.runUntilIdle();
    EXPECT_EQ(backend->prewarmCount(), 0);
}

TEST_F(IdleWarmUpTest, GenerationsWrapToOne) {
    const uint64_t largest = std::numeric_limits<uint64_t>::max();
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting(largest, largest);
    LocalAutocompleteModelExecutor::cancelIdlePreparationForInteractiveInput();
    EXPECT_EQ(LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration(), 1u);
    EXPECT_EQ(LocalAutocompleteModelExecutor::idlePrewarmSignalGeneration(), 1u);
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting(1, 0);
    executor->supportedWritingSurfaceDidFocus(currentToken());
    EXPECT_EQ(LocalAutocompleteModelExecutor::idlePrewarmSignalGeneration(), 1u);
}

}  // namespace
}  // namespace corvaline
