#include "Platform/Model/ModelCacheConfiguration.h"

#include "Platform/Model/Internal/HubModelRelease.h"

namespace corvaline {

std::string_view ModelCacheConfiguration::embeddedModelName() { return "english-trigram"; }

ModelCacheConfiguration ModelCacheConfiguration::forHubModel(ModelHubSource source, std::string modelsDirectory,
                                                             ModelGenerationStop stop) {
    std::string manifest = model::knownHubManifestJSON(modelsDirectory, source).value_or("");
    return ModelCacheConfiguration{.modelsDirectory = std::move(modelsDirectory),
                                   .manifestJSON = std::move(manifest),
                                   .fallbackManifestJSON = std::string(standardManifestJSON()),
                                   .generationStop = stop,
                                   .hubSource = std::move(source)};
}

}  // namespace corvaline
