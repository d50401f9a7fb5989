#include "SuggestionHandoff/SuggestionAcceptanceToken.h"

#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

std::optional<SuggestionAcceptanceToken> SuggestionAcceptanceToken::make(uint64_t displayID, std::string surfaceID,
                                                                         uint64_t revisionId,
                                                                         int64_t nextAcceptedUnitCount,
                                                                         std::string textToInject) {
    if (surfaceID.empty() || nextAcceptedUnitCount <= 0 || textToInject.empty()) {
        return std::nullopt;
    }
    return SuggestionAcceptanceToken(displayID, std::move(surfaceID), revisionId, nextAcceptedUnitCount,
                                     std::move(textToInject));
}

SuggestionAcceptanceToken::SuggestionAcceptanceToken(uint64_t displayID, std::string surfaceID, uint64_t revisionId,
                                                     int64_t nextAcceptedUnitCount, std::string textToInject)
    : displayID_(displayID),
      surfaceID_(std::move(surfaceID)),
      revisionId_(revisionId),
      nextAcceptedUnitCount_(nextAcceptedUnitCount),
      textToInject_(std::move(textToInject)) {}

bool SuggestionAcceptanceToken::operator==(const SuggestionAcceptanceToken& other) const {
    return displayID_ == other.displayID_ && revisionId_ == other.revisionId_ &&
           nextAcceptedUnitCount_ == other.nextAcceptedUnitCount_ &&
           sameSuggestionString(surfaceID_, other.surfaceID_) &&
           SuggestionTextBytes::equals(textToInject_, other.textToInject_);
}

std::string_view name(SuggestionAcceptanceDispatchReadiness readiness) {
    switch (readiness) {
        case SuggestionAcceptanceDispatchReadiness::ready:
            return "ready";
        case SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof:
            return "awaitingAcceptedDraftProof";
    }
    return "ready";
}

}  // namespace corvaline
