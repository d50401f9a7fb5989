#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

WritingAutocompleteContract::WritingAutocompleteContract(Components components)
    : surfaceID_(std::move(components.surfaceID)),
      revisionId_(components.revisionId),
      surroundingContextObservationRevision_(components.surroundingContextObservationRevision),
      prompt_(components.promptPrefix + components.promptUserDraft),
      promptPrefix_(std::move(components.promptPrefix)),
      promptContextFrameID_(std::move(components.promptContextFrameID)),
      promptCapacityFallback_(std::move(components.promptCapacityFallback)),
      promptProjectionConstraints_(components.promptProjectionConstraints),
      promptUserDraft_(std::move(components.promptUserDraft)),
      userDraft_(std::move(components.userDraft)) {}

bool WritingAutocompleteContract::promptPrefixMatchesExactly(std::string_view candidate) const {
    return candidate == promptPrefix_;
}

std::string WritingAutocompleteContract::prompt(std::string_view replacingPromptUserDraft) const {
    std::string replaced;
    replaced.reserve(promptPrefix_.size() + replacingPromptUserDraft.size());
    replaced.append(promptPrefix_).append(replacingPromptUserDraft);
    return replaced;
}

bool WritingAutocompleteContract::operator==(const WritingAutocompleteContract& other) const {
    const bool sameFrame = promptContextFrameID_.has_value() == other.promptContextFrameID_.has_value() &&
                           (!promptContextFrameID_ ||
                            text::canonicallyEquivalent(*promptContextFrameID_, *other.promptContextFrameID_));
    return text::canonicallyEquivalent(surfaceID_, other.surfaceID_) && revisionId_ == other.revisionId_ &&
           surroundingContextObservationRevision_ == other.surroundingContextObservationRevision_ &&
           prompt_ == other.prompt_ && promptPrefix_ == other.promptPrefix_ && sameFrame &&
           promptCapacityFallback_ == other.promptCapacityFallback_ &&
           promptProjectionConstraints_ == other.promptProjectionConstraints_ &&
           promptUserDraft_ == other.promptUserDraft_ && userDraft_ == other.userDraft_;
}

}  // namespace corvaline
