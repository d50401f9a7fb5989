#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// The smaller prompt to use when the model cannot take the full one.
struct WritingPromptCapacityFallback {
    // Used instead of the contract's prompt prefix (the writing adapters make it empty).
    std::string serializedPromptPrefix;
    // The fallback exists only while the user's text is not empty.
    bool requiresNonemptyPromptUserDraft = false;

    // The prefix, the user text and the model's continuation, with nothing between
    // them; absent when the fallback needs user text and there is none.
    std::optional<std::string> serializedPrompt(std::string_view promptUserDraft,
                                                std::string_view modelContinuation) const;

    // Byte-exact prefix, flag by value.
    bool operator==(const WritingPromptCapacityFallback&) const = default;
};

}  // namespace corvaline
