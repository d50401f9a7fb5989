#include "Platform/Model/Internal/FallbackInferenceBackend.h"

#include "Platform/Model/Internal/HubModelInferenceBackend.h"
#include "Platform/Model/LlamaCppInferenceBackend.h"
#include "Platform/Model/ModelReleaseManifest.h"
#include "Platform/Model/TrigramInferenceBackend.h"

namespace corvaline::model {

FallbackInferenceBackend::FallbackInferenceBackend(std::shared_ptr<InferenceBackend> chosen, std::string chosenName,
                                                   std::shared_ptr<InferenceBackend> fallback)
    : chosen_(std::move(chosen)), chosenName_(std::move(chosenName)), fallback_(std::move(fallback)) {}

InferenceBackendLoadResult FallbackInferenceBackend::load() {
    if (active_) return InferenceBackendLoadResult{.failureDescription = "The model is already loaded"};
    InferenceBackendLoadResult chosen = chosen_->load();
    if (chosen.descriptor) {
        active_ = chosen_;
        return chosen;
    }
    const std::string why = chosen.failureDescription.value_or("it did not load");
    ModelCacheConfiguration::reportModelProblem("The chosen model " + chosenName_ + " cannot be used: " + why +
                                                ". The embedded model serves meanwhile.");
    InferenceBackendLoadResult fallback = fallback_->load();
    if (fallback.descriptor) {
        active_ = fallback_;
        return fallback;
    }
    return InferenceBackendLoadResult{.failureDescription = why + "; the embedded model could not be loaded either: " +
                                                            fallback.failureDescription.value_or("it did not load")};
}

std::optional<InferenceBackendLoadResult> FallbackInferenceBackend::switchToChosen() {
    if (!active_ || active_ == chosen_) return std::nullopt;
    InferenceBackendLoadResult chosen = chosen_->load();
    if (!chosen.descriptor) {
        // The fallback stays loaded and serves on.
        const std::string why = chosen.failureDescription.value_or("it did not load");
        ModelCacheConfiguration::reportModelProblem("The chosen model " + chosenName_ + " cannot be used: " + why +
                                                    ". The embedded model serves meanwhile.");
        return InferenceBackendLoadResult{.failureDescription = why};
    }
    fallback_->unload();
    active_ = chosen_;
    return chosen;
}

void FallbackInferenceBackend::unload() {
    if (active_) active_->unload();
    active_.reset();
}

std::unique_ptr<InferenceBackendGeneration> FallbackInferenceBackend::beginGeneration(const InferenceExecutionRequest& request) {
    return active().beginGeneration(request);
}

void FallbackInferenceBackend::preserveCache(const InferenceExecutionCancellationID& cancellationID) {
    active().preserveCache(cancellationID);
}

void FallbackInferenceBackend::invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) {
    active().invalidateCache(cancellationID);
}

void FallbackInferenceBackend::prewarm() { active().prewarm(); }

bool FallbackInferenceBackend::workWhileIdle() { return active().workWhileIdle(); }

std::shared_ptr<InferenceBackend> backendFor(const ModelCacheConfiguration& configuration) {
    if (configuration.hubSource) {
        auto chosen = std::make_shared<HubModelInferenceBackend>(configuration);
        if (configuration.fallbackManifestJSON.empty()) return chosen;
        const ModelCacheConfiguration fallback{.modelsDirectory = configuration.modelsDirectory,
                                               .manifestJSON = configuration.fallbackManifestJSON};
        return std::make_shared<FallbackInferenceBackend>(std::move(chosen), configuration.hubSource->repository(),
                                                          backendFor(fallback));
    }
    auto manifest = ModelReleaseManifest::decode(configuration.manifestJSON);
    if (!manifest || manifest->kind() != ModelReleaseKind::gguf) return TrigramInferenceBackend::make(configuration);
    auto chosen = LlamaCppInferenceBackend::make(configuration);
    if (configuration.fallbackManifestJSON.empty()) return chosen;
    const ModelCacheConfiguration fallback{.modelsDirectory = configuration.modelsDirectory,
                                           .manifestJSON = configuration.fallbackManifestJSON};
    return std::make_shared<FallbackInferenceBackend>(std::move(chosen), manifest->name(), backendFor(fallback));
}

}  // namespace corvaline::model
