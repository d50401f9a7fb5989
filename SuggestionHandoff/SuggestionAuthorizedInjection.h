#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

// Exactly which text one accepted Tab types. make() refuses an empty surface,
// a unit count below 1, empty texts, and a text to inject that is not the byte
// tail of the accepted text.
class SuggestionAuthorizedInjection {
public:
    static std::optional<SuggestionAuthorizedInjection> make(uint64_t displayID, std::string surfaceID,
                                                             uint64_t revisionId, int64_t acceptedUnitCount,
                                                             std::string acceptedText, std::string textToInject);

    uint64_t displayID() const { return displayID_; }
    const std::string& surfaceID() const { return surfaceID_; }
    uint64_t revisionId() const { return revisionId_; }
    // Units accepted after this injection.
    int64_t acceptedUnitCount() const { return acceptedUnitCount_; }
    // Everything accepted from the plan so far, this injection included.
    const std::string& acceptedText() const { return acceptedText_; }
    // What this injection types: the tail of acceptedText.
    const std::string& textToInject() const { return textToInject_; }

    bool operator==(const SuggestionAuthorizedInjection& other) const;

private:
    SuggestionAuthorizedInjection(uint64_t displayID, std::string surfaceID, uint64_t revisionId,
                                  int64_t acceptedUnitCount, std::string acceptedText, std::string textToInject);

    uint64_t displayID_;
    std::string surfaceID_;
    uint64_t revisionId_;
    int64_t acceptedUnitCount_;
    std::string acceptedText_;
    std::string textToInject_;
};

}  // namespace corvaline
