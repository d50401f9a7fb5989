#include "WritingAutocompleteContracts/WritingPromptCapacityFallback.h"

namespace corvaline {

std::optional<std::string> WritingPromptCapacityFallback::serializedPrompt(std::string_view promptUserDraft,
                                                                           std::string_view modelContinuation) const {
    if (requiresNonemptyPromptUserDraft && promptUserDraft.empty()) return std::nullopt;
    std::string prompt;
    prompt.reserve(serializedPromptPrefix.size() + promptUserDraft.size() + modelContinuation.size());
    prompt.append(serializedPromptPrefix).append(promptUserDraft).append(modelContinuation);
    return prompt;
}

}  // namespace corvaline
