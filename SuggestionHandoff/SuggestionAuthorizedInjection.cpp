#include "SuggestionHandoff/SuggestionAuthorizedInjection.h"

#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

std::optional<SuggestionAuthorizedInjection> SuggestionAuthorizedInjection::make(uint64_t displayID,
                                                                                 std::string surfaceID,
                                                                                 uint64_t revisionId,
                                                                                 int64_t acceptedUnitCount,
                                                                                 std::string acceptedText,
                                                                                 std::string textToInject) {
    if (surfaceID.empty() || acceptedUnitCount <= 0 || acceptedText.empty() || textToInject.empty() ||
        !SuggestionTextBytes::hasSuffix(acceptedText, textToInject)) {
        return std::nullopt;
    }
    return SuggestionAuthorizedInjection(displayID, std::move(surfaceID), revisionId, acceptedUnitCount,
                                         std::move(acceptedText), std::move(textToInject));
}

SuggestionAuthorizedInjection::SuggestionAuthorizedInjection(uint64_t displayID, std::string surfaceID,
                                                             uint64_t revisionId, int64_t acceptedUnitCount,
                                                             std::string acceptedText, std::string textToInject)
    : displayID_(displayID),
      surfaceID_(std::move(surfaceID)),
      revisionId_(revisionId),
      acceptedUnitCount_(acceptedUnitCount),
      acceptedText_(std::move(acceptedText)),
      textToInject_(std::move(textToInject)) {}

bool SuggestionAuthorizedInjection::operator==(const SuggestionAuthorizedInjection& other) const {
    return displayID_ == other.displayID_ && revisionId_ == other.revisionId_ &&
           acceptedUnitCount_ == other.acceptedUnitCount_ && sameSuggestionString(surfaceID_, other.surfaceID_) &&
           SuggestionTextBytes::equals(acceptedText_, other.acceptedText_) &&
           SuggestionTextBytes::equals(textToInject_, other.textToInject_);
}

}  // namespace corvaline
