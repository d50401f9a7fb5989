#pragma once

#include <cstdint>
#include <string_view>

namespace corvaline {

// Word budget of a prompt: at most `maximumPromptWordCount` words, and after the
// window advances, room for `headroomWordCount` more before the next advance.
// The constructor keeps 0 <= headroom <= maximum.
class ProductPromptTailWindowPolicy {
public:
    ProductPromptTailWindowPolicy(int64_t maximumPromptWordCount, int64_t headroomWordCount);

    int64_t maximumPromptWordCount() const { return maximumPromptWordCount_; }
    int64_t headroomWordCount() const { return headroomWordCount_; }

    bool operator==(const ProductPromptTailWindowPolicy&) const = default;

private:
    int64_t maximumPromptWordCount_;
    int64_t headroomWordCount_;
};

// What to do when the prompt is too long for the model.
enum class ProductPromptCapacityFallbackPolicy {
    // There is no smaller prompt to fall back to.
    preserveContextOrSkip,
    // Fall back to the user's own text alone, and only when it is not empty.
    nonemptyUserContextOnly,
};
std::string_view name(ProductPromptCapacityFallbackPolicy policy);

}  // namespace corvaline
