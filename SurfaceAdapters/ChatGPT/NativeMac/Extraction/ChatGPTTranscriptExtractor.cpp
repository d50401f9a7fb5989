#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTTranscriptExtractor.h"

namespace corvaline {

std::optional<ChatGPTTranscriptExtractor::Speaker> ChatGPTTranscriptExtractor::semanticSpeakerMarker(
    std::string_view text) {
    const auto normalized = normalizedSpeakerMarkerText(text);
    if (normalized.starts_with("chatgpt responded:") || normalized.starts_with("chatgpt said:")) {
        return Speaker::assistant;
    }
    if (normalized.starts_with("you said:")) return Speaker::user;
    return std::nullopt;
}

}  // namespace corvaline
