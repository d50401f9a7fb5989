#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "WritingAutocompleteContracts/WritingPromptProjectionConstraints.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

WritingPromptProjectionConstraints window(int64_t maximum, int64_t headroom, bool invalidatesOnNewline = false) {
    return {.tailWindowPolicy = WritingPromptTailWindowPolicy(maximum, headroom),
            .invalidatesOnNewline = invalidatesOnNewline};
}

WritingPromptProjection advanced(std::string prefix, std::string tail) {
    return {.prompt = prefix + tail, .promptUserDraft = tail, .didAdvanceTailWindow = true};
}

WritingPromptProjection whole(std::string prefix, std::string userText) {
    return {.prompt = prefix + userText, .promptUserDraft = userText, .didAdvanceTailWindow = false};
}

struct ProjectionCase {
    const char* label;
    WritingPromptProjectionConstraints constraints;
    std::string prefix;
    std::string userText;
    std::optional<std::string> insertedText;
    std::optional<WritingPromptProjection> expected;
};

// The window of ten words over a prefix of four, with two words of headroom: the
// user text advances three words at a time, so its first word stays put while typing.
const std::string fourWords = "Subject: Q3 plans\n\nReply:\n";

TEST(WritingPromptProjection, ProjectsTypedTextAcrossTailWindowAdvances) {
    const std::vector<ProjectionCase> cases = {
        {"six words fit", window(10, 2), fourWords, "a b c d e f", "f", whole(fourWords, "a b c d e f")},
        {"seven words drop three", window(10, 2), fourWords, "a b c d e f g", "g", advanced(fourWords, "d e f g")},
        {"eight words drop three", window(10, 2), fourWords, "a b c d e f g h", " h", advanced(fourWords, "d e f g h")},
        {"nine words keep the same first word", window(10, 2), fourWords, "a b c d e f g h i", "i",
         advanced(fourWords, "d e f g h i")},
        {"ten words drop six", window(10, 2), fourWords, "a b c d e f g h i j", "j", advanced(fourWords, "g h i j")},
        {"white space around the dropped words goes, trailing stays", window(10, 2), fourWords,
         "  a\u00a0 b\tc\r\nd e f g ", " ", advanced(fourWords, "d e f g ")},
        {"no headroom advances word by word", window(10, 0), fourWords, "a b c d e f g", "g",
         advanced(fourWords, "b c d e f g")},
        {"budget smaller than headroom + 1 is the step", window(5, 5), fourWords, "a b", "b", advanced(fourWords, "b")},
        {"no inserted text needed", window(10, 2), fourWords, "a b c d e f g", std::nullopt,
         advanced(fourWords, "d e f g")},
        {"full prefix takes empty user text", window(4, 2), fourWords, "", std::nullopt, whole(fourWords, "")},
        {"full prefix takes white space", window(4, 2), fourWords, " \n ", "\n", whole(fourWords, " \n ")},
        {"full prefix refuses any word", window(4, 2), fourWords, "a", "a", std::nullopt},
        {"prefix beyond the budget refuses even empty text", window(3, 0), fourWords, "", std::nullopt, std::nullopt},
        {"no policy projects anything", WritingPromptProjectionConstraints::unrestricted, fourWords,
         "a\nb c d e f g h i j k l m", "\n", whole(fourWords, "a\nb c d e f g h i j k l m")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        const auto projection =
            testCase.constraints.projectPrompt(testCase.prefix, testCase.userText, testCase.insertedText);
        EXPECT_EQ(projection, testCase.expected);
    }
}

TEST(WritingPromptProjection, TypedLineBreaksNeedAFreshContractOnlyWhenTheConstraintsSaySo) {
    const std::vector<std::string> lineBreaks = {"a\r\nb", "\u2028", "x\u0085", "\n"};
    for (const auto& inserted : lineBreaks) {
        SCOPED_TRACE(inserted);
        const std::string userText = "Dear " + inserted;
        for (const auto& refusing : {window(100, 0, true), WritingPromptProjectionConstraints{.invalidatesOnNewline = true}}) {
            EXPECT_EQ(refusing.projectPrompt("", userText, inserted), std::nullopt);
            EXPECT_EQ(refusing.projectedPromptRejectionReason(userText, inserted), "lineBoundaryRequiresProductContext");
            // The same text read from the surface (nothing typed) is not refused.
            EXPECT_EQ(refusing.projectPrompt("", userText, std::nullopt), whole("", userText));
            EXPECT_EQ(refusing.projectedPromptRejectionReason(userText, std::nullopt), std::nullopt);
        }
        EXPECT_EQ(window(100, 0, false).projectPrompt("", userText, inserted), whole("", userText));
        EXPECT_EQ(window(100, 0, false).projectedPromptRejectionReason(userText, inserted), std::nullopt);
    }
    // Line breaks in the user text do not matter when the typed text has none.
    EXPECT_EQ(window(100, 0, true).projectPrompt("", "a\nb", "b"), whole("", "a\nb"));
}

TEST(WritingPromptProjection, RejectionCountsTheWordsOfTheWholePrompt) {
    const auto constraints = window(5, 2);
    EXPECT_EQ(constraints.projectedPromptRejectionReason("one two three four five", std::nullopt), std::nullopt);
    EXPECT_EQ(constraints.projectedPromptRejectionReason("one two three four five six", std::nullopt),
              "maximumPromptWordCountExceeded");
    EXPECT_EQ(WritingPromptProjectionConstraints::unrestricted.projectedPromptRejectionReason(
                  "one two three four five six\n", "\n"),
              std::nullopt);
}

TEST(WritingPromptProjection, PolicyAndConstraintConstruction) {
    const WritingPromptTailWindowPolicy negative(-5, 3);
    EXPECT_EQ(negative.maximumPromptWordCount(), 0);
    EXPECT_EQ(negative.headroomWordCount(), 0);
    EXPECT_EQ(WritingPromptTailWindowPolicy(10, 40).headroomWordCount(), 10);

    EXPECT_EQ(WritingPromptProjectionConstraints::withMaximumPromptWordCount(std::nullopt, true),
              (WritingPromptProjectionConstraints{.invalidatesOnNewline = true}));
    EXPECT_EQ(WritingPromptProjectionConstraints::withMaximumPromptWordCount(-2, false), window(0, 0));
    EXPECT_EQ(WritingPromptProjectionConstraints::withMaximumPromptWordCount(12, false).maximumPromptWordCount(), 12);
    EXPECT_EQ(WritingPromptProjectionConstraints::unrestricted.maximumPromptWordCount(), std::nullopt);
    EXPECT_FALSE(WritingPromptProjectionConstraints::unrestricted.invalidatesOnNewline);
}

}  // namespace
}  // namespace corvaline
