#pragma once

// The process's language model: loads a verified model release and generates continuations on
// a worker thread of its own, streaming each proven prefix as it is chosen.
//
//     auto engine = InferenceEngine::shared();
//     co_await engine->load();
//     auto result = co_await engine->executeRaw(request, [](const InferenceProvenPrefixProgress& p) { ... });
//
// Every operation is called on the main thread; the progress handler runs on the worker, one
// call per token, all of them before executeRaw returns. Cancelling the task that awaits
// executeRaw stops the worker at the next token.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Model/InferenceBackend.h"
#include "Platform/Model/InferenceExecutionRequest.h"
#include "Platform/Model/InferenceExecutionResult.h"
#include "Platform/Model/ModelReleaseDescriptor.h"

namespace corvaline {

class InferenceEngine final : public std::enable_shared_from_this<InferenceEngine> {
public:
    struct Options {
        // Where the worker runs; absent: a thread of its own (the test executor while one is
        // installed, as for every serial queue).
        Executor* workerExecutor = nullptr;
        // The slow-worker hook: the worker waits this long before each token (on the worker's
        // clock: virtual time on the test executor).
        std::chrono::nanoseconds delayBeforeEachToken{0};
    };

    using ProgressHandler = std::function<void(const InferenceProvenPrefixProgress&)>;

    static std::shared_ptr<InferenceEngine> make(std::shared_ptr<InferenceBackend> backend, Options options);
    static std::shared_ptr<InferenceEngine> make(std::shared_ptr<InferenceBackend> backend);

    // The application's engine over the standard model cache: the trigram model, or the GGUF model
    // the person chose (the trigram model serving whenever it cannot); made on first use.
    static std::shared_ptr<InferenceEngine> shared();
    // Puts `engine` behind shared() (absent: the standard engine again on next use); returns the old one.
    static std::shared_ptr<InferenceEngine> replaceSharedForTesting(std::shared_ptr<InferenceEngine> engine);

    ~InferenceEngine();
    InferenceEngine(const InferenceEngine&) = delete;
    InferenceEngine& operator=(const InferenceEngine&) = delete;

    // One load attempt; never throws. Afterwards read ready().
    Async<void> load();
    Async<bool> ready();
    Async<std::optional<ModelReleaseDescriptor>> loadedModelReleaseDescriptor();
    Async<std::optional<std::string>> lastLoadFailureDescription();
    // Frees the model; a run still going ends failed with "modelUnloaded".
    Async<void> unload();
    // When the embedded model serves in place of the chosen one (not installed when the engine
    // loaded), loads the chosen one in its place: between two runs, once none is in flight, so a
    // run in flight finishes on the model that began it and every run after it begins on the
    // chosen one. Returns once switched, or once the chosen model failed to load (the problem is
    // reported and the embedded model serves on); loadedModelReleaseDescriptor() names the model
    // that serves. Does nothing while no model is loaded.
    Async<void> switchToChosenModel();

    Async<InferenceExecutionResult> executeRaw(InferenceExecutionRequest request, ProgressHandler onProvenPrefix);
    // Drops the cache the named execution used; without an id, every cache.
    void requestCacheInvalidation(std::optional<InferenceExecutionCancellationID> cancellationID);
    // Keeps what a cancelled execution evaluated for the next run in its scope.
    void requestCachePreservation(InferenceExecutionCancellationID cancellationID);
    // Evaluates the model once on the worker when no run has ended for at least that long.
    Async<InferenceMicroPrewarmResult> microPrewarmIfProlongedIdle(double minimumIdleDurationSeconds);
    void cancelMicroPrewarmForInteractiveInput();

    struct Core;

private:
    struct Private {};

public:
    InferenceEngine(Private, std::shared_ptr<InferenceBackend> backend, Options options);

private:
    std::shared_ptr<Core> core_;
    // Main thread.
    bool loaded_ = false;
    std::optional<ModelReleaseDescriptor> descriptor_;
    std::optional<std::string> lastLoadFailure_;
    int64_t runningExecutions_ = 0;
    bool prewarming_ = false;
    uint64_t lastActivityUptime_ = 0;
};

}  // namespace corvaline
