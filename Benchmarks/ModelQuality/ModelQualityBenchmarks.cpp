// The continuations of each engine on the drafts of drafts.json, judged against the continuations
// a person would accept, with the engine's load time, resident memory and latencies; then a person
// typing several hundred chat turns and mail replies key by key (ModelQualityKeystrokes.h).
//
//     ModelQualityBenchmarks [drafts.json] [--only drafts|keystrokes|none] [--sweep] [--held-out|--tuning] [--row w,o,1,2,c,p,s[,f[,so[,k,d,n[,tw,to,t1,t2,tc[,ts[,sn,cl,sc,pj]]]]]]]...
//                            [--chats chats.txt] [--mail mail-replies.json] [--sample [kind=]n]... [--share k] [--first-prompt n] [--bars w,o,cs,c,e,m]...
//                            [--stop w,o,cs,c,e,m[/w,o,cs,c,e,m]]
//
// The default engine always runs; CORVALINE_QUALITY_GGUF=/path/to/model.gguf adds a transformer,
// and with it --sweep sweeps the transformer's confidence stop instead of the default engine's
// (ModelQualityTransformerSweep.h; CORVALINE_QUALITY_RECORDING=file keeps the recording it
// replays; --bars gives rows of its own), and --stop gives its stop for the rest of the report
// (the bars of a row, then a chat turn's own). --held-out types the held-out half only (and
// sweeps it), --tuning the tuning half only; --sample n every n-th text of each kind of the half,
// for a quicker look (--sample email=n of one kind), from the first on or from the k-th with
// --share k (n processes with shares 0 to n-1 type the whole half between them). --first-prompt n
// sets the prompt tokens a transformer's run evaluates before its first token (0: all).
// A continuation is acceptable when every word it shows agrees with one accepted continuation,
// partly useful when only its first word does, wrong otherwise, silent when empty. For the
// default engine a sweep shows what each confidence threshold would have given;
// CORVALINE_QUALITY_SHOW_WRONG=1 prints what it showed wrong, CORVALINE_QUALITY_SHOW_MISSED=1 what
// its bars held back.

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks/ModelQuality/ModelQualityDrafts.h"
#include "Benchmarks/ModelQuality/ModelQualityKeystrokes.h"
#include "Benchmarks/ModelQuality/ModelQualityAwait.h"
#include "Benchmarks/ModelQuality/ModelQualityTexts.h"
#include "Benchmarks/ModelQuality/ModelQualityTransformerSweep.h"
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

using model_quality::await;

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

enum class Verdict { acceptable,
                     partlyUseful,
                     wrong,
                     silent };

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

// Returns whether any run chose a token: a table of silences has timed nothing.
bool report(const Engine& engine, const std::vector<Draft>& drafts, bool sweep) {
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
            std::snprintf(value, sizeof(value), " %.2f", fact.selectionWasConstrainedByTokenHealing ? fact.selectionDomainTokenProbability.value_or(0) : fact.rawValidVocabularyTokenProbability.value_or(0));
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
    if (firstTokens.empty()) std::printf("%s: FAILED: no draft got a token, so nothing was timed\n", engine.label.c_str());
    if (!sweep) return !firstTokens.empty();
    std::printf("sweep (word probability / completion share):\n");
    for (double share : {0.3, 0.5, 0.6}) {
        for (double probability : {0.0, 0.05, 0.1, 0.15, 0.2, 0.22, 0.25, 0.28, 0.3, 0.35}) {
            Tally swept;
            for (size_t i = 0; i < drafts.size(); ++i) swept.add(drafts[i], underThresholds(runs[i], probability, share));
            std::printf("  %.2f / %.1f: %s\n", probability, share, swept.line().c_str());
        }
    }
    return !firstTokens.empty();
}

fs::path sourceDirectory() {
    // build/<configuration>/Benchmarks/ModelQualityBenchmarks → the source tree beside build/.
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return executable.parent_path().parent_path().parent_path().parent_path() / "Benchmarks" / "ModelQuality";
}

using model_quality::KeystrokeTally;
using model_quality::TypedText;

