#include "Application/Services/Setup/OnboardingDemoScriptedModelExecutor.h"

#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <array>
#include <string_view>
#include <utility>

namespace corvaline {

namespace {

struct ScriptRow {
    std::string_view promptEnd;
    std::string_view answer;
};

// Looked up in this order; the first row whose ending matches answers.
constexpr std::array<ScriptRow, 2> script{{
    {"Yes, I can join this afternoon.", " I\u2019ll send the invite."},
    {"Yes, I", " can join this afternoon."},
}};

}  // namespace

AutocompleteModelExecutionOutcome OnboardingDemoScriptedModelExecutor::answer(const AutocompleteModelRequest& request) {
    for (const ScriptRow& row : script) {
        if (SuggestionTextBytes::hasSuffix(request.prompt, row.promptEnd)) {
            return AutocompleteModelExecutionOutcome::chunk(
                AutocompleteModelChunk{.requestID = request.id, .text = std::string(row.answer), .facts = std::nullopt});
        }
    }
    return AutocompleteModelExecutionOutcome::failed(std::string(unexpectedPromptReason));
}

Async<AutocompleteModelExecutionOutcome> OnboardingDemoScriptedModelExecutor::execute(AutocompleteModelRequest request,
                                                                                      std::optional<std::string>) {
    executedRequests_.push_back(request);
    co_return answer(request);
}

void OnboardingDemoScriptedModelExecutor::cancelExecution(std::optional<uint64_t>, AutocompleteCancellationCachePolicy) {}

}  // namespace corvaline
