#pragma once

#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// The selection in the compose body's value, in UTF-16 units; one record for the native and
// browser text ranges.
using GmailTextRange = SurfaceTextRange;

struct GmailComposeBodySplit {
    std::string userDraft;            // the body before the caret
    std::string rawPostCaretContext;  // the body from the caret to its end
    bool operator==(const GmailComposeBodySplit&) const = default;
};

class GmailComposeBodySplitter final {
public:
    GmailComposeBodySplitter() = delete;

    // Only at a collapsed caret inside the body, and only between two characters' scalars: a caret
    // offset inside a surrogate pair would leave half a character on either side.
    static std::optional<GmailComposeBodySplit> split(std::string_view rawBody, const GmailTextRange& selectedRange);
};

}  // namespace corvaline
