#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTComposeDraftExtractor.h"

#include <array>

namespace corvaline {

std::string_view name(ChatGPTComposeDraftRepresentation representation) {
    using Representation = ChatGPTComposeDraftRepresentation;
    switch (representation) {
    case Representation::exactAXValue: return "exactAXValue";
    case Representation::emptyPlaceholderDecoration: return "emptyPlaceholderDecoration";
    case Representation::terminalNewlineSentinelRemoved: return "terminalNewlineSentinelRemoved";
    case Representation::terminalProseMirrorNonbreakingSpaceNormalized:
        return "terminalProseMirrorNonbreakingSpaceNormalized";
    }
    return "exactAXValue";
}

std::optional<ChatGPTComposeDraftRepresentation> chatGPTComposeDraftRepresentation(std::string_view rawValue) {
    using Representation = ChatGPTComposeDraftRepresentation;
    for (const auto value : std::array{Representation::exactAXValue, Representation::emptyPlaceholderDecoration,
                                       Representation::terminalNewlineSentinelRemoved,
                                       Representation::terminalProseMirrorNonbreakingSpaceNormalized}) {
        if (name(value) == rawValue) return value;
    }
    return std::nullopt;
}

}  // namespace corvaline
