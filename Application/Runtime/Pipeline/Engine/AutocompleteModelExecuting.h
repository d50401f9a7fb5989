#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Application/Runtime/Pipeline/Engine/AutocompleteIdleModelPreparationToken.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteModelExecutionOutcome.h"
#include "AutoComplete/Session/AutocompleteModelChunk.h"
#include "AutoComplete/Session/AutocompleteModelRequest.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "Platform/Core/Concurrency/Async.h"

namespace corvaline {

// Runs model requests for a pipeline, on the main thread. Stopping a generation is the caller's
// business: it cancels the task that awaits execute; cancelExecution only tells the model what to
// do with that request's prompt cache.
class AutocompleteModelExecuting {
public:
    virtual ~AutocompleteModelExecuting() = default;

    // Arguments are taken by value: they live in the coroutine's frame.
    virtual Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request,
                                                             std::optional<std::string> traceId) = 0;
    virtual void cancelExecution(std::optional<uint64_t> requestID, AutocompleteCancellationCachePolicy cachePolicy) = 0;
};

// An executor that also streams proven prefixes before the outcome.
class AutocompleteProgressiveModelExecuting : public AutocompleteModelExecuting {
public:
    // May be called on any thread, any number of times, before the outcome is returned.
    using OnProvenPrefix = std::function<void(const AutocompleteProvenModelPrefix& prefix)>;

    using AutocompleteModelExecuting::execute;
    virtual Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request,
                                                             std::optional<std::string> traceId,
                                                             OnProvenPrefix onProvenPrefix) = 0;
};

// An executor that can warm the model while a proven writing surface is idle.
class AutocompleteIdleModelPreparing {
public:
    virtual ~AutocompleteIdleModelPreparing() = default;

    virtual void supportedWritingSurfaceDidFocus(const AutocompleteIdleModelPreparationToken& token) = 0;
};

}  // namespace corvaline
