#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Identifiers.h"

namespace corvaline {

LocalAutocompleteModelExecutor::LocalAutocompleteModelExecutor(std::shared_ptr<InferenceEngine> engine,
                                                               std::optional<std::string> diagnosticAppBundleId)
    : engine_(engine ? std::move(engine) : ApplicationModelEngine::selection()),
      diagnosticAppBundleId_(std::move(diagnosticAppBundleId)) {}

Async<AutocompleteModelExecutionOutcome> LocalAutocompleteModelExecutor::execute(AutocompleteModelRequest request,
                                                                                 std::optional<std::string> traceId) {
    return execute(std::move(request), std::move(traceId), OnProvenPrefix{});
}

Async<AutocompleteModelExecutionOutcome> LocalAutocompleteModelExecutor::execute(AutocompleteModelRequest request,
                                                                                 std::optional<std::string> /*traceId*/,
                                                                                 OnProvenPrefix onProvenPrefix) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // A generation supersedes any warm-up.
    cancelIdlePreparationForInteractiveInput();
    if (isCurrentTaskCancelled()) co_return AutocompleteModelExecutionOutcome::cancelled();

    std::shared_ptr<LocalAutocompleteModelExecutor> keepAlive = shared_from_this();
    const InferenceExecutionCancellationID cancellationID{makeUUIDString()};
    cancellationIDsByRequestID_.insert_or_assign(request.id, cancellationID);

    InferenceExecutionRequest raw{
        .prompt = std::string(request.prompt),
        .requiredPromptSuffix = request.requiredPromptSuffix ? std::optional<std::string>(*request.requiredPromptSuffix)
                                                             : std::nullopt,
        .capacityFallbackPrompt = request.capacityFallbackPrompt,
        .maximumTokenCount = std::max<int64_t>(request.generationPolicy.maxChunkTokens, 1),
        .promptWordCapacity = promptWordCapacity,
        .cacheScope = InferenceCacheScope(request.surfaceID),
        .cancellationID = cancellationID,
        .learnsFromPrompt = false,
    };
    const uint64_t requestID = request.id;
    InferenceEngine::ProgressHandler onProgress = [requestID, onProvenPrefix](const InferenceProvenPrefixProgress& progress) {
        if (!onProvenPrefix) return;
        onProvenPrefix(AutocompleteProvenModelPrefix{.requestID = requestID,
                                                     .generatedPrefix = progress.generatedPrefix,
                                                     .sampledTokenCount = progress.sampledTokenCount,
                                                     .facts = progress.facts});
    };
    std::shared_ptr<InferenceEngine> engine = engine_;
    InferenceExecutionResult result = co_await engine->executeRaw(std::move(raw), std::move(onProgress));

    // A newer execution of the same request id keeps its own entry.
    auto entry = cancellationIDsByRequestID_.find(requestID);
    if (entry != cancellationIDsByRequestID_.end() && entry->second == cancellationID) {
        cancellationIDsByRequestID_.erase(entry);
    }
    // The caller's cancellation wins over whatever the engine answered.
    if (isCurrentTaskCancelled()) co_return AutocompleteModelExecutionOutcome::cancelled();
    co_return outcome(request, std::move(result));
}

AutocompleteModelExecutionOutcome LocalAutocompleteModelExecutor::outcome(const AutocompleteModelRequest& request,
                                                                          InferenceExecutionResult result) {
    switch (result.status) {
        case InferenceExecutionStatus::completed:
            return AutocompleteModelExecutionOutcome::chunk(AutocompleteModelChunk{
                .requestID = request.id, .text = result.text.value_or(""), .facts = std::move(result.facts)});
        case InferenceExecutionStatus::notGenerated:
            if (result.reason == InferenceExecutionReason::emptyGeneration) {
                return AutocompleteModelExecutionOutcome::chunk(
                    AutocompleteModelChunk{.requestID = request.id, .text = "", .facts = std::move(result.facts)});
            }
            return AutocompleteModelExecutionOutcome::failed(result.reason.value_or("skipped"));
        case InferenceExecutionStatus::cancelled: return AutocompleteModelExecutionOutcome::cancelled();
        case InferenceExecutionStatus::failed:
            return AutocompleteModelExecutionOutcome::failed(result.reason.value_or("failed"));
    }
    return AutocompleteModelExecutionOutcome::failed(result.reason.value_or("failed"));
}

void LocalAutocompleteModelExecutor::cancelExecution(std::optional<uint64_t> requestID,
                                                     AutocompleteCancellationCachePolicy cachePolicy) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // The entry stays: the execution removes it when it returns.
    std::optional<InferenceExecutionCancellationID> cancellationID;
    if (requestID) {
        auto entry = cancellationIDsByRequestID_.find(*requestID);
        if (entry != cancellationIDsByRequestID_.end()) cancellationID = entry->second;
    }
    switch (cachePolicy) {
        case AutocompleteCancellationCachePolicy::invalidateCache:
            engine_->requestCacheInvalidation(cancellationID);
            break;
        case AutocompleteCancellationCachePolicy::preserveCache:
            if (cancellationID) engine_->requestCachePreservation(*cancellationID);
            break;
    }
}

