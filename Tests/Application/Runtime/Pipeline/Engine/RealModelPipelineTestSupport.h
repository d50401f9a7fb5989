#pragma once

// A pipeline over the local model executor and the real trigram engine: the standard model release,
// downloaded and verified once per run into a temporary model cache; the engine's worker runs on
// the test executor and waits 1 ms of virtual time before each token, so a test can act while a
// generation is under way.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Pipeline/Engine/ModelExecutorTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"
#include "Tests/Main/SharedSuccessorIndex.h"
#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/TrigramInferenceBackend.h"

namespace corvaline::pipeline_testing {

class DownloadedModelRelease final {
public:
    // Downloads on first use, with the test executor that is installed then.
    static const ModelCacheConfiguration& configuration(TestExecutor& executor) {
        static DownloadedModelRelease release(executor);
        return release.configuration_;
    }

    ~DownloadedModelRelease() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

private:
    explicit DownloadedModelRelease(TestExecutor& executor) {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-pipeline-model-XXXXXX").string();
        directory_ = mkdtemp(pattern.data());
        configuration_ = ModelCacheConfiguration{.modelsDirectory = (directory_ / "models").string(),
                                                 .manifestJSON = std::string(ModelCacheConfiguration::standardManifestJSON())};
        auto manager = std::make_shared<ModelDownloadManager>(configuration_);
        auto task = Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return manager->areModelsDownloaded();
        });
        EXPECT_TRUE(model_executor_testing::drive(executor, task));
        EXPECT_TRUE(task.isFinished() && task.result());
        testing::shareSuccessorIndex(configuration_);
    }

    std::filesystem::path directory_;
    ModelCacheConfiguration configuration_;
};

class RealModelPipelineTest : public PipelineTest {
protected:
    RealModelPipelineTest()
        // Without the confidence stop, so that a generation runs for its whole budget.
        : backend(TrigramInferenceBackend::make(DownloadedModelRelease::configuration(*testExecutor),
                                                TrigramInferenceBackend::withoutStop())),
          selected(*testExecutor, InferenceEngine::make(backend, InferenceEngine::Options{
                                                                     .workerExecutor = nullptr,
                                                                     .delayBeforeEachToken = std::chrono::milliseconds(1)})),
          executor(std::make_shared<LocalAutocompleteModelExecutor>(nullptr, std::string("com.example.notes"))) {
        AutocompletePipeline::Collaborators real = collaborators();
        real.modelExecutor = executor;
        pipeline = std::make_shared<AutocompletePipeline>(std::make_shared<FixedWidthMeasurer>(),
                                                          AutocompleteSessionConfiguration(5, 4), std::move(real));
    }

    // Runs ready work and the engine's token timers until the pipeline's model road is idle.
    void runUntilModelIdle() {
        std::shared_ptr<AutocompletePipeline> target = pipeline;
        auto idle = Task<void>::start([target]() -> Async<void> { co_await target->waitForModelIdle(); });
        EXPECT_TRUE(model_executor_testing::drive(*testExecutor, idle));
        run();
    }

    // Lets the engine choose `tokens` more tokens.
    void advanceTokens(int tokens) {
        for (int i = 0; i < tokens; ++i) {
            testExecutor->advance(std::chrono::milliseconds(1));
            run();
        }
    }

    Task<bool> startReset(std::optional<std::string> surfaceID, std::function<bool()> shouldContinue,
                          std::optional<AutocompleteCancellationCachePolicy> override) {
        std::shared_ptr<AutocompletePipeline> target = pipeline;
        return Task<bool>::start([target, surfaceID, shouldContinue, override]() -> Async<bool> {
            co_return co_await target->reset(surfaceID, "testReset", shouldContinue, override);
        });
    }

    bool resetNow(
        std::optional<std::string> surfaceID,
        std::optional<AutocompleteCancellationCachePolicy> override = std::nullopt,
        std::function<bool()> shouldContinue = [] { return true; }) {
        auto task = startReset(std::move(surfaceID), std::move(shouldContinue), override);
        run();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() && task.result();
    }

    std::shared_ptr<TrigramInferenceBackend> backend;
    model_executor_testing::SelectedEngine selected;
    std::shared_ptr<LocalAutocompleteModelExecutor> executor;
};

}  // namespace corvaline::pipeline_testing
