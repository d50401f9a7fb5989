#include "WritingAutocompleteContracts/WritingPromptProjectionConstraints.h"

#include "WritingAutocompleteContracts/WritingPromptText.h"

namespace corvaline {

namespace {

std::string joined(std::string_view prefix, std::string_view userText) {
    std::string prompt;
    prompt.reserve(prefix.size() + userText.size());
    prompt.append(prefix).append(userText);
    return prompt;
}

bool typedLineBreakIsRefused(bool invalidatesOnNewline, std::optional<std::string_view> insertedText) {
    return invalidatesOnNewline && insertedText && WritingPromptText::containsLineBreakCharacter(*insertedText);
}

}  // namespace

WritingPromptProjectionConstraints WritingPromptProjectionConstraints::withMaximumPromptWordCount(
    std::optional<int64_t> maximumPromptWordCount, bool invalidatesOnNewline) {
    std::optional<WritingPromptTailWindowPolicy> policy;
    if (maximumPromptWordCount) policy.emplace(*maximumPromptWordCount, 0);
    return {.tailWindowPolicy = policy, .invalidatesOnNewline = invalidatesOnNewline};
}

std::optional<int64_t> WritingPromptProjectionConstraints::maximumPromptWordCount() const {
    if (!tailWindowPolicy) return std::nullopt;
    return tailWindowPolicy->maximumPromptWordCount();
}

std::optional<WritingPromptProjection> WritingPromptProjectionConstraints::projectPrompt(
    std::string_view promptPrefix, std::string_view promptUserDraft, std::optional<std::string_view> insertedText) const {
    if (typedLineBreakIsRefused(invalidatesOnNewline, insertedText)) return std::nullopt;
    const auto whole = [&] {
        return WritingPromptProjection{.prompt = joined(promptPrefix, promptUserDraft),
                                       .promptUserDraft = std::string(promptUserDraft),
                                       .didAdvanceTailWindow = false};
    };
    if (!tailWindowPolicy) return whole();

    const int64_t maximum = tailWindowPolicy->maximumPromptWordCount();
    const int64_t headroom = tailWindowPolicy->headroomWordCount();
    const int64_t prefixWords = WritingPromptText::wordCount(promptPrefix);
    if (prefixWords > maximum) return std::nullopt;

    const int64_t budget = maximum - prefixWords;
    const int64_t userWords = WritingPromptText::wordCount(promptUserDraft);
    if (budget == 0 && userWords != 0) return std::nullopt;
    if (userWords <= budget) return whole();

    // The window advances by whole steps of headroom + 1 words (of the budget when
    // that is smaller), so the user can type `headroom` more words before the next
    // advance. headroom <= maximum, and budget >= 1 here, so nothing overflows.
    const int64_t excess = userWords - budget;
    const int64_t step = headroom >= budget ? budget : headroom + 1;
    const int64_t dropped = std::min((excess + step - 1) / step * step, userWords);
    const std::string_view tail = WritingPromptText::droppingLeadingWords(promptUserDraft, dropped);

    std::string prompt = joined(promptPrefix, tail);
    if (WritingPromptText::wordCount(prompt) > maximum) return std::nullopt;
    return WritingPromptProjection{.prompt = std::move(prompt),
                                   .promptUserDraft = std::string(tail),
                                   .didAdvanceTailWindow = tail != promptUserDraft};
}

std::optional<std::string> WritingPromptProjectionConstraints::projectedPromptRejectionReason(
    std::string_view prompt, std::optional<std::string_view> insertedText) const {
    if (typedLineBreakIsRefused(invalidatesOnNewline, insertedText)) return "lineBoundaryRequiresProductContext";
    if (!tailWindowPolicy) return std::nullopt;
    if (WritingPromptText::wordCount(prompt) > tailWindowPolicy->maximumPromptWordCount()) {
        return "maximumPromptWordCountExceeded";
    }
    return std::nullopt;
}

}  // namespace corvaline
