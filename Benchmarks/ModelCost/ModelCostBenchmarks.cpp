// What a GGUF model costs the application, measured the way the application runs it: the backend
// with the options the application makes it with (LlamaCppBackendOptions' defaults: as many
// threads as the process may use, at most four; the standard stop), behind an engine on a worker
// of its own, asked for the product runtimes' five tokens.
//
//   - per key: a person types chat turns (chats.txt beside the keystroke report) and mail replies
//     (the mail corpus scripts/bootstrap installs) key by key at a person's pace (--pace), each key
//     one request whose prompt is the one before it and the key, in the text's own cache scope:
//     the median and the 99th percentile of a request's time to its whole suggestion, empty or
//     not (a key that comes while the engine evaluates a prompt aside waits for its batch);
//   - the first suggestion after the focus moves: each text's first request, in a scope nothing
//     is cached for (median and max);
//   - per token: the model without its stop, each token after the first of a run, against the
//     floor a token has: it reads every weight once, so it takes at least the file's size over the
//     rate this process's threads read memory at (a buffer far larger than the caches, summed by
//     as many threads as the backend runs, just before each run: the machine's other work moves
//     that rate by a quarter); each run finds the cache empty but for itself, or with
//     --beside-others the runs before it still cached, as the application keeps its fields';
//   - memory: the process's VmRSS and VmHWM once the typing is over, with the model loaded (the
//     model alone: the application's own share is typing-memory's).
// Each slow key is shown with the tokens it evaluated: few, and it was kept waiting; many, and it
// lost its cache. A row that timed nothing (no request, no request that chose a token, no token
// without the stop) fails the run; a figure over its limit is marked "MISSED" and fails it too.
//
//     CORVALINE_QUALITY_GGUF=model.gguf taskset -c 2,3 build/release/Benchmarks/ModelCostBenchmarks
//         [model.gguf] [--texts n] [--threads n] [--batch n] [--context n] [--first-prompt n] [--tokens n]
//         [--pace ms] [--beside-others] [--cold-first] [--chats chats.txt] [--mail mail-replies.json]
//
// Build it in Release (cmake --preset release; cmake --build --preset release --target
// ModelCostBenchmarks) and pin it to two idle cores (top -bn1; another pinned run on the same
// cores doubles every figure). --texts takes n texts of each kind, spread over the corpus (12; a
// 360M-weight model types them in about four minutes on two cores); --threads, --batch and
// --context and --first-prompt replace the application's settings, to see what one of them costs
// (--first-prompt 0: a first request evaluates its whole prompt); --tokens is the tokens of each
// run without the stop (32); --pace the time between two keys (200 ms; 0: none).

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks/ModelQuality/ModelQualityAwait.h"
#include "Benchmarks/ModelQuality/ModelQualityTexts.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/LlamaCppInferenceBackend.h"

