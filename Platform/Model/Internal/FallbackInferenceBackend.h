#pragma once

// The chosen model, and the release that serves whenever it cannot be loaded: why it could not
// is reported once (ModelCacheConfiguration::reportModelProblem), and the fallback's descriptor
// tells the shell which model runs. Once the chosen model has been installed, switchToChosen()
// loads it and frees the fallback; the engine calls it only while no run is in flight, so no
// generation outlives the model it began on.

#include <memory>
#include <string>

#include "Platform/Model/InferenceBackend.h"
#include "Platform/Model/ModelCacheConfiguration.h"

namespace corvaline::model {

class FallbackInferenceBackend final : public InferenceBackend {
public:
    FallbackInferenceBackend(std::shared_ptr<InferenceBackend> chosen, std::string chosenName,
                             std::shared_ptr<InferenceBackend> fallback);

    InferenceBackendLoadResult load() override;
    void unload() override;
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) override;
    void preserveCache(const InferenceExecutionCancellationID& cancellationID) override;
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) override;
    void prewarm() override;
    bool workWhileIdle() override;
    std::optional<InferenceBackendLoadResult> switchToChosen() override;

private:
    InferenceBackend& active() const { return active_ ? *active_ : *chosen_; }

    std::shared_ptr<InferenceBackend> chosen_;
    std::string chosenName_;
    std::shared_ptr<InferenceBackend> fallback_;
    std::shared_ptr<InferenceBackend> active_;
};

// The backend of a configuration: the trigram engine for a trigram release, the GGUF backend for
// a GGUF release or a model of the hub, behind its fallback when the configuration names one.
std::shared_ptr<InferenceBackend> backendFor(const ModelCacheConfiguration& configuration);

}  // namespace corvaline::model
