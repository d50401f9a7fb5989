#include "Platform/Model/Internal/HubModelInferenceBackend.h"

#include "Platform/Model/Internal/HubModelRelease.h"
#include "Platform/Model/LlamaCppInferenceBackend.h"
#include "Platform/Model/ModelReleaseStore.h"

namespace corvaline::model {

HubModelInferenceBackend::HubModelInferenceBackend(ModelCacheConfiguration configuration)
    : configuration_(std::move(configuration)) {}

InferenceBackendLoadResult HubModelInferenceBackend::load() {
    if (loaded_) return InferenceBackendLoadResult{.failureDescription = "The model is already loaded"};
    // Not installed: why its install failed in this process, when it did.
    const auto notInstalled = [&](std::string why) {
        return InferenceBackendLoadResult{.failureDescription = hubInstallFailure(*configuration_.hubSource).value_or(std::move(why))};
    };
    auto release = hubRelease(configuration_);
    if (!release) return notInstalled("The model files are not downloaded");
    const ModelReleaseStore files(configuration_.modelsDirectory, *release);
    if (!files.hasVerifiedStamp()) return notInstalled("The model files are not downloaded");
    const auto preparedJSON = preparedModelReleaseJSON(configuration_.modelsDirectory, *release);
    if (!preparedJSON) return notInstalled("The model is not prepared for use yet");
    const ModelReleaseManifest prepared = *ModelReleaseManifest::decode(*preparedJSON);
    const ModelReleaseFile& model = prepared.files().front();

    // The GGUF backend checks the file against its stamp and has it proven (the verdict taken
    // when it was prepared answers) before it loads it.
    auto backend = LlamaCppInferenceBackend::make(ModelCacheConfiguration{.modelsDirectory = files.releaseDirectory(),
                                                                          .manifestJSON = *preparedJSON,
                                                                          .generationStop = configuration_.generationStop});
    InferenceBackendLoadResult result = backend->load();
    if (!result.descriptor) return result;
    loaded_ = std::move(backend);
    // Named as the person named it, at the commit its files came from.
    const std::string repository = configuration_.hubSource->repository();
    result.descriptor = ModelReleaseDescriptor{.name = repository,
                                               .version = release->version(),
                                               .cacheNamespace = release->name() + "/" + release->version(),
                                               .identity = repository + "@" + release->version() + "+sha256:" + model.sha256};
    return result;
}

void HubModelInferenceBackend::unload() {
    if (loaded_) loaded_->unload();
    loaded_.reset();
}

std::unique_ptr<InferenceBackendGeneration> HubModelInferenceBackend::beginGeneration(const InferenceExecutionRequest& request) {
    return loaded_->beginGeneration(request);
}

void HubModelInferenceBackend::preserveCache(const InferenceExecutionCancellationID& cancellationID) {
    if (loaded_) loaded_->preserveCache(cancellationID);
}

void HubModelInferenceBackend::invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) {
    if (loaded_) loaded_->invalidateCache(cancellationID);
}

void HubModelInferenceBackend::prewarm() {
    if (loaded_) loaded_->prewarm();
}

bool HubModelInferenceBackend::workWhileIdle() { return loaded_ && loaded_->workWhileIdle(); }

}  // namespace corvaline::model
