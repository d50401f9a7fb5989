#include "Tests/Platform/Model/EngineTestSupport.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Core/Concurrency/Task.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::RealModelEnvironment;

[[maybe_unused]] RealModelEnvironment& environment = RealModelEnvironment::shared();

InferenceExecutionRequest requestFor(std::string prompt, std::optional<std::string> suffix, int64_t budget,
                                     std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", std::string scope = "surface-1") {
    return InferenceExecutionRequest{.prompt = std::move(prompt),
                                     .requiredPromptSuffix = std::move(suffix),
                                     .maximumTokenCount = budget,
                                     .cacheScope = InferenceCacheScope(std::move(scope)),
                                     .cancellationID = {std::move(id)}};
}

class PresageEngineTest : public ::testing::Test {
public:
    explicit PresageEngineTest(InferenceEngine::Options options = {}) {
        backend = PresageInferenceBackend::make(RealModelEnvironment::shared().configuration());
        engine = InferenceEngine::make(backend, options);
    }

    void load() {
        auto task = Task<bool>::start([engine = engine]() -> Async<bool> {
            co_await engine->load();
            co_return co_await engine->ready();
        });
        ASSERT_TRUE(testing::drive(executor, task));
        ASSERT_TRUE(task.result());
    }

    struct Run {
        InferenceExecutionResult result;
        std::vector<InferenceProvenPrefixProgress> progress;
    };

    Run execute(InferenceExecutionRequest request) {
        auto progress = std::make_shared<std::vector<InferenceProvenPrefixProgress>>();
        auto task = Task<InferenceExecutionResult>::start([engine = engine, request, progress]() -> Async<InferenceExecutionResult> {
            auto onProgress = [progress](const InferenceProvenPrefixProgress& p) { progress->push_back(p); };
            co_return co_await engine->executeRaw(request, onProgress);
        });
        EXPECT_TRUE(testing::drive(executor, task));
        return Run{task.result(), *progress};
    }

    TestExecutor executor;
    std::shared_ptr<PresageInferenceBackend> backend;
    std::shared_ptr<InferenceEngine> engine;
};

// Each proven prefix extends the one before by exactly one token, and its facts cover its bytes exactly.
void expectWellFormedStream(const std::vector<InferenceProvenPrefixProgress>& progress, const std::string& finalText) {
    std::string previous;
    for (size_t i = 0; i < progress.size(); ++i) {
        const auto& report = progress[i];
        SCOPED_TRACE("progress " + std::to_string(i));
        EXPECT_TRUE(report.generatedPrefix.starts_with(previous));
        EXPECT_GT(report.generatedPrefix.size(), previous.size());
        EXPECT_EQ(report.sampledTokenCount, static_cast<int64_t>(i + 1));
        EXPECT_EQ(report.facts.generatedTokenCount(), report.sampledTokenCount);
        EXPECT_EQ(report.facts.sampledTokenCount(), report.sampledTokenCount);
        EXPECT_FALSE(report.facts.generationTermination().has_value());
        std::string covered;
        for (const InferenceVisibleTokenFact& fact : report.facts.visibleTokenFacts()) {
            EXPECT_EQ(fact.utf8Offset, static_cast<int64_t>(covered.size()));
            EXPECT_EQ(fact.utf8Length, static_cast<int64_t>(fact.text.size()));
            EXPECT_EQ(report.generatedPrefix.substr(static_cast<size_t>(fact.utf8Offset), fact.text.size()), fact.text);
            EXPECT_TRUE(fact.rawValidVocabularyTokenProbability.has_value());
            EXPECT_TRUE(fact.rawValidVocabularyEntropyNats.has_value());
            covered += fact.text;
        }
        EXPECT_EQ(covered, report.generatedPrefix);
        previous = report.generatedPrefix;
    }
    EXPECT_EQ(previous, finalText);
}

std::string wordsOfFiller(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "zebra ";
    return text;
}

