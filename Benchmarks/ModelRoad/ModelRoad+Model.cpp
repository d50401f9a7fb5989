// The model road's engine: the standard release copied into a temporary model cache, loaded once.

#include "Benchmarks/ModelRoad/ModelRoad.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/TrigramInferenceBackend.h"

namespace corvaline::model_road {

namespace {

struct Model {
    Model() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-model-road-bench-XXXXXX").string();
        directory = mkdtemp(pattern.data());
        const ModelCacheConfiguration configuration{
            .modelsDirectory = (directory / "models").string(),
            .manifestJSON = std::string(ModelCacheConfiguration::standardManifestJSON())};
        auto manager = std::make_shared<ModelDownloadManager>(configuration);
        await(Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return manager->areModelsDownloaded();
        }));
        // Without the confidence stop, as the engine's own benchmarks: every answer runs its five
        // tokens and shows, where the stop may keep the road's draft silent.
        engine = InferenceEngine::make(TrigramInferenceBackend::make(configuration, TrigramInferenceBackend::withoutStop()));
        InferenceEngine::replaceSharedForTesting(engine);
        ApplicationModelEngine::resetSelectionForTesting();
        await(Task<bool>::start([engine = engine]() -> Async<bool> {
            co_await engine->load();
            co_return co_await engine->ready();
        }));
    }
    ~Model() {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::filesystem::path directory;
    std::shared_ptr<InferenceEngine> engine;
};

Model& model() {
    static Model shared;
    return shared;
}

}  // namespace

void prepareModel() { model(); }

std::shared_ptr<InferenceEngine> preparedEngine() { return model().engine; }

}  // namespace corvaline::model_road
