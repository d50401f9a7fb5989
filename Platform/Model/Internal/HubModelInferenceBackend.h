#pragma once

// The backend of a model of the hub: at each load it finds the runtime's model made from the
// verified release (which may have been installed since the backend was made), has it proven,
// and runs it with llama.cpp. Before the model is installed a load fails with the reason, and
// the fallback in front of it serves.

#include <memory>

#include "Platform/Model/InferenceBackend.h"
#include "Platform/Model/ModelCacheConfiguration.h"

namespace corvaline::model {

class HubModelInferenceBackend final : public InferenceBackend {
public:
    explicit HubModelInferenceBackend(ModelCacheConfiguration configuration);

    InferenceBackendLoadResult load() override;
    void unload() override;
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) override;
    void preserveCache(const InferenceExecutionCancellationID& cancellationID) override;
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) override;
    void prewarm() override;
    bool workWhileIdle() override;

private:
    ModelCacheConfiguration configuration_;
    std::shared_ptr<InferenceBackend> loaded_;
};

}  // namespace corvaline::model
