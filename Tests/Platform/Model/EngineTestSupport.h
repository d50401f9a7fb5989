#pragma once

// The real model for the engine tests: the standard release, downloaded once into a temporary
// model cache for the whole run. At the end of the run the installed model and our copy must
// still have their published digest: nothing the tests typed was ever written into either.

#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/ModelReleaseManifest.h"
#include "Platform/Model/ModelReleaseStore.h"
#include "Platform/Model/TrigramInferenceBackend.h"

#include "Tests/Main/SharedSuccessorIndex.h"
#include "Tests/Platform/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace corvaline::testing {

class RealModelEnvironment final : public ::testing::Environment {
public:
    static RealModelEnvironment& shared() {
        static RealModelEnvironment* environment = [] {
            auto* made = new RealModelEnvironment();
            ::testing::AddGlobalTestEnvironment(made);
            return made;
        }();
        return *environment;
    }

    void SetUp() override {
        directory_.emplace();
        configuration_ = ModelCacheConfiguration{.modelsDirectory = (directory_->path / "models").string(),
                                                 .manifestJSON = std::string(ModelCacheConfiguration::standardManifestJSON())};
        TestExecutor executor;
        auto manager = std::make_shared<ModelDownloadManager>(configuration_);
        auto task = Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return manager->areModelsDownloaded();
        });
        ASSERT_TRUE(drive(executor, task));
        ASSERT_TRUE(task.result());
        shareSuccessorIndex(configuration_);
    }

    void TearDown() override {
        const ModelReleaseFile file = manifest().files().front();
        EXPECT_EQ(model::sha256OfFile("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin"), file.sha256);
        EXPECT_EQ(model::sha256OfFile(modelPath()), file.sha256);
        directory_.reset();
    }

    const ModelCacheConfiguration& configuration() const { return configuration_; }
    ModelReleaseManifest manifest() const { return *ModelReleaseManifest::decode(configuration_.manifestJSON); }
    std::string modelPath() const {
        ModelReleaseStore store(configuration_.modelsDirectory, manifest());
        return store.pathOf(manifest().files().front());
    }

private:
    std::optional<TemporaryDirectory> directory_;
    ModelCacheConfiguration configuration_;
};

}  // namespace corvaline::testing
