#include "SurfaceAdapters/Claude/NativeMac/Extraction/ClaudeTranscriptExtractor.h"

namespace corvaline {

std::optional<AgentChatTranscriptRules::Speaker> ClaudeTranscriptExtractor::semanticSpeakerMarker(
    std::string_view text) {
    const auto normalized = AgentChatTranscriptRules::normalizedSpeakerMarkerText(text);
    if (normalized.starts_with("claude responded:")) return Speaker::assistant;
    if (normalized.starts_with("you said:")) return Speaker::user;
    return std::nullopt;
}

}  // namespace corvaline