namespace corvaline {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using model_quality::TypedText;

// The limits a candidate model is held to, on two cores.
constexpr double keyMedianLimitMs = 150;
constexpr double keyP99LimitMs = 500;
constexpr double firstLimitMs = 1000;
constexpr double perTokenRatioLimit = 1.3;
constexpr double residentLimitMB = 600;

// The tokens a product runtime asks for (RuntimeApp's session configuration).
constexpr int64_t suggestionTokens = 5;

double msSince(Clock::time_point started) { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

using model_quality::await;

int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The backend's own rule for its thread count.
int backendThreads(int32_t given) { return given > 0 ? given : std::clamp(usableProcessors(), 1, 4); }

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
    return 0;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

double maximum(const std::vector<double>& values) { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }

size_t characterLength(const std::string& text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

struct Options {
    fs::path model;
    fs::path chats;
    fs::path mail = "/opt/corvaline/mail-corpus-0.2.3/mail-replies.json";
    size_t textsPerKind = 12;
    LlamaCppBackendOptions backend;
    // Tokens each run without the stop is timed for.
    int64_t perTokenTokens = 32;
    // Whether each timed run finds the runs before it still cached, as the typed texts' scopes
    // stay cached in the application.
    bool perTokenBesideOthers = false;
    // Whether each text's first request finds the whole cache empty, not only its own scope.
    bool coldFirst = false;
    // A key comes this long after the one before it, or when that one's suggestion came if it
    // took longer: a person's pace (five keys a second), which leaves the engine the idle time
    // it evaluates a shortened prompt's whole in. 0: each key as soon as the last suggestion came.
    std::chrono::milliseconds pace{200};
};

std::optional<Options> parsed(int argc, char** argv) {
    Options options;
    // build/<preset>/Benchmarks/ModelCostBenchmarks → the source tree beside build/.
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    options.chats = executable.parent_path().parent_path().parent_path().parent_path() / "Benchmarks" / "ModelQuality" / "chats.txt";
    if (const char* root = std::getenv("CORVALINE_MAIL_CORPUS_ROOT"); root && *root) options.mail = fs::path(root) / "mail-replies.json";
    if (const char* gguf = std::getenv("CORVALINE_QUALITY_GGUF"); gguf && *gguf) options.model = gguf;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        auto number = [&] { return static_cast<uint32_t>(std::max(1, std::atoi(argv[++i]))); };
        if (argument == "--texts" && hasValue) {
            options.textsPerKind = number();
        } else if (argument == "--threads" && hasValue) {
            options.backend.threads = static_cast<int32_t>(number());
        } else if (argument == "--batch" && hasValue) {
            options.backend.batchTokens = number();
        } else if (argument == "--context" && hasValue) {
            options.backend.contextTokens = number();
        } else if (argument == "--tokens" && hasValue) {
            options.perTokenTokens = number();
        } else if (argument == "--pace" && hasValue) {
            options.pace = std::chrono::milliseconds(std::max(0, std::atoi(argv[++i])));
        } else if (argument == "--first-prompt" && hasValue) {
            options.backend.firstPromptTokens = static_cast<uint32_t>(std::max(0, std::atoi(argv[++i])));
        } else if (argument == "--cold-first") {
            options.coldFirst = true;
        } else if (argument == "--beside-others") {
            options.perTokenBesideOthers = true;
        } else if (argument == "--chats" && hasValue) {
            options.chats = argv[++i];
        } else if (argument == "--mail" && hasValue) {
            options.mail = argv[++i];
        } else if (!argument.starts_with("--")) {
            options.model = argument;
        } else {
            return std::nullopt;
        }
    }
    if (options.model.empty()) return std::nullopt;
    return options;
}

// `count` texts of each kind, spread evenly over the corpus.
std::vector<TypedText> chosenTexts(const std::vector<TypedText>& all, size_t count) {
    std::vector<TypedText> chosen;
    for (const std::string kind : {"chat", "email"}) {
        std::vector<const TypedText*> ofKind;
        for (const TypedText& text : all) {
            if (text.kind == kind && !text.text.empty()) ofKind.push_back(&text);
        }
        const size_t taken = std::min(count, ofKind.size());
        for (size_t i = 0; i < taken; ++i) chosen.push_back(*ofKind[i * ofKind.size() / taken]);
    }
    return chosen;
}

struct Typing {
    std::vector<double> keyMs;
    std::vector<double> firstMs;
    // The prompt tokens each first request evaluated.
    std::vector<uint64_t> firstTokens;
    // The tokens each key evaluated, prompt and chosen.
    std::vector<uint64_t> keyTokens;
    int64_t shown = 0;
};

// Types each text in a scope of its own; the first request of a text finds nothing cached.
Typing typeAll(const std::shared_ptr<InferenceEngine>& engine, const LlamaCppInferenceBackend& backend,
               const std::vector<TypedText>& texts, bool coldFirst, std::chrono::milliseconds pace) {
    Typing typing;
    uint64_t counter = 0;
    for (size_t index = 0; index < texts.size(); ++index) {
        const TypedText& text = texts[index];
        const std::string scope = text.kind + "-" + std::to_string(index);
        bool first = true;
        Clock::time_point lastKey = Clock::now();
        if (coldFirst) engine->requestCacheInvalidation(std::nullopt);
        for (size_t at = characterLength(text.text, 0); at < text.text.size(); at += characterLength(text.text, at)) {
            const std::string draft = text.text.substr(0, at);
            InferenceExecutionRequest request{.prompt = text.promptPrefix + draft,
                                              .requiredPromptSuffix = draft,
                                              .maximumTokenCount = suggestionTokens,
                                              .cacheScope = InferenceCacheScope(scope),
                                              .cancellationID = {"cost-" + std::to_string(++counter)}};
            if (!first) std::this_thread::sleep_until(lastKey + pace);
            const uint64_t before = backend.evaluatedTokenCount();
            const auto started = Clock::now();
            lastKey = started;
            const InferenceExecutionResult result = await(Task<InferenceExecutionResult>::start([engine, request]() {
                return engine->executeRaw(request, InferenceEngine::ProgressHandler{});
            }));
            const double ms = msSince(started);
            if (result.status == InferenceExecutionStatus::failed) {
                std::fprintf(stderr, "a request failed: %s\n", result.reason.value_or("no reason").c_str());
                continue;
            }
            if (!result.text.value_or("").empty()) ++typing.shown;
            if (first) {
                typing.firstMs.push_back(ms);
                typing.firstTokens.push_back(backend.evaluatedTokenCount() - before);
                first = false;
            } else {
                typing.keyMs.push_back(ms);
                typing.keyTokens.push_back(backend.evaluatedTokenCount() - before);
            }
        }
        std::fprintf(stderr, "typed %zu of %zu texts, %zu keys\n", index + 1, texts.size(), typing.keyMs.size() + typing.firstMs.size());
    }
    return typing;
}

// The rate `threads` threads read memory at: a buffer far larger than the caches, each thread
// summing its share (the best of `reads`). Bytes per second; 0 if the sums came out wrong.
class MemoryRead {
public:
    explicit MemoryRead(int threads) : words_((size_t{1} << 30) / sizeof(uint64_t)), buffer_(words_, 1), threads_(std::max(threads, 1)) {}

    double bytesPerSecond(int reads) const {
        double best = 0;
        const auto count = static_cast<size_t>(threads_);
        for (int round = 0; round < reads; ++round) {
            std::vector<uint64_t> sums(count, 0);
            const auto started = Clock::now();
            std::vector<std::thread> readers;
            for (size_t t = 0; t < count; ++t) {
                readers.emplace_back([&, t] {
                    // Four sums, so that the loop waits on the memory and not on one chain of additions.
                    uint64_t a = 0, b = 0, c = 0, d = 0;
                    const size_t end = (t + 1) * words_ / count;
                    size_t i = t * words_ / count;
                    for (; i + 4 <= end; i += 4) {
                        a += buffer_[i];
                        b += buffer_[i + 1];
                        c += buffer_[i + 2];
                        d += buffer_[i + 3];
                    }
                    for (; i < end; ++i) a += buffer_[i];
                    sums[t] = a + b + c + d;
                });
            }
            for (std::thread& reader : readers) reader.join();
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            uint64_t total = 0;
            for (uint64_t sum : sums) total += sum;
            if (total != words_) return 0;
            best = std::max(best, static_cast<double>(words_ * sizeof(uint64_t)) / seconds);
        }
        return best;
    }

private:
    size_t words_;
    std::vector<uint64_t> buffer_;
    int threads_;
};

struct PerToken {
    std::vector<double> tokenMs;
    std::vector<double> bytesPerSecond;
    // Of each round: its median token over the floor the memory read just before it sets.
    std::vector<double> ratios;
};

// Rounds of a run without the stop at the opening of a text, each token after the first timed,
// between two memory reads: the machine's other work moves both, so each round's ratio is taken
// from figures of one moment. Each run finds the cache empty but for itself, unless
// `besideOthers`.
PerToken perToken(const Options& options, const std::vector<TypedText>& texts, double fileBytes, int threads) {
    PerToken measured;
    LlamaCppBackendOptions unstopped = options.backend;
    unstopped.stop = ModelGenerationStop{.minimumTokenProbability = 0};
    // Each token as the model chooses it: whole words would hand a word's tokens over at once, and
    // the tokens after its first would time nothing.
    unstopped.wholeWords = false;
    auto backend = LlamaCppInferenceBackend::makeForFile(options.model.string(), unstopped);
    if (auto failure = backend->load().failureDescription) {
        std::fprintf(stderr, "the model did not load without its stop: %s\n", failure->c_str());
        return measured;
    }
    const MemoryRead read(threads);
    constexpr size_t rounds = 10;
    for (size_t round = 0; round < rounds && !texts.empty(); ++round) {
        const TypedText& text = texts[round * texts.size() / rounds];
        // The prompt ends after a whole word, so every token is the model's own next one.
        const size_t space = text.text.rfind(' ', 60);
        const std::string draft = space == std::string::npos ? std::string() : text.text.substr(0, space + 1);
        if (!options.perTokenBesideOthers) backend->invalidateCache(std::nullopt);
        const double before = read.bytesPerSecond(2);
        const InferenceExecutionRequest request{.prompt = text.promptPrefix + draft,
                                                .requiredPromptSuffix = draft,
                                                .maximumTokenCount = options.perTokenTokens + 1,
                                                .cacheScope = InferenceCacheScope("per-token-" + std::to_string(round)),
                                                .cancellationID = {"per-token-" + std::to_string(round)}};
        auto generation = backend->beginGeneration(request);
        std::vector<double> times;
        std::optional<Clock::time_point> last;
        for (int64_t count = 0; count <= options.perTokenTokens; ++count) {
            std::optional<InferenceBackendStep> step;
            while (!(step = generation->next([] {}))) {
            }
            if (!std::get_if<InferenceBackendToken>(&step->value)) break;
            const auto now = Clock::now();
            if (last) times.push_back(std::chrono::duration<double, std::milli>(now - *last).count());
            last = now;
        }
        generation->finish(InferenceExecutionStatus::completed);
        const double after = read.bytesPerSecond(2);
        const double bandwidth = before > 0 && after > 0 ? (before + after) / 2 : 0;
        if (times.empty() || bandwidth <= 0) continue;
        measured.tokenMs.insert(measured.tokenMs.end(), times.begin(), times.end());
        measured.bytesPerSecond.push_back(bandwidth);
        measured.ratios.push_back(quantile(times, 0.5) / (fileBytes / bandwidth * 1000));
        std::fprintf(stderr, "per token, round %zu: %zu tokens, median %.2f ms, memory read %.2f GB/s\n", round + 1, times.size(),
                     quantile(times, 0.5), bandwidth / 1e9);
    }
    return measured;
}

const char* verdict(double value, double limit) { return value <= limit ? "ok" : "MISSED"; }

int main(int argc, char** argv) {
    const std::optional<Options> options = parsed(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: ModelCostBenchmarks model.gguf (or CORVALINE_QUALITY_GGUF) [--texts n] [--threads n] [--batch n] "
                     "[--context n] [--tokens n] [--chats chats.txt] [--mail mail-replies.json]\n");
        return 2;
    }
    auto chats = model_quality::readChats(options->chats);
    auto mail = model_quality::readMailReplies(options->mail);
    if (!chats || !mail) {
        std::fprintf(stderr, "cannot read %s%s\n", (!chats ? options->chats : options->mail).c_str(),
                     mail ? "" : " (scripts/bootstrap installs the mail corpus)");
        return 2;
    }
    chats->insert(chats->end(), mail->begin(), mail->end());
    const std::vector<TypedText> texts = chosenTexts(*chats, options->textsPerKind);
    std::error_code ignored;
    const double fileMB = static_cast<double>(fs::file_size(options->model, ignored)) / 1e6;
    const int threads = backendThreads(options->backend.threads);
    const std::string label = options->model.filename().string();
    std::printf("== %s: %.1f MB, %d processors usable, %d threads, batch %u, context %u\n", label.c_str(), fileMB, usableProcessors(),
                threads, options->backend.batchTokens, options->backend.contextTokens);

    const double baseMB = statusMB("VmRSS");
    auto backend = LlamaCppInferenceBackend::makeForFile(options->model.string(), options->backend);
    auto engine = InferenceEngine::make(backend);
    const auto loadStarted = Clock::now();
    const auto failure = await(Task<std::optional<std::string>>::start([engine]() -> Async<std::optional<std::string>> {
        co_await engine->load();
        if (co_await engine->ready()) co_return std::nullopt;
        co_return (co_await engine->lastLoadFailureDescription()).value_or("unknown");
    }));
    const double loadMs = msSince(loadStarted);
    if (failure) {
        std::fprintf(stderr, "FAILED: %s did not load: %s\n", label.c_str(), failure->c_str());
        return 1;
    }
    const auto typingStarted = Clock::now();
    const Typing typing = typeAll(engine, *backend, texts, options->coldFirst, options->pace);
    const double typingSeconds = msSince(typingStarted) / 1000;
    const double residentMB = statusMB("VmRSS");
    const double peakMB = statusMB("VmHWM");
    await(Task<bool>::start([engine]() -> Async<bool> {
        co_await engine->unload();
        co_return true;
    }));

    const PerToken tokens = perToken(*options, texts, fileMB * 1e6, threads);
    const double perTokenMedian = quantile(tokens.tokenMs, 0.5);
    const double bandwidth = quantile(tokens.bytesPerSecond, 0.5);
    const double boundMs = bandwidth > 0 ? fileMB * 1e6 / bandwidth * 1000 : 0;
    const double ratio = quantile(tokens.ratios, 0.5);

    const double keyMedian = quantile(typing.keyMs, 0.5), keyP99 = quantile(typing.keyMs, 0.99);
    const double firstMedian = quantile(typing.firstMs, 0.5), firstMax = maximum(typing.firstMs);
    const size_t requests = typing.keyMs.size() + typing.firstMs.size();
    uint64_t keyTokens = 0;
    for (uint64_t tokens : typing.keyTokens) keyTokens += tokens;
    std::printf("load %.0f ms; typed %zu texts, %zu requests in %.0f s, %.1f%% with a suggestion shown, %.2f tokens evaluated a key\n",
                loadMs, texts.size(), requests, typingSeconds,
                requests ? 100.0 * static_cast<double>(typing.shown) / static_cast<double>(requests) : 0,
                typing.keyMs.empty() ? 0 : static_cast<double>(keyTokens) / static_cast<double>(typing.keyMs.size()));
    // The keys past the 99th percentile, with the tokens they evaluated: a slow key that evaluated
    // few was kept waiting (by the machine's other work), one that evaluated many lost its cache.
    std::vector<size_t> slowKeys;
    for (size_t i = 0; i < typing.keyMs.size(); ++i) {
        if (typing.keyMs[i] > keyP99) slowKeys.push_back(i);
    }
    std::vector<double> slowTokens;
    for (size_t i : slowKeys) slowTokens.push_back(static_cast<double>(typing.keyTokens[i]));
    std::printf("per key:          median %6.1f ms (%s), p99 %6.1f ms (%s), max %6.1f ms; past the p99 %zu keys, tokens evaluated median %.0f, max %.0f\n",
                keyMedian, verdict(keyMedian, keyMedianLimitMs), keyP99, verdict(keyP99, keyP99LimitMs), maximum(typing.keyMs),
                slowKeys.size(), quantile(slowTokens, 0.5), maximum(slowTokens));
    // The slowest first request with the prompt tokens it evaluated: what a longer look back costs.
    const size_t slowest = static_cast<size_t>(std::max_element(typing.firstMs.begin(), typing.firstMs.end()) - typing.firstMs.begin());
    std::vector<double> firstTokens(typing.firstTokens.begin(), typing.firstTokens.end());
    std::printf("first suggestion: median %6.1f ms, max %6.1f ms (%s); prompt tokens median %.0f, max %.0f, %llu at the slowest\n",
                firstMedian, firstMax, verdict(firstMax, firstLimitMs), quantile(firstTokens, 0.5), maximum(firstTokens),
                typing.firstTokens.empty() ? 0ULL : static_cast<unsigned long long>(typing.firstTokens[slowest]));
    std::printf(
        "per token:        median %6.2f ms over %zu tokens; memory read %.2f GB/s on %d threads (median of %zu), floor %.2f ms: "
        "ratio %.2f (%s; the median of the rounds', %.2f to %.2f)\n",
        perTokenMedian, tokens.tokenMs.size(), bandwidth / 1e9, threads, tokens.bytesPerSecond.size(), boundMs, ratio,
        verdict(ratio, perTokenRatioLimit), tokens.ratios.empty() ? 0 : *std::min_element(tokens.ratios.begin(), tokens.ratios.end()),
        maximum(tokens.ratios));
    std::printf("memory:           VmRSS %.0f MB (%s), VmHWM %.0f MB, before the load %.0f MB\n", residentMB,
                verdict(residentMB, residentLimitMB), peakMB, baseMB);
    std::printf("| %s | %.0f / %.0f ms | %.0f / %.0f ms | %.2f ms | %.2f GB/s | %.2f | %.0f MB (HWM %.0f) | %.1f MB |\n", label.c_str(),
                keyMedian, keyP99, firstMedian, firstMax, perTokenMedian, bandwidth / 1e9, ratio, residentMB, peakMB, fileMB);

    int status = 0;
    auto fail = [&](const char* why) {
        std::printf("FAILED: %s\n", why);
        status = 1;
    };
    if (typing.keyMs.empty()) fail("no key was timed");
    if (typing.firstMs.empty()) fail("no first suggestion was timed");
    if (typing.shown == 0) fail("no request chose a token: only the stop was timed");
    if (tokens.ratios.empty()) fail("no token was timed without the stop, or no memory read");
    const bool within = keyMedian <= keyMedianLimitMs && keyP99 <= keyP99LimitMs && firstMax <= firstLimitMs &&
                        ratio <= perTokenRatioLimit && residentMB <= residentLimitMB;
    if (status == 0 && !within) fail("a figure is over its limit");
    return status;
}

}  // namespace
}  // namespace corvaline

int main(int argc, char** argv) { return corvaline::main(argc, argv); }