void LocalAutocompleteModelExecutor::supportedWritingSurfaceDidFocus(const AutocompleteIdleModelPreparationToken& token) {
    supportedSurfaceDidFocus(diagnosticAppBundleId_, token);
}

// ---------------------------------------------------------------------------------------------------
// The idle warm-up.

LocalAutocompleteModelExecutor::IdlePreparationState& LocalAutocompleteModelExecutor::idlePreparation() {
    static IdlePreparationState state;
    return state;
}

void LocalAutocompleteModelExecutor::advance(uint64_t& generation) {
    generation = (generation == 0 || generation == std::numeric_limits<uint64_t>::max()) ? 1 : generation + 1;
}

uint64_t LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration() {
    CORVALINE_ASSERT_MAIN_THREAD();
    return idlePreparation().interactiveInputCancellationGeneration;
}

uint64_t LocalAutocompleteModelExecutor::idlePrewarmSignalGeneration() {
    CORVALINE_ASSERT_MAIN_THREAD();
    return idlePreparation().idlePrewarmSignalGeneration;
}

bool LocalAutocompleteModelExecutor::hasPendingIdlePrewarm() {
    CORVALINE_ASSERT_MAIN_THREAD();
    return idlePreparation().idlePrewarmSignalTask.has_value();
}

void LocalAutocompleteModelExecutor::supportedSurfaceDidFocus(const std::optional<std::string>& /*appBundleId*/,
                                                              const AutocompleteIdleModelPreparationToken& token) {
    CORVALINE_ASSERT_MAIN_THREAD();
    IdlePreparationState& state = idlePreparation();
    if (token.interactiveCancellationGeneration != state.interactiveInputCancellationGeneration) return;
    if (state.idlePrewarmSignalTask) return;
    advance(state.idlePrewarmSignalGeneration);
    const uint64_t signalGeneration = state.idlePrewarmSignalGeneration;
    const uint64_t tokenGeneration = token.interactiveCancellationGeneration;
    state.idlePrewarmSignalTask = Task<void>::start(
        [signalGeneration, tokenGeneration] { return runIdlePrewarm(signalGeneration, tokenGeneration); });
}

Async<void> LocalAutocompleteModelExecutor::runIdlePrewarm(uint64_t signalGeneration, uint64_t tokenGeneration) {
    const bool quiet = co_await sleepFor(std::chrono::nanoseconds(idlePrewarmDelayNanoseconds));
    IdlePreparationState& state = idlePreparation();
    if (!quiet) {
        if (state.idlePrewarmSignalGeneration == signalGeneration) state.idlePrewarmSignalTask.reset();
        co_return;
    }
    if (state.idlePrewarmSignalGeneration != signalGeneration ||
        tokenGeneration != state.interactiveInputCancellationGeneration || isCurrentTaskCancelled()) {
        co_return;
    }
    // The warm-up always addresses the application's engine, whichever executor signalled.
    std::shared_ptr<InferenceEngine> engine = ApplicationModelEngine::selection();
    const InferenceMicroPrewarmResult ignored =
        co_await engine->microPrewarmIfProlongedIdle(idlePrewarmMinimumIdleDurationSeconds);
    (void)ignored;
    if (state.idlePrewarmSignalGeneration == signalGeneration) state.idlePrewarmSignalTask.reset();
}

void LocalAutocompleteModelExecutor::cancelIdlePreparationForInteractiveInput() {
    CORVALINE_ASSERT_MAIN_THREAD();
    IdlePreparationState& state = idlePreparation();
    advance(state.interactiveInputCancellationGeneration);
    advance(state.idlePrewarmSignalGeneration);
    if (std::optional<Task<void>> pending = std::exchange(state.idlePrewarmSignalTask, std::nullopt)) pending->cancel();
    ApplicationModelEngine::selection()->cancelMicroPrewarmForInteractiveInput();
}

void LocalAutocompleteModelExecutor::resetIdlePreparationForTesting(uint64_t interactiveInputCancellationGeneration,
                                                                    uint64_t idlePrewarmSignalGeneration) {
    CORVALINE_ASSERT_MAIN_THREAD();
    IdlePreparationState& state = idlePreparation();
    if (std::optional<Task<void>> pending = std::exchange(state.idlePrewarmSignalTask, std::nullopt)) pending->cancel();
    state.interactiveInputCancellationGeneration = interactiveInputCancellationGeneration;
    state.idlePrewarmSignalGeneration = idlePrewarmSignalGeneration;
}

}  // namespace corvaline
