#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"

#include <cstdio>
#include <optional>

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

std::string decimalOrNil(const std::optional<double>& value) {
    return value ? RuntimePipelineDiagnostics::decimal(*value) : std::string("nil");
}

}  // namespace

std::string RuntimePipelineDiagnostics::decimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string RuntimePipelineDiagnostics::rectDescription(const SuggestionRect& rect) {
    return decimal(rect.x) + "," + decimal(rect.y) + "," + decimal(rect.width) + "," + decimal(rect.height);
}

RuntimePipelineDiagnostics::Fields RuntimePipelineDiagnostics::surfaceFields(const SuggestionSurfaceState& surface) {
    const SuggestionPlacement* placement = surface.readyPlacement();
    Fields fields{
        {"surfaceID", surface.surfaceID},
        {"revisionId", std::to_string(surface.revisionId)},
        {"draftLength", std::to_string(text::graphemeCount(surface.draft))},
        {"hasPlacement", placement ? std::string("true") : std::string("false")},
        {"placementReadiness", std::string(surface.placementReadiness.diagnosticDescription())},
        {"canInject", surface.canInject ? std::string("true") : std::string("false")},
        {"proofKind", std::string(name(surface.proofKind))},
    };
    if (surface.projectionBaseDraft) {
        fields["projectionBaseDraftLength"] = std::to_string(text::graphemeCount(*surface.projectionBaseDraft));
    }
    if (placement) {
        fields["remainingInlineWidth"] = decimal(placement->remainingInlineWidth);
        fields["lineHeight"] = decimalOrNil(placement->lineHeight);
        fields["fontName"] = placement->fontName.value_or("nil");
        fields["fontSize"] = decimalOrNil(placement->fontSize);
        fields["composeFrame"] = rectDescription(placement->composeFrame);
        fields["caretRect"] = rectDescription(placement->caretRect);
    }
    return fields;
}

RuntimePipelineDiagnostics::Fields RuntimePipelineDiagnostics::prefixed(const Fields& fields, std::string_view prefix) {
    Fields result;
    for (const auto& [key, value] : fields) {
        std::string prefixedKey(prefix);
        prefixedKey += '.';
        prefixedKey += key;
        result.emplace(std::move(prefixedKey), value);
    }
    return result;
}

RuntimePipelineDiagnostics::Fields RuntimePipelineDiagnostics::merged(Fields base, const Fields& added) {
    for (const auto& [key, value] : added) base.emplace(key, value);
    return base;
}

}  // namespace corvaline
