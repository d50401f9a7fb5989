#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/SharedText.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"

namespace corvaline {

// A suggestion the engine wants shown. make() refuses a plan whose parts
// disagree, so a holder never checks these again:
// - the surface and the suggestion text are not empty (the expected draft may be);
// - there is at least one unit, none is empty, and they join to the suggestion text byte for byte;
// - the required width is finite and not negative;
// - the next token names this plan (display, surface, revision), a unit between 1
//   and the number of units, and carries exactly that unit's text.
class SuggestionDisplayPlan {
public:
    static std::optional<SuggestionDisplayPlan> make(uint64_t displayID, std::string surfaceID, uint64_t revisionId,
                                                     SharedText expectedDraft, std::string suggestionText,
                                                     std::vector<std::string> acceptanceUnits,
                                                     double requiredInlineWidth,
                                                     SuggestionAcceptanceCaptureContract nextAcceptanceCapture);

    uint64_t displayID() const { return displayID_; }
    const std::string& surfaceID() const { return surfaceID_; }
    uint64_t revisionId() const { return revisionId_; }
    // The field must hold exactly this text for the plan to be shown.
    const SharedText& expectedDraft() const { return expectedDraft_; }
    const std::string& suggestionText() const { return suggestionText_; }
    // The suggestion cut into what successive Tabs accept, in order.
    const std::vector<std::string>& acceptanceUnits() const { return acceptanceUnits_; }
    double requiredInlineWidth() const { return requiredInlineWidth_; }
    const SuggestionAcceptanceCaptureContract& nextAcceptanceCapture() const { return nextAcceptanceCapture_; }
    const SuggestionAcceptanceToken& nextAcceptanceToken() const { return nextAcceptanceCapture_.token; }

    // The dispatch readiness of the capture does not take part.
    bool operator==(const SuggestionDisplayPlan& other) const;

private:
    SuggestionDisplayPlan(uint64_t displayID, std::string surfaceID, uint64_t revisionId, SharedText expectedDraft,
                          std::string suggestionText, std::vector<std::string> acceptanceUnits,
                          double requiredInlineWidth, SuggestionAcceptanceCaptureContract nextAcceptanceCapture);

    uint64_t displayID_;
    std::string surfaceID_;
    uint64_t revisionId_;
    SharedText expectedDraft_;
    std::string suggestionText_;
    std::vector<std::string> acceptanceUnits_;
    double requiredInlineWidth_;
    SuggestionAcceptanceCaptureContract nextAcceptanceCapture_;
};

}  // namespace corvaline