TEST_F(PresageEngineTest, StreamsGreedyContinuationsForEachKindOfPrompt) {
    load();
    struct Case {
        const char* what;
        std::string prompt;
        std::optional<std::string> suffix;
        std::optional<std::string> fallback;
        int64_t budget;
        std::string expected;
        bool healed;
    };
    const Case cases[] = {
        {"partial word, one token", "I would like to se", "I would like to se", std::nullopt, 1, "e", true},
        {"partial word, five tokens", "I would like to se", "I would like to se", std::nullopt, 5, "e the girl's fault", true},
        {"partial word without a suffix", "Hello Wor", std::nullopt, std::nullopt, 5, "ld to them he had", true},
        {"trailing space", "Thank you for your ", std::nullopt, std::nullopt, 1, "own", false},
        {"trailing space, five tokens", "Thank you for your ", std::nullopt, std::nullopt, 5, "own face in his voice", false},
        {"a complete word", "the", std::nullopt, std::nullopt, 1, " world", false},
        {"an apostrophe", "I don'", std::nullopt, std::nullopt, 5, "t know what you have", false},
        {"an empty draft completes no word of the prompt", "Subject: Meet", "", std::nullopt, 1, "him", false},
        {"under capacity the prompt is used", "Thank you for your ", "", "I would like to ", 1, "own", false},
        {"beyond capacity the fallback is used", wordsOfFiller(600) + "Thank you for your ", "", "I would like to ", 1, "be",
         false},
        {"a budget below one is one", "Thank you for your ", std::nullopt, std::nullopt, 0, "own", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = requestFor(c.prompt, c.suffix, c.budget);
        request.capacityFallbackPrompt = c.fallback;
        Run run = execute(request);
        ASSERT_EQ(run.result.status, InferenceExecutionStatus::completed);
        EXPECT_EQ(run.result.text, c.expected);
        ASSERT_EQ(run.progress.size(), static_cast<size_t>(std::max<int64_t>(c.budget, 1)));
        expectWellFormedStream(run.progress, c.expected);
        ASSERT_TRUE(run.result.facts.has_value());
        EXPECT_EQ(run.result.facts->generationTermination(), InferenceGenerationTermination::visibleTokenBudget);
        EXPECT_EQ(run.result.facts->visibleTokenFacts(), run.progress.back().facts.visibleTokenFacts());
        EXPECT_EQ(run.result.facts->visibleTokenFacts().front().selectionWasConstrainedByTokenHealing, c.healed);
        EXPECT_EQ(run.result.facts->healingVisibleConstrainedTokenCount(), c.healed ? 1 : 0);
    }
}

TEST_F(PresageEngineTest, TheSameRequestStreamsTheSameWayEveryTime) {
    load();
    Run first = execute(requestFor("I would like to se", "I would like to se", 5));
    Run second = execute(requestFor("I would like to se", "I would like to se", 5, "1", "another-surface"));
    EXPECT_EQ(first.result, second.result);
    EXPECT_EQ(first.progress, second.progress);
}

TEST_F(PresageEngineTest, RunsThatCannotGenerateSayWhy) {
    Run unloaded = execute(requestFor("Thank you for your ", std::nullopt, 1));
    EXPECT_EQ(unloaded.result.status, InferenceExecutionStatus::failed);
    EXPECT_EQ(unloaded.result.reason, "modelNotLoaded");
    load();

    auto learning = requestFor("Thank you for your ", std::nullopt, 1);
    learning.learnsFromPrompt = true;
    Run refused = execute(learning);
    EXPECT_EQ(refused.result.status, InferenceExecutionStatus::failed);
    EXPECT_EQ(refused.result.reason, "learningRefused");

    Run mismatch = execute(requestFor("Thank you for your ", "yours", 1));
    EXPECT_EQ(mismatch.result.status, InferenceExecutionStatus::failed);
    EXPECT_EQ(mismatch.result.reason, "promptSuffixMismatch");

    for (const char* prompt : {"xqzt", "Thanks, I will call you tomor"}) {
        Run nothing = execute(requestFor(prompt, std::nullopt, 5));
        EXPECT_EQ(nothing.result.status, InferenceExecutionStatus::notGenerated) << prompt;
        EXPECT_EQ(nothing.result.reason, "emptyGeneration") << prompt;
        EXPECT_TRUE(nothing.progress.empty()) << prompt;
        ASSERT_TRUE(nothing.result.facts.has_value());
        EXPECT_EQ(nothing.result.facts->generationTermination(), InferenceGenerationTermination::stopToken);
    }
}

TEST_F(PresageEngineTest, LoadsOnlyAVerifiedReleaseAndOpensItReadOnly) {
    load();
    auto task = Task<std::optional<ModelReleaseDescriptor>>::start(
        [engine = engine]() { return engine->loadedModelReleaseDescriptor(); });
    ASSERT_TRUE(testing::drive(executor, task));
    ASSERT_TRUE(task.result().has_value());
    EXPECT_EQ(task.result()->cacheNamespace, "english-ngram/0.9.1");
    EXPECT_EQ(task.result()->identity,
              "english-ngram@0.9.1+sha256:2e75a514513ad2342b01a1587bed2c1454ef8040542b86e6b02563b9ceab13e3");

    // Every descriptor this process holds on the database is read-only.
    const std::string database = std::filesystem::canonical(RealModelEnvironment::shared().databasePath()).string();
    int openings = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target.string() != database) continue;
        ++openings;
        const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFL);
        EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    }
    EXPECT_GE(openings, 1);
}

