#include "WritingAdapters/PromptCapacityFallback.h"

namespace corvaline {

std::optional<WritingPromptCapacityFallback> promptCapacityFallback(ProductPromptCapacityFallbackPolicy policy) {
    switch (policy) {
        case ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly:
            return WritingPromptCapacityFallback{.serializedPromptPrefix = "", .requiresNonemptyPromptUserDraft = true};
        case ProductPromptCapacityFallbackPolicy::preserveContextOrSkip: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace corvaline
