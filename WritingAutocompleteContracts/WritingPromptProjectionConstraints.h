#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// Word budget of a whole prompt. After the window advances over the user's text it
// leaves room for `headroomWordCount` more words before the next advance. The
// constructor keeps 0 <= headroom <= maximum.
class WritingPromptTailWindowPolicy {
public:
    constexpr WritingPromptTailWindowPolicy(int64_t maximumPromptWordCount, int64_t headroomWordCount)
        : maximumPromptWordCount_(std::max<int64_t>(0, maximumPromptWordCount)),
          headroomWordCount_(std::min(maximumPromptWordCount_, std::max<int64_t>(0, headroomWordCount))) {}

    constexpr int64_t maximumPromptWordCount() const { return maximumPromptWordCount_; }
    constexpr int64_t headroomWordCount() const { return headroomWordCount_; }

    bool operator==(const WritingPromptTailWindowPolicy&) const = default;

private:
    int64_t maximumPromptWordCount_;
    int64_t headroomWordCount_;
};

// A prompt extended over typed text without a new surface read.
struct WritingPromptProjection {
    std::string prompt;
    std::string promptUserDraft;
    // The user text differs from the text offered: leading words were dropped.
    bool didAdvanceTailWindow = false;

    // Byte-exact: the prompt is what the model is asked to continue.
    bool operator==(const WritingPromptProjection&) const = default;
};

// The rules under which typed text may extend a prompt locally: a word budget
// (none when absent) and whether typed line breaks need a fresh contract.
struct WritingPromptProjectionConstraints {
    std::optional<WritingPromptTailWindowPolicy> tailWindowPolicy{};
    bool invalidatesOnNewline = false;

    // No budget, line breaks allowed.
    static const WritingPromptProjectionConstraints unrestricted;

    // A bare word maximum: a policy with that maximum (at least 0) and no headroom.
    static WritingPromptProjectionConstraints withMaximumPromptWordCount(std::optional<int64_t> maximumPromptWordCount,
                                                                         bool invalidatesOnNewline);

    std::optional<int64_t> maximumPromptWordCount() const;

    // The prompt for `promptPrefix` followed by `promptUserDraft` (the whole user text,
    // typed text already appended), within the word budget: the window drops leading
    // user words in steps of headroom + 1 when the text outgrows the budget. Absent
    // when the prompt cannot be extended locally and a fresh contract is needed.
    std::optional<WritingPromptProjection> projectPrompt(std::string_view promptPrefix,
                                                         std::string_view promptUserDraft,
                                                         std::optional<std::string_view> insertedText) const;

    // Why a prompt is not acceptable under these constraints: "lineBoundaryRequiresProductContext"
    // or "maximumPromptWordCountExceeded"; absent when it is.
    std::optional<std::string> projectedPromptRejectionReason(std::string_view prompt,
                                                              std::optional<std::string_view> insertedText) const;

    bool operator==(const WritingPromptProjectionConstraints&) const = default;
};

inline constexpr WritingPromptProjectionConstraints WritingPromptProjectionConstraints::unrestricted{};

}  // namespace corvaline
