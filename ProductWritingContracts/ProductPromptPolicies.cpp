#include "ProductWritingContracts/ProductPromptPolicies.h"

#include <algorithm>

namespace corvaline {

ProductPromptTailWindowPolicy::ProductPromptTailWindowPolicy(int64_t maximumPromptWordCount, int64_t headroomWordCount)
    : maximumPromptWordCount_(std::max<int64_t>(0, maximumPromptWordCount)),
      headroomWordCount_(std::min(maximumPromptWordCount_, std::max<int64_t>(0, headroomWordCount))) {}

std::string_view name(ProductPromptCapacityFallbackPolicy policy) {
    switch (policy) {
        case ProductPromptCapacityFallbackPolicy::preserveContextOrSkip: return "preserveContextOrSkip";
        case ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly: return "nonemptyUserContextOnly";
    }
    return {};
}

}  // namespace corvaline
