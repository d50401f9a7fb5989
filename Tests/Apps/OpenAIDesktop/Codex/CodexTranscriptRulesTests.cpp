#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Extractor = CodexTranscriptExtractor;
using Classes = std::vector<std::string>;

TEST(CodexTranscriptRulesTest, MatchClassSetsExactlyAfterLowerCasing) {
    static constexpr std::array<std::string_view, 1> outline{"outline-none"};
    static constexpr std::array<std::string_view, 2> speaker{"sr-only", "select-none"};
    EXPECT_TRUE(Extractor::hasExactClassSet({"Outline-None"}, outline));
    EXPECT_FALSE(Extractor::hasExactClassSet({"outline-none", "outline-none"}, outline));  // repeated class
    EXPECT_TRUE(Extractor::hasExactClassSet({"select-none", "SR-ONLY"}, speaker));
    EXPECT_FALSE(Extractor::hasExactClassSet({"sr-only"}, speaker));
    EXPECT_FALSE(Extractor::hasExactClassSet({"sr-only", "select-none", "prose"}, speaker));

    static constexpr std::array<std::string_view, 1> fixed{"prose"};
    static constexpr std::array<std::string_view, 2> prefixes{"_paragraph_", "_text_"};
    EXPECT_TRUE(Extractor::hasExactGeneratedClassShape({"_text_2", "Prose", "_paragraph_1"}, fixed, prefixes));
    EXPECT_FALSE(Extractor::hasExactGeneratedClassShape({"_paragraph_1", "prose"}, fixed, prefixes));  // one missing
    EXPECT_FALSE(Extractor::hasExactGeneratedClassShape({"_text_2", "_paragraph_1", "prose", "x"}, fixed, prefixes));
    EXPECT_FALSE(Extractor::hasExactGeneratedClassShape({}, {}, {}));  // an empty list never has a shape

    struct Case {
        const char* name;
        Classes classes;
        bool topLevelChrome;
        bool nonTranscriptChrome;
        bool userMessage;
        bool userCandidate;
    };
    const std::vector<Case> cases{
        {"three-class chat text", {"min-w-0", "py-0", "text-size-chat"}, true, false, false, false},
        {"chat text with relative only", {"min-w-0", "py-0", "text-size-chat", "relative"}, false, false, false, false},
        {"five-class chat text",
         {"min-w-0", "text-size-chat", "relative", "overflow-visible", "py-0"},
         true,
         false,
         false,
         false},
        {"secondary text", {"text-token-text-secondary", "text-size-chat"}, true, false, false, false},
        {"end resource", {"flex", "group/end-resource"}, false, true, false, false},
        {"summary panel part", {"x-Summary-Panel-y"}, false, true, false, false},
        {"floating content part", {"thread-floating-content-wrap"}, false, true, false, false},
        {"turn diff prefix only", {"group/turn-diff-header-x"}, false, false, false, false},
        {"user bubble", {"flex", "BG-token-foreground/5", "max-w-[77%]"}, false, false, true, false},
        {"half a bubble", {"bg-token-foreground/5"}, false, false, false, false},
        {"bubble candidate", {"break-words", "rounded-2xl", "px-3", "py-2", "x"}, false, false, false, true},
        {"candidate without padding", {"break-words", "rounded-2xl", "px-3"}, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Extractor::isTopLevelTranscriptChromeContainer(c.classes), c.topLevelChrome);
        EXPECT_EQ(Extractor::containsNonTranscriptChromeClass(c.classes), c.nonTranscriptChrome);
        EXPECT_EQ(Extractor::isUserMessageContainer(c.classes), c.userMessage);
        EXPECT_EQ(Extractor::isUserMessageCandidateContainer(c.classes), c.userCandidate);
    }
}

