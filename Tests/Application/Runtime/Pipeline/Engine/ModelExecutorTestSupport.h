#pragma once

// The local model executor over an engine on virtual time: the engine's worker runs on the test
// executor, the engine is the application's selection, and the process-wide warm-up state starts
// fresh for every test.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"
#include "Tests/Main/Settle.h"

namespace corvaline::model_executor_testing {

using corvaline::testing::drive;

// Puts `engine` behind the application's selection for the fixture's life, loaded.
class SelectedEngine final {
public:
    SelectedEngine(TestExecutor& executor, std::shared_ptr<InferenceEngine> engine) : engine_(std::move(engine)) {
        previous_ = InferenceEngine::replaceSharedForTesting(engine_);
        ApplicationModelEngine::resetSelectionForTesting();
        LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
        auto task = Task<bool>::start([engine = engine_]() -> Async<bool> {
            co_await engine->load();
            co_return co_await engine->ready();
        });
        EXPECT_TRUE(drive(executor, task));
        EXPECT_TRUE(task.isFinished() && task.result());
    }
    // Call while the test executor is still installed.
    ~SelectedEngine() {
        LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
        InferenceEngine::replaceSharedForTesting(previous_);
        ApplicationModelEngine::resetSelectionForTesting();
    }
    SelectedEngine(const SelectedEngine&) = delete;
    SelectedEngine& operator=(const SelectedEngine&) = delete;

    const std::shared_ptr<InferenceEngine>& engine() const { return engine_; }

private:
    std::shared_ptr<InferenceEngine> engine_;
    std::shared_ptr<InferenceEngine> previous_;
};

inline AutocompleteModelRequest modelRequest(uint64_t id, int64_t maxChunkTokens = 5,
                                             std::string surfaceID = "notes:compose") {
    AutocompleteModelRequest request;
    request.id = id;
    request.surfaceID = std::move(surfaceID);
    request.revisionId = 1;
    request.prompt = "Notes:\nHello";
    request.requiredPromptSuffix = "Hello";
    request.capacityFallbackPrompt = "Hello";
    request.generationPolicy.maxChunkTokens = maxChunkTokens;
    return request;
}

}  // namespace corvaline::model_executor_testing
