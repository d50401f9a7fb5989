#pragma once

// The onboarding demo's model: answers at once from a script keyed on the end of the prompt,
// byte for byte, so that the practice shows the same suggestion every time and nothing the user
// types reaches the local model. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Application/Runtime/Pipeline/Engine/AutocompleteModelExecuting.h"

namespace corvaline {

class OnboardingDemoScriptedModelExecutor final : public AutocompleteModelExecuting {
public:
    static constexpr std::string_view unexpectedPromptReason = "unexpectedOnboardingDemoPrompt";

    // Every request it was asked to execute, in order.
    const std::vector<AutocompleteModelRequest>& executedRequests() const { return executedRequests_; }

    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request,
                                                     std::optional<std::string> traceId) override;
    // There is no running work to cancel.
    void cancelExecution(std::optional<uint64_t> requestID, AutocompleteCancellationCachePolicy cachePolicy) override;

    // The scripted outcome for one request, first matching row first.
    static AutocompleteModelExecutionOutcome answer(const AutocompleteModelRequest& request);

private:
    std::vector<AutocompleteModelRequest> executedRequests_;
};

}  // namespace corvaline