TEST_F(PresageEngineTest, RefusesToLoadAMissingOrDamagedRelease) {
    testing::TemporaryDirectory cache;
    const ModelCacheConfiguration configuration{.modelsDirectory = (cache.path / "models").string(),
                                                .manifestJSON = std::string(ModelCacheConfiguration::standardManifestJSON())};
    auto loadFailure = [&]() {
        auto other = InferenceEngine::make(PresageInferenceBackend::make(configuration));
        auto task = Task<std::optional<std::string>>::start([other]() -> Async<std::optional<std::string>> {
            co_await other->load();
            if (co_await other->ready()) co_return std::nullopt;
            co_return co_await other->lastLoadFailureDescription();
        });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    };
    EXPECT_EQ(loadFailure(), "The model files are not downloaded");

    auto manager = std::make_shared<ModelDownloadManager>(configuration);
    auto download = Task<bool>::start([manager]() -> Async<bool> {
        co_await manager->downloadModels();
        co_return true;
    });
    ASSERT_TRUE(testing::drive(executor, download));
    EXPECT_EQ(loadFailure(), std::nullopt);

    // Damage one byte and put the modification time back: the stamp still matches, the digest does not.
    ModelReleaseStore store(configuration.modelsDirectory, *ModelReleaseManifest::decode(configuration.manifestJSON));
    const std::string path = store.pathOf(store.manifest().files().front());
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ::chmod(path.c_str(), 0644);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        file.put('\x7f');
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(manager->areModelsDownloaded());
    EXPECT_EQ(loadFailure(), "The model file database_en.db failed verification");
}

// The slow-worker hook: 10 ms of virtual time before each token after the first.
class SlowPresageEngineTest : public PresageEngineTest {
public:
    SlowPresageEngineTest() : PresageEngineTest({.delayBeforeEachToken = std::chrono::milliseconds(10)}) {}
};

TEST_F(SlowPresageEngineTest, CancellingTheAwaitingTaskStopsAtTheNextToken) {
    load();
    auto progress = std::make_shared<std::vector<InferenceProvenPrefixProgress>>();
    auto request = requestFor("Thank you for your ", std::nullopt, 5);
    auto task = Task<InferenceExecutionResult>::start([engine = engine, request, progress]() -> Async<InferenceExecutionResult> {
        auto onProgress = [progress](const InferenceProvenPrefixProgress& p) { progress->push_back(p); };
        co_return co_await engine->executeRaw(request, onProgress);
    });
    executor.runUntilIdle();
    ASSERT_EQ(progress->size(), 1u);
    executor.advance(std::chrono::milliseconds(10));
    ASSERT_EQ(progress->size(), 2u);
    task.cancel();
    ASSERT_TRUE(testing::drive(executor, task));
    EXPECT_EQ(progress->size(), 2u);
    const InferenceExecutionResult& result = task.result();
    EXPECT_EQ(result.status, InferenceExecutionStatus::cancelled);
    EXPECT_EQ(result.text, "own face");
    ASSERT_TRUE(result.facts.has_value());
    EXPECT_EQ(result.facts->generationTermination(), InferenceGenerationTermination::producerCancelled);
}

// Run A is cancelled after two tokens with the given cache request; run B then types ahead one
// word of A's continuation. Returns how many model evaluations B needed.
uint64_t evaluationsAfterCancelling(SlowPresageEngineTest& test, std::optional<bool> preserve) {
    auto& executor = test.executor;
    auto engine = test.engine;
    const std::string id = "A-" + std::to_string(preserve.has_value()) + std::to_string(preserve.value_or(false));
    auto request = requestFor("Thank you for your ", std::nullopt, 5, id);
    auto first = Task<InferenceExecutionResult>::start([engine, request]() {
        return engine->executeRaw(request, nullptr);
    });
    executor.runUntilIdle();
    executor.advance(std::chrono::milliseconds(10));
    if (preserve == true) engine->requestCachePreservation({id});
    if (preserve == false) engine->requestCacheInvalidation(InferenceExecutionCancellationID{id});
    first.cancel();
    EXPECT_TRUE(testing::drive(executor, first));
    EXPECT_EQ(first.result().text, "own face");

    const uint64_t before = test.backend->modelEvaluationCount();
    auto extended = requestFor("Thank you for your own ", std::nullopt, 3, id + "-B");
    auto second = Task<InferenceExecutionResult>::start([engine, extended]() {
        return engine->executeRaw(extended, nullptr);
    });
    EXPECT_TRUE(testing::drive(executor, second));
    EXPECT_EQ(second.result().text, "face in his");
    return test.backend->modelEvaluationCount() - before;
}

