#pragma once

#include <optional>
#include <string_view>

#include "AutoComplete/Session/AutocompleteSessionUpdate.h"

namespace corvaline {

// How much a refresh reads. The raw values are the case names.
enum class RuntimeAutocompleteRefreshReadIntent {
    // Whatever the pipeline prefers.
    pipelinePreferred,
    // The surface state only.
    surfaceOnly,
    // The full surface contracts.
    fullContext,
};

std::string_view name(RuntimeAutocompleteRefreshReadIntent intent);
// Accepts exactly "pipelinePreferred", "surfaceOnly" and "fullContext".
std::optional<RuntimeAutocompleteRefreshReadIntent> runtimeAutocompleteRefreshReadIntent(std::string_view rawValue);

// The scope a run of that intent reads: always the full context while no surface was proven yet.
AutocompleteReadScope effectiveScope(RuntimeAutocompleteRefreshReadIntent intent, AutocompleteReadScope preferred,
                                     bool hasPreviousSurface);

// The same rule for a road that may insist on a surface-only read.
struct RuntimeAutocompleteRefreshReadIntentValidation {
    static AutocompleteReadScope effectiveScope(AutocompleteReadScope preferred, bool forceSurfaceOnly,
                                                bool hasPreviousSurface);
};

// Two requests merged into one read at least as much as either asked.
struct RuntimeAutocompleteRefreshMergePolicy {
    static RuntimeAutocompleteRefreshReadIntent mergedReadIntent(RuntimeAutocompleteRefreshReadIntent existing,
                                                                 RuntimeAutocompleteRefreshReadIntent incoming);
};

}  // namespace corvaline
