#pragma once

// Which part of Slack's window belongs to the focused composer: the message list above the main
// composer, or the part of a list row above a composer inside it (an edit or a reply in a
// thread). Context is read only there. Main thread, stateless; every walk is bounded.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Slack/Extraction/Focus/SlackFocusedEditableFinder.h"
#include "Apps/Slack/Support/SlackFrameGeometry.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"

#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct SlackContextFrameScope {
    SuggestionRect frame;
    // How far above the composer's top the bottom of context text may lie.
    double verticalReach = 0;
    bool operator==(const SlackContextFrameScope&) const = default;
};

struct SlackContextScope {
    AXUIElement root;
    SlackContextFrameScope frameScope;
    // The composer's frame: nothing drawn inside it is context.
    std::vector<SuggestionRect> excludedFrames;
};

// Tells message-body text from the timestamps, reply bars, day dividers and foreword around it.
class SlackContextTextEligibility final {
public:
    SlackContextTextEligibility() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float parentTimeout = 0.02f;
    static constexpr int climbLimit = 8;

    // The element or one of its nearest ancestors is a message body, and none nearer is an
    // excluded text.
    static bool isMessageBodyText(const AXUIElement& element, const Reader& reader);

    static bool isMessageBodyContainer(const AXUIElement& element, const Reader& reader);
};

class SlackContextScopeResolver final {
public:
    SlackContextScopeResolver() = delete;

    using Candidate = SlackFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    static constexpr float treeTimeout = 0.02f;
    static constexpr float contentTimeout = 0.05f;
    static constexpr int ancestorLimit = 64;
    static constexpr int mainSurfaceAncestorLimit = 16;
    static constexpr AXTreeWalkBounds walk{.depthLimit = 63, .nodeBudget = 3000, .childCap = 512};

    static std::optional<SlackContextScope> resolve(const Candidate& candidate, const Reader& reader);

    // The text ends above the composer, within the scope's reach, and sits inside the scope.
    static bool contextFrameContains(const std::optional<SuggestionRect>& textFrame, const SuggestionRect& composeFrame,
                                     const SlackContextFrameScope& frameScope) {
        using G = SlackFrameGeometry;
        if (!G::isUsable(textFrame)) return false;
        const auto& text = *textFrame;
        return G::maxY(text) <= G::minY(composeFrame) &&
               G::maxY(text) >= G::minY(composeFrame) - frameScope.verticalReach &&
               G::containsMidpoint(frameScope.frame, text) && G::overlapsHorizontallyByHalf(text, frameScope.frame);
    }

    // The first present of "AXValue", "AXTitle" and "AXDescription".
    static std::optional<std::string> text(const AXUIElement& element, const Reader& reader);

    // No-break spaces as spaces, trimmed; empty without text.
    static std::string normalizedText(const AXUIElement& element, const Reader& reader);
};

}  // namespace corvaline