model_quality::Suggest suggestionsOf(const Engine& engine) {
    auto counter = std::make_shared<uint64_t>(0);
    return [target = engine.engine, counter](const std::string& prompt, const std::string& draft, const std::string& scope,
                                             double& latencyMs) {
        const InferenceExecutionRequest request{
            .prompt = prompt,
            .requiredPromptSuffix = draft,
            .maximumTokenCount = 8,
            .cacheScope = InferenceCacheScope(scope),
            .cancellationID = {"keys-" + std::to_string(++*counter)},
        };
        const auto started = Clock::now();
        InferenceExecutionResult result = await(Task<InferenceExecutionResult>::start(
            [target, request]() { return target->executeRaw(request, InferenceEngine::ProgressHandler{}); }));
        latencyMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        return result.text.value_or("");
    };
}

// Thresholds are chosen on the even texts of each kind and reported on the odd ones.
enum class Half { tuning,
                  heldOut };

const char* name(Half half) { return half == Half::tuning ? "tuning" : "held-out"; }

// How many texts of each kind a run takes one of: a number for every kind, and one for a kind
// of its own ("email=4"); and which one of each n it takes (processes that type the n shares of
// a half side by side: --share 0 to n-1).
struct Sample {
    size_t every = 1;
    std::map<std::string, size_t> byKind;
    size_t share = 0;

    size_t of(const std::string& kind) const {
        const auto found = byKind.find(kind);
        return std::max<size_t>(found != byKind.end() ? found->second : every, 1);
    }
};

// The texts of one half, or every n-th text of each kind of it.
std::vector<size_t> halfOf(const std::vector<TypedText>& texts, Half half, const Sample& sample = {}) {
    std::vector<size_t> indices;
    std::map<std::string, size_t> seen;
    for (size_t i = half == Half::tuning ? 0 : 1; i < texts.size(); i += 2) {
        const size_t every = sample.of(texts[i].kind);
        if (seen[texts[i].kind]++ % every == sample.share % every) indices.push_back(i);
    }
    return indices;
}

std::map<std::string, KeystrokeTally> typed(const Engine& engine, const std::vector<TypedText>& texts,
                                            const std::vector<size_t>& indices, const model_quality::Suggest* unbarred) {
    const model_quality::Suggest suggest = suggestionsOf(engine);
    std::map<std::string, KeystrokeTally> tallies;
    for (size_t i : indices) {
        tallies[texts[i].kind].add(
            model_quality::typeText(texts[i], texts[i].kind + "-" + std::to_string(i), suggest, unbarred));
    }
    return tallies;
}

std::string keystrokeLine(const KeystrokeTally& tally) {
    char text[400];
    std::snprintf(text, sizeof(text),
                  "%4lld texts %6lld chars: savings %5.2f%%, shown %5.1f%%, precision %5.2f%%, wrong/100 chars %5.2f; "
                  "latency median %.3f ms, p99 %.3f ms, first of a text's median %.1f ms, max %.1f ms",
                  static_cast<long long>(tally.texts), static_cast<long long>(tally.characters), 100 * tally.savings(),
                  100 * tally.shownShare(), 100 * tally.precision(), tally.wrongPer100Characters(),
                  tally.latencyQuantileMs(0.5), tally.latencyQuantileMs(0.99), median(tally.firstLatencyMs),
                  tally.firstLatencyMs.empty() ? 0.0 : *std::max_element(tally.firstLatencyMs.begin(), tally.firstLatencyMs.end()));
    std::string line = text;
    // Right of shown, by where the person was.
    for (int i = 0; i < model_quality::typingPointCount; ++i) {
        std::snprintf(text, sizeof(text), "%s %s %lld/%lld", i == 0 ? ";" : ",",
                      model_quality::name(static_cast<model_quality::TypingPoint>(i)),
                      static_cast<long long>(tally.rightAt[i]), static_cast<long long>(tally.shownAt[i]));
        line += text;
    }
    return line;
}

