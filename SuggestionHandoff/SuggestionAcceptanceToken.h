#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

// What one Tab on a display plan accepts. Built only through make(), which
// refuses an empty surface, a unit count below 1 and an empty text.
class SuggestionAcceptanceToken {
public:
    static std::optional<SuggestionAcceptanceToken> make(uint64_t displayID, std::string surfaceID, uint64_t revisionId,
                                                         int64_t nextAcceptedUnitCount, std::string textToInject);

    uint64_t displayID() const { return displayID_; }
    const std::string& surfaceID() const { return surfaceID_; }
    uint64_t revisionId() const { return revisionId_; }
    // Units accepted once this Tab is carried out (1 for the first Tab).
    int64_t nextAcceptedUnitCount() const { return nextAcceptedUnitCount_; }
    // Unit number nextAcceptedUnitCount of the plan, counting from 1.
    const std::string& textToInject() const { return textToInject_; }

    // The surface identifier compares as an ordinary string, the text as bytes.
    bool operator==(const SuggestionAcceptanceToken& other) const;

private:
    SuggestionAcceptanceToken(uint64_t displayID, std::string surfaceID, uint64_t revisionId,
                              int64_t nextAcceptedUnitCount, std::string textToInject);

    uint64_t displayID_;
    std::string surfaceID_;
    uint64_t revisionId_;
    int64_t nextAcceptedUnitCount_;
    std::string textToInject_;
};

enum class SuggestionAcceptanceDispatchReadiness {
    ready,                       // the Tab may be carried out at once
    awaitingAcceptedDraftProof,  // the Tab is ours, but waits for a proof showing the previous acceptance
};

std::string_view name(SuggestionAcceptanceDispatchReadiness readiness);

// What the next Tab accepts and whether it may be dispatched now.
struct SuggestionAcceptanceCaptureContract {
    SuggestionAcceptanceToken token;
    SuggestionAcceptanceDispatchReadiness dispatchReadiness;

    bool operator==(const SuggestionAcceptanceCaptureContract&) const = default;
};

}  // namespace corvaline
