#pragma once

// The signed-in user's display label, from the user button of Slack's control strip. Never
// fails a read: every doubt gives `unresolved`. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"

#include <string>
#include <string_view>

namespace corvaline {

class SlackCurrentUserIdentityExtractor final {
public:
    SlackCurrentUserIdentityExtractor() = delete;

    static constexpr float treeTimeout = 0.02f;
    static constexpr float contentTimeout = 0.05f;
    // The strip's breadth-first search and the label walk below it, each.
    static constexpr AXTreeWalkBounds walk{.depthLimit = 63, .nodeBudget = 3000, .childCap = 512};

    using Reader = AXReading<AXUIElement>;

    // `root`: the composer's window, else the application element.
    static SlackCurrentUserIdentityEvidence extract(const AXUIElement& root, const Reader& reader);

    // "User:" and a name, after no-break spaces become spaces and the ends are trimmed.
    static bool isAuthenticatedUserDescription(std::string_view description) {
        std::string spaced;
        for (const char32_t scalar : text::scalars(description)) {
            text::appendScalar(spaced, scalar == U'\u00A0' || scalar == U'\u202F' ? U' ' : scalar);
        }
        const auto trimmed = text::trimmingWhiteSpaceAndNewlines(spaced);
        constexpr std::string_view prefix = "User:";
        if (trimmed.substr(0, prefix.size()) != prefix) return false;
        return !text::trimmingWhiteSpaceAndNewlines(trimmed.substr(prefix.size())).empty();
    }
};

}  // namespace corvaline
