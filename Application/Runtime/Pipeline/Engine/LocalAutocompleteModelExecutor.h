#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Application/Runtime/Pipeline/Engine/AutocompleteIdleModelPreparationToken.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteModelExecuting.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteModelExecutionOutcome.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Model/InferenceEngine.h"

namespace corvaline {

// The product runtimes' model executor: one engine run per request, its proven prefixes streamed
// back, its result mapped to an outcome, and the prompt cache of a cancelled run kept or dropped
// as the canceller says. It also owns the process-wide idle warm-up: once a supported writing
// surface is proven after a focus change and 80 ms pass without interactive input or a model
// execution, the application's engine is asked to warm itself if it has been idle for 60 s.
//
// Main thread only, like the warm-up state it shares with every other executor. Create it with
// std::make_shared.
class LocalAutocompleteModelExecutor final : public AutocompleteProgressiveModelExecuting,
                                             public AutocompleteIdleModelPreparing,
                                             public std::enable_shared_from_this<LocalAutocompleteModelExecutor> {
public:
    static constexpr int64_t promptWordCapacity = 512;
    static constexpr uint64_t idlePrewarmDelayNanoseconds = 80'000'000;
    static constexpr double idlePrewarmMinimumIdleDurationSeconds = 60;

    // An absent engine means the application's selected engine.
    explicit LocalAutocompleteModelExecutor(std::shared_ptr<InferenceEngine> engine = nullptr,
                                            std::optional<std::string> diagnosticAppBundleId = std::nullopt);

    using AutocompleteProgressiveModelExecuting::execute;
    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request,
                                                     std::optional<std::string> traceId) override;
    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request, std::optional<std::string> traceId,
                                                     OnProvenPrefix onProvenPrefix) override;
    void cancelExecution(std::optional<uint64_t> requestID, AutocompleteCancellationCachePolicy cachePolicy) override;

    void supportedWritingSurfaceDidFocus(const AutocompleteIdleModelPreparationToken& token) override;

    const std::shared_ptr<InferenceEngine>& engine() const { return engine_; }
    const std::optional<std::string>& diagnosticAppBundleId() const { return diagnosticAppBundleId_; }
    // The engine-side identity of each execution still running.
    const std::map<uint64_t, InferenceExecutionCancellationID>& cancellationIDsByRequestID() const {
        return cancellationIDsByRequestID_;
    }

    // ---------------------------------------------------------------------------------------------
    // The process-wide idle warm-up.

    // The warm-up signal; the bundle identifier is for diagnostics only.
    static void supportedSurfaceDidFocus(const std::optional<std::string>& appBundleId,
                                         const AutocompleteIdleModelPreparationToken& token);
    // Interactive input, or a model execution starting: every token built before now goes stale
    // and a pending warm-up is dropped.
    static void cancelIdlePreparationForInteractiveInput();

    // What the input gateway copies into every preparation token it builds.
    static uint64_t interactiveInputCancellationGeneration();
    static uint64_t idlePrewarmSignalGeneration();
    static bool hasPendingIdlePrewarm();

    // Cancels a pending warm-up and puts the generations back (by default to where a process
    // starts). Call it while the executor the warm-up runs on is still there.
    static void resetIdlePreparationForTesting(uint64_t interactiveInputCancellationGeneration = 1,
                                               uint64_t idlePrewarmSignalGeneration = 0);

private:
    struct IdlePreparationState {
        uint64_t interactiveInputCancellationGeneration = 1;
        std::optional<Task<void>> idlePrewarmSignalTask;
        uint64_t idlePrewarmSignalGeneration = 0;
    };

    static IdlePreparationState& idlePreparation();
    // From 0 or the largest value to 1, else one up: never 0 once advanced.
    static void advance(uint64_t& generation);
    static Async<void> runIdlePrewarm(uint64_t signalGeneration, uint64_t tokenGeneration);
    static AutocompleteModelExecutionOutcome outcome(const AutocompleteModelRequest& request,
                                                     InferenceExecutionResult result);

    std::shared_ptr<InferenceEngine> engine_;
    std::optional<std::string> diagnosticAppBundleId_;
    std::map<uint64_t, InferenceExecutionCancellationID> cancellationIDsByRequestID_;
};

}  // namespace corvaline