TEST(CodexTranscriptRulesTest, TellSupportedAgentTextContainersByRoleAndClasses) {
    struct Case {
        const char* role;
        Classes classes;
        bool supported;
    };
    const std::vector<Case> cases{
        {"AXList", {}, true},
        {"AXHeading", {"anything"}, true},
        {"AXGroup", {"_paragraph_1a2b"}, true},
        {"AXGroup", {"_paragraph_1a2b", "prose"}, false},
        {"AXGroup", {"_paragraph_1", "_paragraph_2"}, false},
        {"AXGroup", {"_markdownText_9f", "prose", "x"}, true},
        {"AXGroup", {"relative", "_CodeBlock_7"}, true},
        {"AXGroup", {}, false},
        {"axgroup", {"_paragraph_1"}, false},  // roles are compared exactly
        {"AXStaticText", {"_markdownText_9f"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + (c.classes.empty() ? "" : c.classes.front()));
        EXPECT_EQ(Extractor::isSupportedAgentTextContainer(c.role, c.classes), c.supported);
    }
    EXPECT_TRUE(Extractor::containsPreformattedTextClass({"font-mono", "Whitespace-Pre-Wrap"}));
    EXPECT_FALSE(Extractor::containsPreformattedCodeContainerClass({"code", "block"}));
    // The thread's own leaves, not the wider set of the ChatGPT reader.
    for (const auto role : {"AXStaticText", "AXListMarker", "AXImage", "AXButton", "AXLink"}) {
        EXPECT_TRUE(Extractor::isKnownTranscriptLeafRole(role)) << role;
    }
    for (const auto role : {"AXTextArea", "AXCheckBox", "AXPopUpButton", "AXGroup"}) {
        EXPECT_FALSE(Extractor::isKnownTranscriptLeafRole(role)) << role;
    }
}

TEST(CodexTranscriptRulesTest, ReadCountsOnlyFromTheirExactWording) {
    using Count = std::optional<int64_t>;
    struct Case {
        const char* text;
        Count summary;
        Count moreButton;
        Count annotations;
    };
    const std::vector<Case> cases{
        {"1 comment", 1, {}, {}},
        {"2 comments", 2, {}, {}},
        {"  12   Comments\n", 12, {}, {}},
        {"1 comments", {}, {}, {}},
        {"0 comments", {}, {}, {}},
        {"-2 comments", {}, {}, {}},
        {"two comments", {}, {}, {}},
        {"99999999999999999999 comments", {}, {}, {}},  // out of range
        {"Show 3 more comments", {}, 3, {}},
        {"Show 1 more comment", {}, 1, {}},
        {"Show 1 more comments", {}, {}, {}},
        {"Show 3 more", {}, {}, {}},
        {"1 annotation", {}, {}, 1},
        {"3 Annotations", {}, {}, 3},
        {"3 annotations attached", {}, {}, {}},
        {"1 annotations", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Extractor::inlineCodeCommentCountInSummary(c.text), c.summary);
        EXPECT_EQ(Extractor::inlineCodeCommentCountInMoreButtonTitle(c.text), c.moreButton);
        EXPECT_EQ(Extractor::responseAnnotationCount(c.text), c.annotations);
    }
}

TEST(CodexTranscriptRulesTest, RecognizeStatusLinesOfTheThread) {
    struct Case {
        const char* text;
        bool timestamp;
        bool stopped;
        bool sentAsGoal;
    };
    const std::vector<Case> cases{
        {"9:41", true, false, false},
        {"09:41", true, false, false},
        {"Monday 18:05", true, false, false},
        {"  sunday\t0:00 ", true, false, false},
        {"Today 18:05", false, false, false},
        {"24:00", false, false, false},
        {"9:60", false, false, false},
        {"9:5", false, false, false},
        {"123:45", false, false, false},
        {"9:41 PM", false, false, false},
        {"9:41:02", false, false, false},
        {"-1:30", false, false, false},
        {"You stopped after 2m 30s", false, true, false},
        {"you  stopped after 45s", false, true, false},
        {"You stopped after 1h 2m 3s", false, true, false},
        {"You stopped after 2 m", false, false, false},
        {"You stopped after", false, false, false},
        {"Sent as goal", false, false, true},
        {"sent   as  GOAL", false, false, true},
        {"Sent as goal.", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Extractor::isTopLevelTranscriptTimestamp(c.text), c.timestamp);
        EXPECT_EQ(Extractor::isTopLevelStoppedStatus(c.text), c.stopped);
        EXPECT_EQ(Extractor::isTopLevelSentAsGoalStatus(c.text), c.sentAsGoal);
    }
}

TEST(CodexTranscriptRulesTest, EntryKindsAreEqualByCaseAndPayload) {
    using Kind = Extractor::EntryKind;
    using Gap = Extractor::SemanticGapKind;
    EXPECT_EQ(Kind::responseAnnotations(2), Kind::responseAnnotations(2));
    EXPECT_NE(Kind::responseAnnotations(2), Kind::responseAnnotations(3));
    EXPECT_NE(Kind::semanticGap(Gap::assistantContentFragment), Kind::semanticGap(Gap::possibleTurnBoundary));
    EXPECT_NE(Kind::copyControl(), Kind::agentEndControl());
    EXPECT_EQ(Kind::other(), Kind::other());
}

}  // namespace
}  // namespace corvaline
