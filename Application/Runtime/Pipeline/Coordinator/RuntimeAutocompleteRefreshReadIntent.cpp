#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshReadIntent.h"

namespace corvaline {

std::string_view name(RuntimeAutocompleteRefreshReadIntent intent) {
    switch (intent) {
        case RuntimeAutocompleteRefreshReadIntent::pipelinePreferred: return "pipelinePreferred";
        case RuntimeAutocompleteRefreshReadIntent::surfaceOnly: return "surfaceOnly";
        case RuntimeAutocompleteRefreshReadIntent::fullContext: return "fullContext";
    }
    return "pipelinePreferred";
}

std::optional<RuntimeAutocompleteRefreshReadIntent> runtimeAutocompleteRefreshReadIntent(std::string_view rawValue) {
    for (auto intent : {RuntimeAutocompleteRefreshReadIntent::pipelinePreferred, RuntimeAutocompleteRefreshReadIntent::surfaceOnly,
                        RuntimeAutocompleteRefreshReadIntent::fullContext}) {
        if (name(intent) == rawValue) return intent;
    }
    return std::nullopt;
}

AutocompleteReadScope effectiveScope(RuntimeAutocompleteRefreshReadIntent intent, AutocompleteReadScope preferred,
                                     bool hasPreviousSurface) {
    if (!hasPreviousSurface) return AutocompleteReadScope::fullContext;
    switch (intent) {
        case RuntimeAutocompleteRefreshReadIntent::pipelinePreferred: return preferred;
        case RuntimeAutocompleteRefreshReadIntent::surfaceOnly: return AutocompleteReadScope::surfaceOnly;
        case RuntimeAutocompleteRefreshReadIntent::fullContext: return AutocompleteReadScope::fullContext;
    }
    return AutocompleteReadScope::fullContext;
}

AutocompleteReadScope RuntimeAutocompleteRefreshReadIntentValidation::effectiveScope(AutocompleteReadScope preferred,
                                                                                     bool forceSurfaceOnly,
                                                                                     bool hasPreviousSurface) {
    if (!hasPreviousSurface) return AutocompleteReadScope::fullContext;
    return forceSurfaceOnly ? AutocompleteReadScope::surfaceOnly : preferred;
}

RuntimeAutocompleteRefreshReadIntent RuntimeAutocompleteRefreshMergePolicy::mergedReadIntent(
    RuntimeAutocompleteRefreshReadIntent existing, RuntimeAutocompleteRefreshReadIntent incoming) {
    using Intent = RuntimeAutocompleteRefreshReadIntent;
    if (existing == Intent::fullContext || incoming == Intent::fullContext) return Intent::fullContext;
    if (existing == Intent::surfaceOnly && incoming == Intent::surfaceOnly) return Intent::surfaceOnly;
    return Intent::pipelinePreferred;
}

}  // namespace corvaline
