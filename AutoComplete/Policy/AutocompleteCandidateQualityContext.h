#pragma once

#include <string>

namespace corvaline {

// What surrounds a model continuation when it is judged. Only `continuationPrefix` affects the
// judgement; the prompt and the draft are measured for diagnostics.
struct AutocompleteCandidateQualityContext {
    std::string prompt{};
    std::string currentDraft{};
    std::string promptUserDraft{};
    // The part of the suggestion already offered before this continuation; empty for a first chunk.
    std::string continuationPrefix{};

    bool operator==(const AutocompleteCandidateQualityContext&) const = default;
};

}  // namespace corvaline
