#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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
// thread with the application's own thread setting (as many as the process may use, at most
// four: run under taskset for a given number of cores), and without its confidence stop: a model
// of random weights is never sure, and every run would end before its first token. A row that
// timed no token fails.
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
        backend = LlamaCppInferenceBackend::makeForFile(
            path.string(), {.stop = {.minimumTokenProbability = 0}, .contextTokens = 4096, .maximumScopes = 4});
        const auto started = std::chrono::steady_clock::now();
        loaded = backend->load().descriptor.has_value();
        loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::error_code ignored;
        fileBytes = static_cast<double>(std::filesystem::file_size(path, ignored));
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
    double fileBytes = 0;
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
        const bool timed = firstToken(*generation).has_value();
        state.PauseTiming();
        if (!timed) {
            state.SkipWithError("the run ended before its first token: nothing was timed");
            return;
        }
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
        const bool timed = firstToken(*generation).has_value();
        state.PauseTiming();
        if (!timed) {
            state.SkipWithError("the run ended before its first token: nothing was timed");
            return;
        }
        state.counters["tokens_evaluated"] = static_cast<double>(model.backend->evaluatedTokenCount() - before);
        generation->finish(InferenceExecutionStatus::completed);
        state.ResumeTiming();
    }
}
BENCHMARK(halfBillionFirstTokenWithoutCache)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The rate at which this process's threads read memory: a buffer far larger than the caches,
// summed by as many threads as the backend runs (taken once).
double memoryReadBytesPerSecond() {
    static const double measured = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
        const auto usable = static_cast<size_t>(std::clamp(processors, 1, 4));
        const size_t words = (size_t{512} << 20) / sizeof(uint64_t);
        std::vector<uint64_t> buffer(words, 1);
        double best = 0;
        for (int round = 0; round < 5; ++round) {
            std::vector<uint64_t> sums(usable, 0);
            const auto started = std::chrono::steady_clock::now();
            std::vector<std::thread> readers;
            for (size_t t = 0; t < usable; ++t) {
                readers.emplace_back([&, t] {
                    uint64_t sum = 0;
                    for (size_t i = t * words / usable; i < (t + 1) * words / usable; ++i) sum += buffer[i];
                    sums[t] = sum;
                });
            }
            for (std::thread& reader : readers) reader.join();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            benchmark::DoNotOptimize(sums.data());
            best = std::max(best, static_cast<double>(words * sizeof(uint64_t)) / seconds);
        }
        return best;
    }();
    return measured;
}

// Each token after the first: one evaluation of the token chosen before it, and the choice. A
// token reads every weight once, so the floor of its time is the file's size over the rate
// memory is read at: `bound_ms`, beside the measured time.
void halfBillionPerToken(benchmark::State& state) {
    auto& model = halfBillion();
    if (!model.loaded) {
        state.SkipWithError("the model did not load");
        return;
    }
    model.backend->invalidateCache(std::nullopt);
    auto generation = model.backend->beginGeneration(request(typedOn, "per-token", 1'000'000));
    int64_t timed = firstToken(*generation) ? 0 : -1;
    for (auto _ : state) {
        if (timed < 0 || !firstToken(*generation)) {
            state.SkipWithError("the run ended before a token: nothing was timed");
            break;
        }
        ++timed;
    }
    generation->finish(InferenceExecutionStatus::completed);
    if (timed <= 0) return;
    const double bandwidth = memoryReadBytesPerSecond();
    state.counters["bound_ms"] = benchmark::Counter(model.fileBytes / bandwidth * 1000.0);
    state.counters["read_GB_per_s"] = benchmark::Counter(bandwidth / 1e9);
    state.counters["weights_MB"] = benchmark::Counter(model.fileBytes / 1e6);
}
BENCHMARK(halfBillionPerToken)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
