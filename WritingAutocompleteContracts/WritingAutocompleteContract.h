#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/SharedText.h"
#include "WritingAutocompleteContracts/WritingPromptCapacityFallback.h"
#include "WritingAutocompleteContracts/WritingPromptProjectionConstraints.h"

namespace corvaline {

// What the user is writing, as the session engine sees it: the prompt to complete,
// split into the serialized context (`promptPrefix`) and the user's text after it,
// with the surface it was read from. `prompt` is always `promptPrefix` followed by
// `promptUserDraft`; it cannot be set on its own. The drafts are shared texts: a contract built
// from a read shares the read's buffers, so comparing the two costs no reading of the document.
class WritingAutocompleteContract {
public:
    struct Components {
        std::string surfaceID;
        uint64_t revisionId = 0;
        std::optional<uint64_t> surroundingContextObservationRevision{};
        std::string promptPrefix;
        std::optional<std::string> promptContextFrameID{};
        std::optional<WritingPromptCapacityFallback> promptCapacityFallback{};
        WritingPromptProjectionConstraints promptProjectionConstraints;
        // The user's text in the form it takes in the prompt.
        SharedText promptUserDraft;
        // The user's whole draft as read from the field.
        SharedText userDraft;
    };

    explicit WritingAutocompleteContract(Components components);

    const std::string& surfaceID() const { return surfaceID_; }
    uint64_t revisionId() const { return revisionId_; }
    const std::optional<uint64_t>& surroundingContextObservationRevision() const {
        return surroundingContextObservationRevision_;
    }
    const std::string& prompt() const { return prompt_; }
    const std::string& promptPrefix() const { return promptPrefix_; }
    const std::optional<std::string>& promptContextFrameID() const { return promptContextFrameID_; }
    const std::optional<WritingPromptCapacityFallback>& promptCapacityFallback() const { return promptCapacityFallback_; }
    const WritingPromptProjectionConstraints& promptProjectionConstraints() const { return promptProjectionConstraints_; }
    const SharedText& promptUserDraft() const { return promptUserDraft_; }
    const SharedText& userDraft() const { return userDraft_; }

    // Whether `candidate` is this prompt prefix byte for byte: a prefix the model was
    // already asked with is kept only when it is exactly the same text.
    bool promptPrefixMatchesExactly(std::string_view candidate) const;
    // This prompt prefix followed by `promptUserDraft`.
    std::string prompt(std::string_view replacingPromptUserDraft) const;

    // Identifiers compare under canonical equivalence; prompt texts and drafts byte for byte.
    bool operator==(const WritingAutocompleteContract& other) const;

private:
    std::string surfaceID_;
    uint64_t revisionId_;
    std::optional<uint64_t> surroundingContextObservationRevision_;
    std::string prompt_;
    std::string promptPrefix_;
    std::optional<std::string> promptContextFrameID_;
    std::optional<WritingPromptCapacityFallback> promptCapacityFallback_;
    WritingPromptProjectionConstraints promptProjectionConstraints_;
    SharedText promptUserDraft_;
    SharedText userDraft_;
};

}  // namespace corvaline