TEST_F(SlowPresageEngineTest, APreservedCacheSavesTheEvaluationsItHolds) {
    load();
    EXPECT_EQ(evaluationsAfterCancelling(*this, true), 2u);
    EXPECT_EQ(evaluationsAfterCancelling(*this, false), 3u);
    EXPECT_EQ(evaluationsAfterCancelling(*this, std::nullopt), 3u);
}

TEST_F(PresageEngineTest, InvalidationWithoutAnIdDropsEveryScope) {
    load();
    execute(requestFor("Thank you for your ", std::nullopt, 2, "a", "one"));
    execute(requestFor("Thank you for your ", std::nullopt, 2, "b", "two"));
    uint64_t before = backend->modelEvaluationCount();
    execute(requestFor("Thank you for your ", std::nullopt, 2, "c", "one"));
    EXPECT_EQ(backend->modelEvaluationCount(), before);

    engine->requestCacheInvalidation(std::nullopt);
    before = backend->modelEvaluationCount();
    execute(requestFor("Thank you for your ", std::nullopt, 2, "d", "two"));
    EXPECT_EQ(backend->modelEvaluationCount(), before + 2);
}

TEST_F(PresageEngineTest, MicroPrewarmRunsOnceAfterTheIdleTime) {
    auto prewarm = [&]() {
        auto task = Task<InferenceMicroPrewarmResult>::start([engine = engine]() { return engine->microPrewarmIfProlongedIdle(60); });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    };
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::notLoaded);
    load();
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::notIdleLongEnough);
    executor.advance(std::chrono::seconds(60));
    const uint64_t before = backend->modelEvaluationCount();
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::prewarmed);
    EXPECT_EQ(backend->modelEvaluationCount(), before + 1);
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::notIdleLongEnough);

    // Interactive input between the request and the worker's turn stops it.
    executor.advance(std::chrono::seconds(61));
    auto pending = Task<InferenceMicroPrewarmResult>::start([engine = engine]() { return engine->microPrewarmIfProlongedIdle(60); });
    auto input = Task<void>::start([engine = engine]() -> Async<void> {
        engine->cancelMicroPrewarmForInteractiveInput();
        co_return;
    });
    ASSERT_TRUE(testing::drive(executor, pending));
    EXPECT_EQ(pending.result(), InferenceMicroPrewarmResult::cancelled);
    EXPECT_EQ(backend->modelEvaluationCount(), before + 1);
}

TEST(PresageEngineWorkerTest, GeneratesOnItsOwnThreadAndResumesOnTheMainThread) {
    RunLoopThread worker("test.inference-worker");
    ASSERT_TRUE(worker.start());
    TestExecutor executor;
    auto backend = PresageInferenceBackend::make(RealModelEnvironment::shared().configuration());
    auto engine = InferenceEngine::make(backend, {.workerExecutor = &worker.executor()});
    const auto mainThread = std::this_thread::get_id();
    auto offMain = std::make_shared<std::atomic<int>>(0);
    auto request = requestFor("Thank you for your ", std::nullopt, 5);
    auto task = Task<std::pair<InferenceExecutionResult, bool>>::start(
        [engine, request, offMain, mainThread]() -> Async<std::pair<InferenceExecutionResult, bool>> {
            co_await engine->load();
            auto onProgress = [offMain, mainThread](const InferenceProvenPrefixProgress&) {
                if (std::this_thread::get_id() != mainThread) offMain->fetch_add(1);
            };
            InferenceExecutionResult result = co_await engine->executeRaw(request, onProgress);
            co_return std::make_pair(result, isMainThread());
        });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!task.isFinished() && std::chrono::steady_clock::now() < limit) {
        executor.runUntilIdle();
        std::this_thread::yield();
    }
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result().first.text, "own face in his voice");
    EXPECT_TRUE(task.result().second);
    EXPECT_EQ(offMain->load(), 5);
    worker.stop();
}

}  // namespace
}  // namespace corvaline
