#pragma once

// What the trigram engine knows and remembers: the model's counts, opened from the successor
// index built once from the release's binary trie; the distribution of the next word they give
// for a history and the beginning of the word being typed; and each cache scope's last
// distributions. Choosing what a run shows from them is TrigramInferenceBackend.cpp's.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Model/Internal/ExecutionRecords.h"
#include "Platform/Model/Internal/SuccessorIndex.h"
#include "Platform/Model/TrigramInferenceBackend.h"

namespace corvaline {

class ModelReleaseStore;

struct TrigramInferenceBackend::State {
    static constexpr uint32_t noWord = std::numeric_limits<uint32_t>::max();
    // Candidates kept per evaluation: the chosen word, its runner-up and a few more for the facts.
    static constexpr size_t candidateCount = 8;
    // Bounds on what the cache holds.
    static constexpr size_t maximumScopes = 32;
    static constexpr size_t maximumEvaluationsPerScope = 256;

    struct Scored {
        uint32_t word = noWord;
        double probability = 0;
    };

    // One distribution of the next word: the best candidates and the facts of the whole.
    struct Evaluation {
        std::vector<Scored> candidates;
        // Over every word of the vocabulary.
        double entropy = 0;
        // Over the words that start with the prefix asked for (the whole vocabulary without one).
        double domainMass = 0;
        double domainEntropy = 0;
    };

    // The history of the next word as the model sees it: the two words before it in its sentence.
    struct History {
        uint32_t first = noWord;
        uint32_t second = noWord;
        bool startsSentence = false;

        std::string key() const { return std::to_string(first) + "," + std::to_string(second); }
    };

    State(ModelCacheConfiguration configuration, Confidence confidence)
        : configuration(std::move(configuration)), confidence(confidence) {}

    struct ScopeEntry {
        std::string baseContext;
        // Evaluations by history and prefix; a provisional one was added by a cancelled run that
        // nobody asked to preserve and goes when the scope is next used.
        std::map<std::string, std::pair<Evaluation, std::string>> evaluations;
        std::map<std::string, bool> provisional;
        uint64_t lastUse = 0;
    };

    ModelCacheConfiguration configuration;
    Confidence confidence;
    std::optional<model::SuccessorIndex> index;
    uint32_t sentenceStart = noWord;
    uint32_t sentenceEnd = noWord;
    // Sums over the unigram distribution: the probability and its p log p.
    double unigramMass = 0;
    double unigramPLogP = 0;
    // Which words an evaluation has placed already: stamped with the evaluation's number.
    std::vector<uint32_t> stamps;
    uint32_t stamp = 0;

    std::atomic<uint64_t> evaluations{0};
    std::map<std::string, ScopeEntry> scopes;
    model::ExecutionRecords executions;
    uint64_t useCounter = 0;

    std::optional<std::string> open(const ModelReleaseStore& store);

    uint32_t idOf(std::string_view lowered) const {
        auto found = index->find(lowered);
        return found ? *found : noWord;
    }

    bool isMarked(uint32_t word) const { return stamps[word] == stamp; }
    void mark(uint32_t word) { stamps[word] = stamp; }
    void beginMarking() {
        if (++stamp == 0) {
            std::fill(stamps.begin(), stamps.end(), 0);
            stamp = 1;
        }
    }

    // p(w | first second) for every word, by the model's backoff: the trigram when the model has
    // it, else the pair's backoff times p(w | second), else both backoffs times p(w).
    Evaluation evaluate(const History& history, std::string_view prefix);

    const Evaluation& cachedEvaluation(const std::string& scope, const std::string& owner, const History& history,
                                       const std::string& prefix);

    void enterScope(const std::string& scope, const std::string& owner, const std::string& baseContext);

    void markOwned(const std::string& owner, bool provisional);

    void finished(const std::string& owner, InferenceExecutionStatus status);
};

}  // namespace corvaline