// Returns whether every kind of text was asked for a suggestion at least once.
bool keystrokeReport(const Engine& engine, const std::vector<TypedText>& texts, const std::vector<Half>& halves, const Sample& sample,
                     const model_quality::Suggest* unbarred = nullptr) {
    std::printf("== keystrokes, %s (load %.1f ms, resident memory +%.1f MB)\n", engine.label.c_str(), engine.loadMs,
                engine.residentMegabytes);
    bool timed = true;
    for (Half half : halves) {
        for (const auto& [kind, tally] : typed(engine, texts, halfOf(texts, half, sample), unbarred)) {
            std::printf("  %-5s %-8s %s\n", kind.c_str(), name(half), keystrokeLine(tally).c_str());
            timed = timed && !tally.latencyMs.empty();
        }
    }
    std::printf("  process resident memory %.1f MB\n", residentMegabytes());
    std::fflush(stdout);
    return timed;
}

// What a backend shows, asked directly rather than through an engine: the sweep runs many
// backends side by side, each on a thread of its own.
model_quality::Suggest directSuggestionsOf(std::shared_ptr<InferenceBackend> backend) {
    auto counter = std::make_shared<uint64_t>(0);
    return [backend, counter](const std::string& prompt, const std::string& draft, const std::string& scope, double& latencyMs) {
        const InferenceExecutionRequest request{
            .prompt = prompt,
            .requiredPromptSuffix = draft,
            .maximumTokenCount = 8,
            .cacheScope = InferenceCacheScope(scope),
            .cancellationID = {"sweep-" + std::to_string(++*counter)},
        };
        const auto started = Clock::now();
        std::unique_ptr<InferenceBackendGeneration> generation = backend->beginGeneration(request);
        std::string text;
        for (int64_t count = 0; count < request.maximumTokenCount; ++count) {
            std::optional<InferenceBackendStep> step = generation->next([] {});
            const auto* token = step ? std::get_if<InferenceBackendToken>(&step->value) : nullptr;
            if (!token || token->text.empty()) break;
            text += token->text;
        }
        generation->finish(InferenceExecutionStatus::completed);
        latencyMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        return text;
    };
}

