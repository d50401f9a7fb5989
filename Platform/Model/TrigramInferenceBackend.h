#pragma once

// The embedded default backend: a trigram model of US English, read from its binary trie and
// indexed once into a mapped image of what follows each history. Tokens are chosen greedily:
// first the rest of the word being typed, then whole words with their leading space, each
// backing off from trigram to bigram to unigram. A run ends as soon as the next word is not
// likely enough: an empty suggestion is better than a wrong one. Each cache scope keeps the
// distributions it last evaluated. Nothing the writer types is stored or learned.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Platform/Model/InferenceBackend.h"
#include "Platform/Model/ModelCacheConfiguration.h"

namespace corvaline {

class TrigramInferenceBackend final : public InferenceBackend {
public:
    // Below these a run stops: the probability of the next whole word given its history, and the
    // share of the completed word among every word that starts as the typed one does.
    struct Confidence {
        double minimumWordProbability = 0.3;
        double minimumCompletionShare = 0.5;
    };

    static std::shared_ptr<TrigramInferenceBackend> make(ModelCacheConfiguration configuration);
    static std::shared_ptr<TrigramInferenceBackend> make(ModelCacheConfiguration configuration, Confidence confidence);

    ~TrigramInferenceBackend() override;

    InferenceBackendLoadResult load() override;
    void unload() override;
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) override;
    void preserveCache(const InferenceExecutionCancellationID& cancellationID) override;
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) override;
    void prewarm() override;

    // How many distributions were evaluated (cache hits excluded). Any thread.
    uint64_t modelEvaluationCount() const;
    // Where the successor index of the release lives; built at the first load.
    static std::string successorIndexPath(const std::string& releaseDirectory);

    struct State;

private:
    struct Private {};

public:
    TrigramInferenceBackend(Private, ModelCacheConfiguration configuration, Confidence confidence);

private:
    std::shared_ptr<State> state_;
};

}  // namespace corvaline
