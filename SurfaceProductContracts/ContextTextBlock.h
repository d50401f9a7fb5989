#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

// One block of context text read around a compose field (a message being answered,
// a quoted part of a thread).
struct ContextTextBlock {
    std::string text;
    std::optional<std::string> speakerLabel{};
    // A display form of the text, when the adapter records one besides `text`.
    std::optional<std::string> displayText{};
    // Rank by closeness to the compose field; a lower rank is closer.
    int64_t proximityRank = 0;

    bool operator==(const ContextTextBlock& other) const;
};

}  // namespace corvaline