// What each confidence would have given on the tuning half (or, to report chosen rows, the held-out one).
void keystrokeSweep(const ModelCacheConfiguration& configuration, const std::vector<TypedText>& texts,
                    std::vector<TrigramInferenceBackend::Confidence> grid, Half half) {
    if (grid.empty()) {
        // Each threshold governs keystrokes of its own (after a space, one or two letters into a
        // word, three or more), so one run per row judges one value of each at once.
        for (double step : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) {
            grid.push_back({.minimumWordProbability = 0.4 + 0.1 * step,
                            .minimumCompletionShare = 0.55 + 0.05 * step,
                            .minimumOpeningWordProbability = 0.8,
                            .minimumTwoLetterShare = 0.5 + 0.05 * step,
                            .minimumOneLetterShare = 0.35 + 0.05 * step,
                            .promptWordWeight = 0.3,
                            .minimumPromptWordShare = 0.7 + 0.05 * step});
        }
    }
    // Every row types the tuning half in slices, one backend per slice, four at a time.
    constexpr size_t slices = 4;
    std::vector<std::map<std::string, KeystrokeTally>> tallies(grid.size() * slices);
    std::atomic<size_t> nextIndex{0};
    auto work = [&] {
        for (size_t i = nextIndex++; i < tallies.size(); i = nextIndex++) {
            auto backend = TrigramInferenceBackend::make(configuration, grid[i / slices]);
            if (backend->load().failureDescription) continue;
            const model_quality::Suggest suggest = directSuggestionsOf(backend);
            for (size_t t = 2 * (i % slices) + (half == Half::heldOut ? 1 : 0); t < texts.size(); t += 2 * slices) {
                tallies[i][texts[t].kind].add(model_quality::typeText(texts[t], texts[t].kind + "-" + std::to_string(t), suggest));
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < slices; ++i) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    std::printf(
        "== keystroke sweep on the %s half (word in a run, opening word, 1 letter, 2 letters, 3+ letters, "
        "prompt word weight, prompt word share, prompt follower prior, short opening word, writer's case rule, "
        "date rule, numbers rule; in a chat turn: word in a run, opening word, 1 letter, 2 letters, 3+ letters, "
        "1 or 2 letters at a sentence's start; sign-off name rule, closing word rule, short capitals' dates rule, path rule)\n",
        name(half));
    for (size_t row = 0; row < grid.size(); ++row) {
        std::map<std::string, KeystrokeTally> merged;
        for (size_t slice = 0; slice < slices; ++slice) {
            for (const auto& [kind, tally] : tallies[row * slices + slice]) merged[kind].add(tally);
        }
        const TrigramInferenceBackend::Confidence& c = grid[row];
        for (const auto& [kind, tally] : merged) {
            const TrigramInferenceBackend::Confidence::TurnBars t = c.chatTurn.value_or(TrigramInferenceBackend::Confidence::TurnBars{});
            std::printf("  %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %d %d %d %.2f %.2f %.2f %.2f %.2f %.2f %d %d %d %d %-5s %s\n",
                        c.minimumWordProbability, c.minimumOpeningWordProbability, c.minimumOneLetterShare,
                        c.minimumTwoLetterShare, c.minimumCompletionShare, c.promptWordWeight, c.minimumPromptWordShare,
                        c.promptFollowerPrior, c.minimumShortOpeningWordProbability, c.writersCaseFromPromptOnly ? 1 : 0,
                        c.shortDatesInHeaderLines ? 1 : 0, c.numbersInFigures ? 1 : 0, t.minimumWordProbability,
                        t.minimumOpeningWordProbability, t.minimumOneLetterShare, t.minimumTwoLetterShare,
                        t.minimumCompletionShare, t.minimumShortStemShareAtSentenceStart,
                        c.signOffNamesFromPromptOnly ? 1 : 0, c.closingWordsAtLineStart ? 1 : 0,
                        c.modelDatesForShortCapitalsAfterOnOnly ? 1 : 0, c.noWordAfterPathsAndIdentifiers ? 1 : 0,
                        kind.c_str(),
                        keystrokeLine(tally).c_str());
        }
    }
}

// "w,o,1,2,c,p,s[,f[,so[,k,d,n[,tw,to,t1,t2,tc[,ts[,sn,cl,sc,pj]]]]]]": the thresholds of one row of the sweep, in the order
// the sweep prints them; what is left out is the default's: the prompt follower prior, the short
// opening word's bar, the rules (1 on, 0 off) for a stem in the writer's own case, for dates and
// for numbers in figures, and a chat turn's bars (word in a run, opening word, 1 letter, 2 letters,
// 3+ letters, 1 or 2 letters at a sentence's start), then the rule for a sign-off name (1 or 0),
// for a closing word at a line's start, for a day or month after one or two capitals and for a
// word after a path or an identifier.
std::optional<TrigramInferenceBackend::Confidence> confidenceFrom(const std::string& text) {
    TrigramInferenceBackend::Confidence c;
    TrigramInferenceBackend::Confidence::TurnBars& t = *c.chatTurn;
    int writersCase = c.writersCaseFromPromptOnly ? 1 : 0;
    int shortDates = c.shortDatesInHeaderLines ? 1 : 0;
    int figures = c.numbersInFigures ? 1 : 0;
    int signOff = c.signOffNamesFromPromptOnly ? 1 : 0;
    int closing = c.closingWordsAtLineStart ? 1 : 0;
    int capitals = c.modelDatesForShortCapitalsAfterOnOnly ? 1 : 0;
    int joined = c.noWordAfterPathsAndIdentifiers ? 1 : 0;
    const int read =
        std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d,%d,%d,%lf,%lf,%lf,%lf,%lf,%lf,%d,%d,%d,%d",
                    &c.minimumWordProbability, &c.minimumOpeningWordProbability, &c.minimumOneLetterShare,
                    &c.minimumTwoLetterShare, &c.minimumCompletionShare, &c.promptWordWeight, &c.minimumPromptWordShare,
                    &c.promptFollowerPrior, &c.minimumShortOpeningWordProbability, &writersCase, &shortDates, &figures,
                    &t.minimumWordProbability, &t.minimumOpeningWordProbability, &t.minimumOneLetterShare,
                    &t.minimumTwoLetterShare, &t.minimumCompletionShare, &t.minimumShortStemShareAtSentenceStart,
                    &signOff, &closing, &capitals, &joined);
    if (read < 7 || (read > 12 && read < 17) || (read > 18 && read < 22)) return std::nullopt;
    c.writersCaseFromPromptOnly = writersCase != 0;
    c.shortDatesInHeaderLines = shortDates != 0;
    c.numbersInFigures = figures != 0;
    c.signOffNamesFromPromptOnly = signOff != 0;
    c.closingWordsAtLineStart = closing != 0;
    c.modelDatesForShortCapitalsAfterOnOnly = capitals != 0;
    c.noWordAfterPathsAndIdentifiers = joined != 0;
    return c;
}

// The transformer's stop on one half: every text recorded once without a stop (or read back
// from CORVALINE_QUALITY_RECORDING), then typed again under each row of bars. The row chosen
// for each kind saves the most keystrokes at a precision of 75% or more and at most 3 wrong
// suggestions per 100 characters. `grid` given: those rows only.
void transformerSweep(const std::string& model, const std::vector<TypedText>& texts, const std::vector<size_t>& indices, Half half,
                      std::vector<model_quality::TransformerBars> grid) {
    const char* kept = std::getenv("CORVALINE_QUALITY_RECORDING");
    std::optional<model_quality::Recording> recording;
    if (kept && *kept) recording = model_quality::load(kept, texts.size());
    if (!recording) {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int workers = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 2;
        const auto started = Clock::now();
        recording = model_quality::record(model, texts, indices, 0.2, workers);
        std::printf("recorded %zu texts in %.0f s on %d workers\n", indices.size(),
                    std::chrono::duration<double>(Clock::now() - started).count(), workers);
        if (kept && *kept) model_quality::save(*recording, kept);
    }
    std::printf(
        "== transformer stop on the %s half (word, opening word, completion of up to 3 letters, of 4 or more, "
        "maximum entropy, minimum margin)\n",
        name(half));
    // Without rows of its own: the bars tuned for each kind, from the same start.
    if (grid.empty()) {
        for (const auto& [kind, bars] : model_quality::tune(*recording, texts, indices, {0.6, 0.6, 0.6, 0.6}, 0.75, 3.0)) {
            grid.push_back(bars);
            std::printf("tuned for %s: %s\n", kind.c_str(), bars.text().c_str());
        }
    }
    std::map<std::string, std::pair<double, std::string>> best;
    for (const model_quality::TransformerBars& bars : grid) {
        for (const auto& [kind, tally] : model_quality::replay(*recording, texts, indices, bars)) {
            const std::string line = bars.text() + " " + kind + " " + keystrokeLine(tally);
            std::printf("  %s\n", line.c_str());
            const bool good = tally.precision() >= 0.75 && tally.wrongPer100Characters() <= 3.0;
            if (good && (!best.contains(kind) || tally.savings() > best[kind].first)) best[kind] = {tally.savings(), line};
        }
    }
    for (const auto& [kind, chosen] : best) std::printf("chosen for %s: %s\n", kind.c_str(), chosen.second.c_str());
    std::fflush(stdout);
}

struct Options {
    fs::path drafts = sourceDirectory() / "drafts.json";
    fs::path chats = sourceDirectory() / "chats.txt";
    fs::path mail = "/opt/corvaline/mail-corpus-0.2.3/mail-replies.json";
    bool drafts_ = true;
    bool keystrokes = true;
    bool sweep = false;
    Half sweepHalf = Half::tuning;
    // The halves the keystroke report types: both, or the held-out one with --held-out.
    std::vector<Half> halves{Half::tuning, Half::heldOut};
    Sample sample;
    // Rows of the sweep instead of its own.
    std::vector<TrigramInferenceBackend::Confidence> rows;
    std::vector<model_quality::TransformerBars> bars;
    // The transformer's stop for the keystroke report and the drafts: a mail's, and a chat turn's.
    ModelGenerationStop stop = ModelGenerationStop::standard();
    // The prompt tokens a run evaluates before its first token (the backend's own default).
    uint32_t firstPromptTokens = LlamaCppBackendOptions{}.firstPromptTokens;
};

std::optional<Options> parsed(int argc, char** argv) {
    Options options;
    if (const char* root = std::getenv("CORVALINE_MAIL_CORPUS_ROOT"); root && *root) {
        options.mail = fs::path(root) / "mail-replies.json";
    }
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--only" && hasValue) {
            const std::string only = argv[++i];
            // "none" with --sweep runs the sweep alone.
            options.drafts_ = only == "drafts";
            options.keystrokes = only == "keystrokes";
        } else if (argument == "--sweep") {
            options.sweep = true;
        } else if (argument == "--held-out") {
            options.sweepHalf = Half::heldOut;
            options.halves = {Half::heldOut};
        } else if (argument == "--tuning") {
            options.halves = {Half::tuning};
        } else if (argument == "--sample" && hasValue) {
            const std::string given = argv[++i];
            const size_t equals = given.find('=');
            const auto every = static_cast<size_t>(std::max(1, std::atoi(given.c_str() + (equals == std::string::npos ? 0 : equals + 1))));
            if (equals == std::string::npos) {
                options.sample.every = every;
            } else {
                options.sample.byKind[given.substr(0, equals)] = every;
            }
        } else if (argument == "--first-prompt" && hasValue) {
            options.firstPromptTokens = static_cast<uint32_t>(std::max(0, std::atoi(argv[++i])));
        } else if (argument == "--share" && hasValue) {
            options.sample.share = static_cast<size_t>(std::max(0, std::atoi(argv[++i])));
        } else if (argument == "--row" && hasValue) {
            auto row = confidenceFrom(argv[++i]);
            if (!row) return std::nullopt;
            options.rows.push_back(*row);
            options.sweep = true;
        } else if (argument == "--bars" && hasValue) {
            // A transformer's row: word, opening word, short and long completion, maximum entropy, minimum margin.
            model_quality::TransformerBars row;
            if (std::sscanf(argv[++i], "%lf,%lf,%lf,%lf,%lf,%lf", &row.word, &row.opening, &row.completionShort, &row.completion,
                            &row.maximumEntropyNats, &row.minimumMargin) != 6) {
                return std::nullopt;
            }
            options.bars.push_back(row);
            options.sweep = true;
        } else if (argument == "--stop" && hasValue) {
            // "w,o,cs,c,e,m[/w,o,cs,c,e,m]": the bars of --bars, then a chat turn's own.
            const std::string text = argv[++i];
            model_quality::TransformerBars mail, turn;
            const int read = std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf/%lf,%lf,%lf,%lf,%lf,%lf", &mail.word, &mail.opening,
                                         &mail.completionShort, &mail.completion, &mail.maximumEntropyNats, &mail.minimumMargin,
                                         &turn.word, &turn.opening, &turn.completionShort, &turn.completion,
                                         &turn.maximumEntropyNats, &turn.minimumMargin);
            if (read != 6 && read != 12) return std::nullopt;
            auto barsOf = [](const model_quality::TransformerBars& b) {
                return ModelGenerationBars{.minimumTokenProbability = b.word,
                                           .maximumEntropyNats = b.maximumEntropyNats,
                                           .minimumLogitMargin = b.minimumMargin,
                                           .minimumCompletionShare = b.completion,
                                           .minimumShortCompletionShare = b.completionShort,
                                           .minimumOpeningProbability = b.opening};
            };
            const ModelGenerationBars own = barsOf(mail);
            options.stop = ModelGenerationStop{.minimumTokenProbability = own.minimumTokenProbability,
                                               .maximumEntropyNats = own.maximumEntropyNats,
                                               .minimumLogitMargin = own.minimumLogitMargin,
                                               .minimumCompletionShare = own.minimumCompletionShare,
                                               .minimumShortCompletionShare = own.minimumShortCompletionShare,
                                               .minimumOpeningProbability = own.minimumOpeningProbability};
            if (read == 12) options.stop.chatTurn = barsOf(turn);
        } else if (argument == "--chats" && hasValue) {
            options.chats = argv[++i];
        } else if (argument == "--mail" && hasValue) {
            options.mail = argv[++i];
        } else if (!argument.starts_with("--")) {
            options.drafts = argument;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

int main(int argc, char** argv) {
    const std::optional<Options> options = parsed(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: ModelQualityBenchmarks [drafts.json] [--only drafts|keystrokes|none] [--sweep] [--held-out|--tuning] [--row w,o,1,2,c,p,s[,f[,so[,k,d,n[,tw,to,t1,t2,tc[,ts[,sn,cl,sc,pj]]]]]]]... "
                     "[--chats chats.txt] [--mail mail-replies.json] [--sample [kind=]n]... [--share k] [--first-prompt n] [--bars w,o,cs,c,e,m]... "
                     "[--stop w,o,cs,c,e,m[/w,o,cs,c,e,m]]\n");
        return 2;
    }
    const std::optional<std::vector<Draft>> read = readDrafts(options->drafts);
    if (!read) {
        std::fprintf(stderr, "cannot read %s\n", options->drafts.c_str());
        return 2;
    }
    const std::vector<Draft>& drafts = *read;
    std::vector<TypedText> texts;
    if (options->keystrokes || options->sweep) {
        auto chats = model_quality::readChats(options->chats);
        auto mail = model_quality::readMailReplies(options->mail);
        if (!chats || !mail) {
            std::fprintf(stderr, "cannot read %s\n", (!chats ? options->chats : options->mail).c_str());
            if (!mail) std::fprintf(stderr, "(scripts/bootstrap installs the mail corpus)\n");
            return 2;
        }
        texts = std::move(*chats);
        texts.insert(texts.end(), mail->begin(), mail->end());
    }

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
    const TrigramInferenceBackend::Confidence noStop = TrigramInferenceBackend::withoutStop();
    if (options->drafts_) {
        std::printf("%zu drafts, %zd ending mid-word\n", drafts.size(),
                    std::count_if(drafts.begin(), drafts.end(), [](const Draft& d) { return d.endsMidWord(); }));
        if (auto unstopped = loaded("trigram, no confidence stop", TrigramInferenceBackend::make(configuration, noStop))) {
            report(*unstopped, drafts, true);
        } else {
            status = 1;
        }
        if (auto standard = loaded("trigram", TrigramInferenceBackend::make(configuration))) {
            report(*standard, drafts, false);
        } else {
            status = 1;
        }
    }
    if (options->keystrokes) {
        // CORVALINE_QUALITY_SHOW_MISSED=1: what the default engine would show without its bars
        // where it shows nothing (ModelQualityKeystrokes.h).
        std::optional<model_quality::Suggest> unbarred;
        if (const char* missed = std::getenv("CORVALINE_QUALITY_SHOW_MISSED"); missed && *missed) {
            TrigramInferenceBackend::Confidence open;
            open.minimumWordProbability = open.minimumCompletionShare = 0;
            open.minimumOpeningWordProbability = open.minimumShortOpeningWordProbability = 0;
            open.minimumOneLetterShare = open.minimumTwoLetterShare = 0;
            open.chatTurn.reset();
            auto backend = TrigramInferenceBackend::make(configuration, open);
            if (!backend->load().failureDescription) unbarred = directSuggestionsOf(backend);
        }
        if (auto standard = loaded("trigram", TrigramInferenceBackend::make(configuration))) {
            if (!keystrokeReport(*standard, texts, options->halves, options->sample, unbarred ? &*unbarred : nullptr)) status = 1;
        } else {
            status = 1;
        }
    }
    const char* gguf = std::getenv("CORVALINE_QUALITY_GGUF");
    const bool transformer = gguf && *gguf;
    if (options->sweep && !transformer) keystrokeSweep(configuration, texts, options->rows, options->sweepHalf);
    // A GGUF model, when CORVALINE_QUALITY_GGUF names one.
    if (transformer) {
        if (options->sweep) {
            transformerSweep(gguf, texts, halfOf(texts, options->sweepHalf, options->sample), options->sweepHalf, options->bars);
        }
        if (auto model = loaded(std::string("gguf ") + fs::path(gguf).filename().string(),
                                LlamaCppInferenceBackend::makeForFile(gguf, {.stop = options->stop, .firstPromptTokens = options->firstPromptTokens}))) {
            if (options->drafts_) {
                if (!report(*model, drafts, false)) status = 1;
                std::printf("  process resident memory %.1f MB\n", residentMegabytes());
            }
            if (options->keystrokes && !keystrokeReport(*model, texts, options->halves, options->sample)) status = 1;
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
