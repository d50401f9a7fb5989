#pragma once

#include <string>

#include "Platform/Core/SharedText.h"

namespace corvaline {

// What surrounds a model continuation when it is judged. Only `continuationPrefix` affects the
// judgement; the prompt and the draft are measured for diagnostics.
struct AutocompleteCandidateQualityContext {
    SharedText prompt{};
    SharedText currentDraft{};
    SharedText promptUserDraft{};
    // The part of the suggestion already offered before this continuation; empty for a first chunk.
    std::string continuationPrefix{};

    bool operator==(const AutocompleteCandidateQualityContext&) const = default;
};

}  // namespace corvaline
