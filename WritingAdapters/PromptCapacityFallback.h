#pragma once

#include <optional>

#include "ProductWritingContracts/ProductPromptPolicies.h"
#include "WritingAutocompleteContracts/WritingPromptCapacityFallback.h"

namespace corvaline {

// The fallback every writing adapter gives a product's capacity policy: the user's
// own text alone, and only while it is not empty; or nothing to fall back to.
std::optional<WritingPromptCapacityFallback> promptCapacityFallback(ProductPromptCapacityFallbackPolicy policy);

}  // namespace corvaline
