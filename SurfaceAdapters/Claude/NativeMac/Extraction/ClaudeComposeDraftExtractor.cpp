#include "SurfaceAdapters/Claude/NativeMac/Extraction/ClaudeComposeDraftExtractor.h"

namespace corvaline {

std::string_view name(ClaudeComposeDraftRepresentation representation) {
    return representation == ClaudeComposeDraftRepresentation::exactAXValue ? "exactAXValue" : "emptyEditorDecoration";
}

std::optional<ClaudeComposeDraftRepresentation> claudeComposeDraftRepresentation(std::string_view rawValue) {
    if (rawValue == "exactAXValue") return ClaudeComposeDraftRepresentation::exactAXValue;
    if (rawValue == "emptyEditorDecoration") return ClaudeComposeDraftRepresentation::emptyEditorDecoration;
    return std::nullopt;
}

}  // namespace corvaline
