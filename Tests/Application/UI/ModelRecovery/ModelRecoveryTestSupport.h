#pragma once

// A model recovery coordinator over a download manager the test controls, on virtual time,
// for the model download window's tests: `downloading(...)` puts it in the middle of a
// download with the given progress report.

#include "Application/Runtime/ModelRecoveryCoordinator.h"
#include "Application/UI/State/AppState.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Tests/Application/Runtime/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvaline::testing {

class ModelRecoveryWindowTest : public ::testing::Test {
protected:
    ~ModelRecoveryWindowTest() override {
        while (downloads->runs.waiting() > 0) downloads->runs.releaseOne();
        executor.runUntilIdle();
    }

    void settle() { ASSERT_TRUE(harness.settle()) << "the window kept working"; }

    // A download under way (held until the test lets it go), reporting `progress`.
    void downloading(ModelDownloadManager::DownloadProgress progress) {
        downloads->holdRuns = true;
        coordinator->prepareForMissingModel([this] { ++recoveries; });
        executor.runUntilIdle();
        downloads->report(ModelDownloadManager::DownloadState::progress(std::move(progress)));
    }

    TestExecutor executor;
    desktop::OffscreenEventLoopHarness harness{executor};
    Events events;
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::shared_ptr<FakeDownloadManager> downloads = std::make_shared<FakeDownloadManager>(events);
    int recoveries = 0;
    std::shared_ptr<ModelRecoveryCoordinator> coordinator = ModelRecoveryCoordinator::make(
        appState, downloads, [this]() -> Async<void> {
            events.push_back("authorize");
            co_return;
        });
};

}  // namespace corvaline::testing
