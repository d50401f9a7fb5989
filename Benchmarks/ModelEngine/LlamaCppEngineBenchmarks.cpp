#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Model/LlamaCppInferenceBackend.h"
#include "Tests/Platform/Model/TinyGgufWriter.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// A chat draft of about sixty tokens, and the same draft a word longer, ending where the next
// word starts: the first token is then the model's own next word, not a re-spelling of the last.
const std::string draft =
    "Thanks for your help today with the release notes. I went through the list you sent and the two items about the "
    "installer are fixed now; the third one still needs a look from someone who knows the update path. Could you";
const std::string typedOn = draft + " please ";

// Every word of the draft is one token of the model, as most are in a real vocabulary; without
// them the draft would be spelt byte by byte, three times as many tokens.
std::vector<std::string> draftWords() {
    std::vector<std::string> words;
    std::string word;
    for (char c : typedOn) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(std::exchange(word, std::string()));
        }
    }
    return words;
}

// A model of the shape of a half-billion-weight chat model (24 layers of width 896, 14 attention
// heads over 2 key-value heads, a feed-forward width of 4864, 151,936 tokens, the embedding tied
// to the output, 8-bit weights), with random weights, written once into a temporary directory;
// CORVALINE_BENCH_GGUF names a model file to time instead. The backend runs on the benchmark's
// thread with one thread of its own: the time of one core.
struct HalfBillionModel {
    HalfBillionModel() {
        if (const char* given = std::getenv("CORVALINE_BENCH_GGUF"); given && *given) {
            path = given;
        } else {
            std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-gguf-bench-XXXXXX").string();
            directory = mkdtemp(pattern.data());
            path = directory / "half-billion.gguf";
            testing::writeTinyGguf(path, testing::TinyGgufSpec{.embedding = 896,
                                                               .layers = 24,
                                                               .feedForward = 4864,
                                                               .heads = 14,
                                                               .kvHeads = 2,
                                                               .contextLength = 32768,
                                                               .words = draftWords(),
                                                               .vocabularySize = 151936,
                                                               .weightType = GGML_TYPE_Q8_0,
                                                               .separateOutput = false});
        }
        backend = LlamaCppInferenceBackend::makeForFile(path.string(), {.threads = 1, .contextTokens = 4096, .maximumScopes = 4});
        const auto started = std::chrono::steady_clock::now();
        loaded = backend->load().descriptor.has_value();
        loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    ~HalfBillionModel() {
        backend.reset();
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }

    std::filesystem::path directory;
    std::filesystem::path path;
    std::shared_ptr<LlamaCppInferenceBackend> backend;
    bool loaded = false;
    double loadSeconds = 0;
};

HalfBillionModel& halfBillion() {
    static HalfBillionModel shared;
    return shared;
}

InferenceExecutionRequest request(const std::string& prompt, const std::string& id, int64_t tokens) {
    return InferenceExecutionRequest{.prompt = prompt,
                                     .maximumTokenCount = tokens,
                                     .cacheScope = InferenceCacheScope("bench-surface"),
                                     .cancellationID = {id}};
}

// Steps one run to its first token; returns it (absent when the run ended first).
std::optional<InferenceBackendToken> firstToken(InferenceBackendGeneration& generation) {
    while (true) {
        std::optional<InferenceBackendStep> step = generation.next([] {});
        if (!step) continue;
        if (auto* token = std::get_if<InferenceBackendToken>(&step->value)) return *token;
        return std::nullopt;
    }
}

void reportLoad(benchmark::State& state) {
    state.counters["load_ms"] = benchmark::Counter(halfBillion().loadSeconds * 1000.0);
}

// The writer typed one more word after the previous run in the same scope: only its tokens and
// the healed word are evaluated before the first token.
void halfBillionFirstTokenWithKeptCache(benchmark::State& state) {
    auto& model = halfBillion();
    if (!model.loaded) {
        state.SkipWithError("the model did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        model.backend->invalidateCache(std::nullopt);
        auto earlier = model.backend->beginGeneration(request(draft, "earlier", 1));
        firstToken(*earlier);
        earlier->finish(InferenceExecutionStatus::completed);
        const uint64_t before = model.backend->evaluatedTokenCount();
        state.ResumeTiming();
        auto generation = model.backend->beginGeneration(request(typedOn, "kept", 1));
        benchmark::DoNotOptimize(firstToken(*generation));
        state.PauseTiming();
        state.counters["tokens_evaluated"] = static_cast<double>(model.backend->evaluatedTokenCount() - before);
        generation->finish(InferenceExecutionStatus::completed);
        state.ResumeTiming();
    }
    reportLoad(state);
}
BENCHMARK(halfBillionFirstTokenWithKeptCache)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same request with nothing cached: the whole prompt first.
void halfBillionFirstTokenWithoutCache(benchmark::State& state) {
    auto& model = halfBillion();
    if (!model.loaded) {
        state.SkipWithError("the model did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        model.backend->invalidateCache(std::nullopt);
        const uint64_t before = model.backend->evaluatedTokenCount();
        state.ResumeTiming();
        auto generation = model.backend->beginGeneration(request(typedOn, "cold", 1));
        benchmark::DoNotOptimize(firstToken(*generation));
        state.PauseTiming();
        state.counters["tokens_evaluated"] = static_cast<double>(model.backend->evaluatedTokenCount() - before);
        generation->finish(InferenceExecutionStatus::completed);
        state.ResumeTiming();
    }
}
BENCHMARK(halfBillionFirstTokenWithoutCache)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Each token after the first: one evaluation of the token chosen before it, and the choice.
void halfBillionPerToken(benchmark::State& state) {
    auto& model = halfBillion();
    if (!model.loaded) {
        state.SkipWithError("the model did not load");
        return;
    }
    model.backend->invalidateCache(std::nullopt);
    auto generation = model.backend->beginGeneration(request(typedOn, "per-token", 1'000'000));
    firstToken(*generation);
    for (auto _ : state) benchmark::DoNotOptimize(firstToken(*generation));
    generation->finish(InferenceExecutionStatus::completed);
}
BENCHMARK(halfBillionPerToken)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
