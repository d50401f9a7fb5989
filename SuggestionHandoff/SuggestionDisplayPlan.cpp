#include "SuggestionHandoff/SuggestionDisplayPlan.h"

#include <cmath>

#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

namespace {

bool unitsJoinTo(const std::vector<std::string>& units, std::string_view text) {
    std::size_t offset = 0;
    for (const auto& unit : units) {
        if (!SuggestionTextBytes::hasPrefix(text.substr(offset), unit)) {
            return false;
        }
        offset += unit.size();
    }
    return offset == text.size();
}

}  // namespace

std::optional<SuggestionDisplayPlan> SuggestionDisplayPlan::make(uint64_t displayID, std::string surfaceID,
                                                                 uint64_t revisionId, SharedText expectedDraft,
                                                                 std::string suggestionText,
                                                                 std::vector<std::string> acceptanceUnits,
                                                                 double requiredInlineWidth,
                                                                 SuggestionAcceptanceCaptureContract nextAcceptanceCapture) {
    if (surfaceID.empty() || suggestionText.empty()) {
        return std::nullopt;
    }
    if (acceptanceUnits.empty()) {
        return std::nullopt;
    }
    for (const auto& unit : acceptanceUnits) {
        if (unit.empty()) {
            return std::nullopt;
        }
    }
    if (!unitsJoinTo(acceptanceUnits, suggestionText)) {
        return std::nullopt;
    }
    if (!std::isfinite(requiredInlineWidth) || requiredInlineWidth < 0) {
        return std::nullopt;
    }
    const SuggestionAcceptanceToken& token = nextAcceptanceCapture.token;
    if (token.displayID() != displayID || !sameSuggestionString(token.surfaceID(), surfaceID) ||
        token.revisionId() != revisionId) {
        return std::nullopt;
    }
    const int64_t unitNumber = token.nextAcceptedUnitCount();
    if (unitNumber < 1 || unitNumber > static_cast<int64_t>(acceptanceUnits.size())) {
        return std::nullopt;
    }
    if (!SuggestionTextBytes::equals(token.textToInject(), acceptanceUnits[static_cast<std::size_t>(unitNumber - 1)])) {
        return std::nullopt;
    }
    return SuggestionDisplayPlan(displayID, std::move(surfaceID), revisionId, std::move(expectedDraft),
                                 std::move(suggestionText), std::move(acceptanceUnits), requiredInlineWidth,
                                 std::move(nextAcceptanceCapture));
}

SuggestionDisplayPlan::SuggestionDisplayPlan(uint64_t displayID, std::string surfaceID, uint64_t revisionId,
                                             SharedText expectedDraft, std::string suggestionText,
                                             std::vector<std::string> acceptanceUnits, double requiredInlineWidth,
                                             SuggestionAcceptanceCaptureContract nextAcceptanceCapture)
    : displayID_(displayID),
      surfaceID_(std::move(surfaceID)),
      revisionId_(revisionId),
      expectedDraft_(std::move(expectedDraft)),
      suggestionText_(std::move(suggestionText)),
      acceptanceUnits_(std::move(acceptanceUnits)),
      requiredInlineWidth_(requiredInlineWidth),
      nextAcceptanceCapture_(std::move(nextAcceptanceCapture)) {}

bool SuggestionDisplayPlan::operator==(const SuggestionDisplayPlan& other) const {
    return displayID_ == other.displayID_ && sameSuggestionString(surfaceID_, other.surfaceID_) &&
           revisionId_ == other.revisionId_ && requiredInlineWidth_ == other.requiredInlineWidth_ &&
           SuggestionTextBytes::equals(expectedDraft_, other.expectedDraft_) &&
           SuggestionTextBytes::equals(suggestionText_, other.suggestionText_) &&
           SuggestionTextBytes::equals(acceptanceUnits_, other.acceptanceUnits_) &&
           nextAcceptanceToken() == other.nextAcceptanceToken();
}

}  // namespace corvaline
