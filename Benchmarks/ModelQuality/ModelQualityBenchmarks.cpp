// The continuations of each engine on the drafts of drafts.json, judged against the continuations
// a person would accept, with the engine's load time, resident memory and latencies.
//
//     ModelQualityBenchmarks [drafts.json]
//
// The default engine always runs; CORVALINE_QUALITY_GGUF=/path/to/model.gguf adds a transformer.
// A continuation is acceptable when every word it shows agrees with one accepted continuation,
// partly useful when only its first word does, wrong otherwise, silent when empty. For the
// default engine a sweep shows what each confidence threshold would have given.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks/ModelQuality/ModelQualityDrafts.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/LlamaCppInferenceBackend.h"
#include "Platform/Model/TrigramInferenceBackend.h"

namespace corvaline {
namespace {

using model_quality::Draft;
using model_quality::readDrafts;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <class T>
T await(Task<T> task) {
    auto& loop = MainRunLoop::shared();
    while (!task.isFinished()) {
        loop.drainReady();
        std::this_thread::yield();
    }
    return task.result();
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

enum class Verdict { acceptable, partlyUseful, wrong, silent };

const char* name(Verdict verdict) {
    switch (verdict) {
        case Verdict::acceptable: return "acceptable";
        case Verdict::partlyUseful: return "partly useful";
        case Verdict::wrong: return "wrong";
        case Verdict::silent: return "silent";
    }
    return "";
}

Verdict judge(const Draft& draft, const std::string& output) {
    const std::vector<std::string> shown = wordsOf(output);
    if (shown.empty()) return Verdict::silent;
    bool firstAgrees = false;
    for (const std::string& accepted : draft.accept) {
        const std::vector<std::string> words = wordsOf(accepted);
        // A continuation of a word goes on without a space, one of a whole word after one.
        if (words.empty() || (output.front() == ' ') != (accepted.front() == ' ')) continue;
        if (words.front() != shown.front()) continue;
        firstAgrees = true;
        if (shown.size() <= words.size() && std::equal(shown.begin(), shown.end(), words.begin())) return Verdict::acceptable;
    }
    return firstAgrees ? Verdict::partlyUseful : Verdict::wrong;
}

struct Run {
    std::string text;
    std::vector<InferenceVisibleTokenFact> facts;
    double firstTokenMs = 0;
    double totalMs = 0;
};

struct Engine {
    std::string label;
    std::shared_ptr<InferenceEngine> engine;
    double loadMs = 0;
    double residentMegabytes = 0;
};

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

std::optional<Engine> loaded(std::string label, std::shared_ptr<InferenceBackend> backend) {
    Engine made;
    made.label = std::move(label);
    made.engine = InferenceEngine::make(std::move(backend));
    const double before = residentMegabytes();
    const auto started = Clock::now();
    auto engine = made.engine;
    auto failure = await(Task<std::optional<std::string>>::start([engine]() -> Async<std::optional<std::string>> {
        co_await engine->load();
        if (co_await engine->ready()) co_return std::nullopt;
        co_return (co_await engine->lastLoadFailureDescription()).value_or("unknown");
    }));
    made.loadMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    made.residentMegabytes = residentMegabytes() - before;
    if (failure) {
        std::fprintf(stderr, "%s: the model did not load: %s\n", made.label.c_str(), failure->c_str());
        return std::nullopt;
    }
    return made;
}

Run run(const Engine& engine, const Draft& draft, int index) {
    const InferenceExecutionRequest request{
        .prompt = draft.prompt + draft.draft,
        .requiredPromptSuffix = draft.draft,
        .maximumTokenCount = 5,
        .cacheScope = InferenceCacheScope(draft.kind + "-" + std::to_string(index)),
        .cancellationID = {"quality-" + std::to_string(index)},
    };
    auto first = std::make_shared<std::optional<Clock::time_point>>();
    const auto started = Clock::now();
    auto target = engine.engine;
    InferenceExecutionResult result = await(Task<InferenceExecutionResult>::start([target, request, first]() {
        auto onProgress = [first](const InferenceProvenPrefixProgress&) {
            if (!*first) *first = Clock::now();
        };
        return target->executeRaw(request, onProgress);
    }));
    Run made;
    made.text = result.text.value_or("");
    made.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (*first) made.firstTokenMs = std::chrono::duration<double, std::milli>(**first - started).count();
    if (result.facts) made.facts = result.facts->visibleTokenFacts();
    return made;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The continuation a run without a stop would have become under thresholds: cut before the first
// completion with a smaller share or whole word with a smaller probability.
std::string underThresholds(const Run& run, double wordProbability, double completionShare) {
    std::string text;
    for (const InferenceVisibleTokenFact& fact : run.facts) {
        const double confidence = fact.selectionWasConstrainedByTokenHealing ? fact.selectionDomainTokenProbability.value_or(0)
                                                                              : fact.rawValidVocabularyTokenProbability.value_or(0);
        if (confidence < (fact.selectionWasConstrainedByTokenHealing ? completionShare : wordProbability)) break;
        text += fact.text;
    }
    return text;
}

struct Tally {
    int counts[4] = {0, 0, 0, 0};
    int partialWords = 0;
    int partialWordsRight = 0;

    void add(const Draft& draft, const std::string& output) {
        const Verdict verdict = judge(draft, output);
        ++counts[static_cast<int>(verdict)];
        if (draft.endsMidWord()) {
            ++partialWords;
            if (verdict == Verdict::acceptable || verdict == Verdict::partlyUseful) ++partialWordsRight;
        }
    }
    std::string line() const {
        char text[200];
        std::snprintf(text, sizeof(text), "acceptable %d, partly useful %d, wrong %d, silent %d; partial words right %d of %d",
                      counts[0], counts[1], counts[2], counts[3], partialWordsRight, partialWords);
        return text;
    }
};

std::string shown(const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\n' ? std::string("\\n") : std::string(1, c);
    return result;
}

void report(const Engine& engine, const std::vector<Draft>& drafts, bool sweep) {
    std::printf("== %s\n", engine.label.c_str());
    std::vector<double> firstTokens, perToken;
    std::vector<Run> runs;
    Tally tally;
    for (size_t i = 0; i < drafts.size(); ++i) {
        Run made = run(engine, drafts[i], static_cast<int>(i));
        const Verdict verdict = judge(drafts[i], made.text);
        tally.add(drafts[i], made.text);
        std::string tail = drafts[i].draft.size() > 40 ? "..." + drafts[i].draft.substr(drafts[i].draft.size() - 37) : drafts[i].draft;
        // Each token's confidence: its probability, or a completion's share of the typed prefix.
        std::string confidences;
        for (const InferenceVisibleTokenFact& fact : made.facts) {
            char value[16];
            std::snprintf(value, sizeof(value), " %.2f", fact.selectionWasConstrainedByTokenHealing
                                                             ? fact.selectionDomainTokenProbability.value_or(0)
                                                             : fact.rawValidVocabularyTokenProbability.value_or(0));
            confidences += value;
        }
        std::string quoted = "\"";
        quoted += shown(made.text);
        quoted += '"';
        std::printf("%-9s %-42s | %-34s %-13s%s\n", drafts[i].kind.c_str(), shown(tail).c_str(), quoted.c_str(),
                    name(verdict), confidences.c_str());
        if (!made.facts.empty()) {
            firstTokens.push_back(made.firstTokenMs);
            if (made.facts.size() > 1) {
                perToken.push_back((made.totalMs - made.firstTokenMs) / static_cast<double>(made.facts.size() - 1));
            }
        }
        runs.push_back(std::move(made));
    }
    std::printf("%s: %s\n", engine.label.c_str(), tally.line().c_str());
    std::printf("%s: load %.1f ms, resident memory +%.1f MB, first token %.3f ms (median), per token %.3f ms (median)\n",
                engine.label.c_str(), engine.loadMs, engine.residentMegabytes, median(firstTokens), median(perToken));
    if (!sweep) return;
    std::printf("sweep (word probability / completion share):\n");
    for (double share : {0.3, 0.5, 0.6}) {
        for (double probability : {0.0, 0.05, 0.1, 0.15, 0.2, 0.22, 0.25, 0.28, 0.3, 0.35}) {
            Tally swept;
            for (size_t i = 0; i < drafts.size(); ++i) swept.add(drafts[i], underThresholds(runs[i], probability, share));
            std::printf("  %.2f / %.1f: %s\n", probability, share, swept.line().c_str());
        }
    }
}

fs::path defaultDraftsPath() {
    // build/<configuration>/Benchmarks/ModelQualityBenchmarks → the source tree beside build/.
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return executable.parent_path().parent_path().parent_path().parent_path() / "Benchmarks" / "ModelQuality" / "drafts.json";
}

int main(int argc, char** argv) {
    const fs::path path = argc > 1 ? fs::path(argv[1]) : defaultDraftsPath();
    const std::optional<std::vector<Draft>> read = readDrafts(path);
    if (!read) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 2;
    }
    const std::vector<Draft>& drafts = *read;
    std::printf("%zu drafts, %zd ending mid-word\n", drafts.size(),
                std::count_if(drafts.begin(), drafts.end(), [](const Draft& d) { return d.endsMidWord(); }));

    // The standard release, copied and verified into a model cache of its own.
    std::string pattern = (fs::temp_directory_path() / "corvaline-quality-XXXXXX").string();
    const fs::path directory = mkdtemp(pattern.data());
    const ModelCacheConfiguration configuration{.modelsDirectory = (directory / "models").string(),
                                                .manifestJSON = std::string(ModelCacheConfiguration::standardManifestJSON())};
    auto manager = std::make_shared<ModelDownloadManager>(configuration);
    await(Task<bool>::start([manager]() -> Async<bool> {
        co_await manager->downloadModels();
        co_return true;
    }));
    int status = 0;
    // The first load also builds the successor index; the figure is of a load that finds it.
    if (auto warm = loaded("trigram (index build)", TrigramInferenceBackend::make(configuration))) {
        std::printf("first load with the index build: %.1f ms\n", warm->loadMs);
    }
    if (auto unstopped = loaded("trigram, no confidence stop", TrigramInferenceBackend::make(configuration, {0, 0}))) {
        report(*unstopped, drafts, true);
    } else {
        status = 1;
    }
    if (auto standard = loaded("trigram", TrigramInferenceBackend::make(configuration))) {
        report(*standard, drafts, false);
    } else {
        status = 1;
    }
    // A GGUF model, when CORVALINE_QUALITY_GGUF names one (the sweep is the trigram engine's alone).
    if (const char* gguf = std::getenv("CORVALINE_QUALITY_GGUF"); gguf && *gguf) {
        if (auto transformer = loaded(std::string("gguf ") + fs::path(gguf).filename().string(),
                                      LlamaCppInferenceBackend::makeForFile(gguf))) {
            report(*transformer, drafts, false);
        } else {
            status = 1;
        }
    } else {
        std::printf("\n(no GGUF model: CORVALINE_QUALITY_GGUF=path/to/model.gguf adds one to the report)\n");
    }
    std::error_code ignored;
    fs::remove_all(directory, ignored);
    return status;
}

}  // namespace
}  // namespace corvaline

int main(int argc, char** argv) { return corvaline::main(argc, argv); }
