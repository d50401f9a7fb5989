#pragma once

#include "Apps/Slack/Compose/SlackComposeTextRange.h"
#include "Platform/Core/SharedText.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class SlackSurfaceIdentity final {
public:
    SlackSurfaceIdentity() = delete;

    // "slack:" and the stable hash of the trimmed node identifier (empty when absent), role,
    // description and window title joined by U+001F. The draft takes no part, so typing keeps it.
    static std::string surfaceID(const std::optional<std::string>& chromeAXNodeID, std::string_view role,
                                 std::string_view description, std::string_view windowTitle);
};

class SlackComposeCurrentness final {
public:
    SlackComposeCurrentness() = delete;

    // A caret collapsed at the end of the draft; a draft of line breaks only is at its end at
    // the start or after every break. The drafts' UTF-16 lengths are the ones they keep.
    static bool isCollapsedAtDraftEnd(const SlackComposeTextRange& range, const SharedText& rawDraft,
                                      const SharedText& normalizedDraft);

    // The raw draft, or empty when it holds nothing but lone line feeds and carriage returns;
    // otherwise the raw draft's own buffer.
    static SharedText slackDraft(const SharedText& rawDraft);
    static bool consistsOfLineBreaksOnly(std::string_view rawDraft);
};

}  // namespace corvaline
