#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/TrigramInferenceBackend.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// The engine on its own worker thread over the installed database, copied once into a
// temporary model cache. Everything runs on the process's real main run loop.

template <class T>
T await(Task<T> task) {
    auto& loop = MainRunLoop::shared();
    while (!task.isFinished()) {
        loop.drainReady();
        std::this_thread::yield();
    }
    return task.result();
}

struct Model {
    Model() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-engine-bench-XXXXXX").string();
        directory = mkdtemp(pattern.data());
        configuration = ModelCacheConfiguration{.modelsDirectory = (directory / "models").string(),
                                                .manifestJSON = std::string(ModelCacheConfiguration::standardManifestJSON())};
        auto manager = std::make_shared<ModelDownloadManager>(configuration);
        await(Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return true;
        }));
        // Without the confidence stop: every run goes on for its five tokens, so what is timed is
        // the evaluation, not a silence.
        backend = TrigramInferenceBackend::make(configuration, TrigramInferenceBackend::withoutStop());
        engine = InferenceEngine::make(backend);
        await(Task<bool>::start([engine = engine]() -> Async<bool> {
            co_await engine->load();
            co_return co_await engine->ready();
        }));
    }
    ~Model() {
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::filesystem::path directory;
    ModelCacheConfiguration configuration;
    std::shared_ptr<TrigramInferenceBackend> backend;
    std::shared_ptr<InferenceEngine> engine;
};

Model& model() {
    static Model shared;
    return shared;
}

InferenceExecutionRequest request(std::string prompt, std::string id) {
    return InferenceExecutionRequest{.prompt = std::move(prompt),
                                     .maximumTokenCount = 5,
                                     .cacheScope = InferenceCacheScope("bench-surface"),
                                     .cancellationID = {std::move(id)}};
}

// One 5-token run; returns the seconds to its first proven prefix.
double run(const InferenceExecutionRequest& request, int64_t& tokens, std::string* firstWord = nullptr) {
    auto engine = model().engine;
    auto firstPrefix = std::make_shared<std::atomic<int64_t>>(0);
    const auto started = std::chrono::steady_clock::now();
    auto result = await(Task<InferenceExecutionResult>::start([engine, request, firstPrefix]() {
        auto onProgress = [firstPrefix](const InferenceProvenPrefixProgress& progress) {
            if (progress.sampledTokenCount == 1) {
                firstPrefix->store(std::chrono::steady_clock::now().time_since_epoch().count());
            }
        };
        return engine->executeRaw(request, onProgress);
    }));
    tokens += result.facts ? result.facts->generatedTokenCount() : 0;
    if (firstWord && result.facts && !result.facts->visibleTokenFacts().empty()) {
        *firstWord = result.facts->visibleTokenFacts().front().text;
    }
    const auto first = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(firstPrefix->load()));
    return std::chrono::duration<double>(first - started).count();
}

// A row whose runs chose no token timed nothing: it fails rather than report a rate of nothing.
void report(benchmark::State& state, int64_t tokens, double firstPrefixSeconds) {
    if (tokens == 0) {
        state.SkipWithError("no run chose a token: nothing was timed");
        return;
    }
    state.counters["tokens_per_second"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["first_prefix_ms"] =
        benchmark::Counter(firstPrefixSeconds * 1000.0 / static_cast<double>(state.iterations()));
}

// Nothing cached: every token is a model evaluation.
void fiveTokensWithoutCache(benchmark::State& state) {
    model();
    int64_t tokens = 0;
    double firstPrefix = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model().engine->requestCacheInvalidation(std::nullopt);
        state.ResumeTiming();
        firstPrefix += run(request("I don't ", "cold"), tokens);
    }
    report(state, tokens, firstPrefix);
}
BENCHMARK(fiveTokensWithoutCache)->UseRealTime()->Unit(benchmark::kMillisecond);

// The previous run in the scope was kept: the writer typed ahead the first word it proposed, and
// the new run starts from predictions already evaluated.
void fiveTokensWithPreservedCache(benchmark::State& state) {
    model();
    int64_t tokens = 0;
    double firstPrefix = 0;
    int64_t ignored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model().engine->requestCacheInvalidation(std::nullopt);
        std::string firstWord;
        run(request("I don't ", "earlier"), ignored, &firstWord);
        model().engine->requestCachePreservation({"earlier"});
        state.ResumeTiming();
        // The word as typed: the prompt already ends with its space.
        if (firstWord.starts_with(' ')) firstWord.erase(0, 1);
        firstPrefix += run(request("I don't " + firstWord + " ", "warm"), tokens);
    }
    report(state, tokens, firstPrefix);
}
BENCHMARK(fiveTokensWithPreservedCache)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvaline
