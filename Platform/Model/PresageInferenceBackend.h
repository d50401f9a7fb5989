#pragma once

// The embedded default backend: the English n-gram database, opened read-only, learning off.
// Tokens are chosen greedily: first the rest of the word being typed, then whole words, each
// with its leading space. Each cache scope keeps the predictions it last evaluated.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Platform/Model/InferenceBackend.h"
#include "Platform/Model/ModelCacheConfiguration.h"

namespace corvaline {

class PresageInferenceBackend final : public InferenceBackend {
public:
    static std::shared_ptr<PresageInferenceBackend> make(ModelCacheConfiguration configuration);

    ~PresageInferenceBackend() override;

    InferenceBackendLoadResult load() override;
    void unload() override;
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) override;
    void preserveCache(const InferenceExecutionCancellationID& cancellationID) override;
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) override;
    void prewarm() override;

    // How many times the model itself was asked for predictions (cache hits excluded). Any thread.
    uint64_t modelEvaluationCount() const;

    struct State;

private:
    struct Private {};

public:
    PresageInferenceBackend(Private, ModelCacheConfiguration configuration);

private:
    std::shared_ptr<State> state_;
};

}  // namespace corvaline
