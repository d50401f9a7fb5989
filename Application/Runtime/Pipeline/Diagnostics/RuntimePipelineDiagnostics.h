#pragma once

// A surface proof as a flat map of diagnostic fields, and the key prefixing the product
// diagnostics use. The draft's text never enters a map: only its length, flags, geometry and the
// font name do. Pure functions; the runtime hands them to diagnostics that evaluate them only
// when they record.

#include <map>
#include <string>
#include <string_view>

#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

struct RuntimePipelineDiagnostics {
    using Fields = std::map<std::string, std::string>;

    RuntimePipelineDiagnostics() = delete;

    static Fields surfaceFields(const SuggestionSurfaceState& surface);
    // "x,y,width,height", each with one decimal.
    static std::string rectDescription(const SuggestionRect& rect);
    // The same values under prefix + "." + key.
    static Fields prefixed(const Fields& fields, std::string_view prefix);
    // `base` with every key of `added` it lacks; where both have a key, `base` wins.
    static Fields merged(Fields base, const Fields& added);
    // "%.1f".
    static std::string decimal(double value);
};

}  // namespace corvaline
