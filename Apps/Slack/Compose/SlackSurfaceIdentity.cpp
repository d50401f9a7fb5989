#include "Apps/Slack/Compose/SlackSurfaceIdentity.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"

namespace corvaline {

std::string SlackSurfaceIdentity::surfaceID(const std::optional<std::string>& chromeAXNodeID, std::string_view role,
                                            std::string_view description, std::string_view windowTitle) {
    const auto node = chromeAXNodeID ? text::trimmingWhiteSpaceAndNewlines(*chromeAXNodeID) : std::string_view{};
    const auto joined = SurfaceIdentityHash::joined({node, role, description, windowTitle});
    return "slack:" + SurfaceIdentityHash::stableHash(joined);
}

bool SlackComposeCurrentness::consistsOfLineBreaksOnly(std::string_view rawDraft) {
    if (rawDraft.empty()) return false;
    // Whole characters: a carriage return before a line feed is one character and neither. The
    // walk stops at the first other character, the draft's first letter as a rule.
    bool onlyLineBreaks = true;
    text::forEachGrapheme(rawDraft, [&](std::string_view character) {
        onlyLineBreaks = character == "\n" || character == "\r";
        return onlyLineBreaks;
    });
    return onlyLineBreaks;
}

SharedText SlackComposeCurrentness::slackDraft(const SharedText& rawDraft) {
    if (rawDraft.empty() || consistsOfLineBreaksOnly(rawDraft)) return {};
    return rawDraft;
}

bool SlackComposeCurrentness::isCollapsedAtDraftEnd(const SlackComposeTextRange& range, const SharedText& rawDraft,
                                                    const SharedText& normalizedDraft) {
    const int64_t location = range.location;
    if (range.length != 0) return false;
    if (location == static_cast<int64_t>(normalizedDraft.utf16Length())) return true;
    if (!normalizedDraft.empty()) return false;
    if (!consistsOfLineBreaksOnly(rawDraft)) return false;
    return location == static_cast<int64_t>(rawDraft.utf16Length());
}

}  // namespace corvaline
