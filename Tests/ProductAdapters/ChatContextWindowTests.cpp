#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Core/Identifiers.h"
#include "ProductAdapters/ChatContextBlockCleanup.h"
#include "ProductAdapters/ChatContextWindow.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::numberedWords;

ChatContextConfiguration configuration(int64_t ceiling = 190, int64_t step = 15, int64_t maxContextWords = 64,
                                       int64_t perBlock = 26, int64_t characters = 640, int64_t lines = 5,
                                       bool includesContext = true, bool whenDraftEmpty = true) {
    return {.promptWordCeiling = ceiling,
            .contextShrinkStepWords = step,
            .includesContext = includesContext,
            .includeContextWhenDraftEmpty = whenDraftEmpty,
            .maxContextWords = maxContextWords,
            .maxWordsPerBlock = perBlock,
            .maxPromptContextCharacters = characters,
            .maxPromptContextLines = lines};
}

ChatContextBlock block(std::string text, int64_t rank, std::optional<std::string> label = std::nullopt) {
    return {.text = std::move(text), .proximityRank = rank, .speakerLabel = std::move(label)};
}

const auto me = ChatProductParticipantRole::custom("Me");

TEST(ChatContextWindowTest, WithoutContextTheWholeCeilingGoesToTheDraftTail) {
    // Spacing inside the kept tail is untouched.
    const std::string draft = numberedWords(10) + "  \n" + numberedWords(190, "t");
    const auto window = ChatContextWindow::build({}, draft, configuration(), me, "scope");
    EXPECT_TRUE(window.contextTurns.empty());
    EXPECT_EQ(window.userContext, numberedWords(190, "t"));
    EXPECT_EQ(window.contextFrameID, ChatContextWindow::stableContextFrameID("scope", {}, std::nullopt));
    EXPECT_EQ(window.maximumPromptWordCount(), 190);
    EXPECT_EQ(window.promptTailWindowPolicy.headroomWordCount(), 0);
    EXPECT_EQ(window.promptContextCharacterLimit, 640);
    EXPECT_EQ(window.promptContextLineLimit, 5);
}

TEST(ChatContextWindowTest, TurnsAndTheOngoingRoleTakeTheirWordsFromTheCeiling) {
    // Two blocks: 25 + label 1 and 33 + label 1 = 60 words; "Me" one more: 129 left.
    const std::vector<ChatContextBlock> blocks = {block(numberedWords(25, "a"), 2, "Ann"), block(numberedWords(33, "b"), 1, "Bo")};
    const std::string draft = numberedWords(200, "d");
    const auto window = ChatContextWindow::build(blocks, draft, configuration(190, 15, 64, 40, 2000, 5), me, "s");
    ASSERT_EQ(window.contextTurns.size(), 2u);
    EXPECT_EQ(ChatContextWindow::wordCount(window.contextTurns), 60);
    EXPECT_EQ(window.userContext, numberedWords(129, "d", 72));
    EXPECT_EQ(window.contextTurns[0].role, ChatProductParticipantRole::custom("Ann"));
}

TEST(ChatContextWindowTest, ContextThatReachesTheCeilingLeavesTheDraftWhole) {
    const std::vector<ChatContextBlock> blocks = {block(numberedWords(20), 1, "Ann")};
    const std::string draft = numberedWords(30, "d");
    const auto window = ChatContextWindow::build(blocks, draft, configuration(21, 15, 64, 26, 640, 5), me, "s");
    ASSERT_EQ(window.contextTurns.size(), 1u);
    EXPECT_EQ(window.userContext, draft);
}

TEST(ChatContextWindowTest, EmptyDraftGetsContextOnlyWhenTheConfigurationSaysSo) {
    const std::vector<ChatContextBlock> blocks = {block("hello there", 1, "Ann")};
    EXPECT_TRUE(ChatContextWindow::build(blocks, " \n", configuration(190, 15, 64, 26, 640, 5, true, false), me, "s")
                    .contextTurns.empty());
    EXPECT_EQ(ChatContextWindow::build(blocks, "ok", configuration(190, 15, 64, 26, 640, 5, true, false), me, "s")
                  .contextTurns.size(),
              1u);
    EXPECT_EQ(ChatContextWindow::build(blocks, "", configuration(), me, "s").contextTurns.size(), 1u);
}

TEST(ChatContextWindowTest, PerBlockBudgetKeepsTheLastWordsAfterTheLabel) {
    const auto windowed = ChatContextWindow::windowedContextBlocks({block(numberedWords(40), 1, "Ann")}, configuration());
    ASSERT_EQ(windowed.size(), 1u);
    EXPECT_EQ(windowed[0].text, numberedWords(25, "w", 16));
    // A label as long as the budget leaves no room: the block goes.
    EXPECT_TRUE(ChatContextWindow::windowedContextBlocks({block("hi", 1, numberedWords(26, "n"))}, configuration()).empty());
}

TEST(ChatContextWindowTest, ShrinkingDropsTheOldestWordsInSteps) {
    // 3 blocks of 26 words (25 + label) = 78 > 64: one step of 15 takes the oldest block's first 15.
    const std::vector<ChatContextBlock> blocks = {block(numberedWords(30, "a"), 3, "A"), block(numberedWords(30, "b"), 2, "B"),
                                                  block(numberedWords(30, "c"), 1, "C")};
    const auto windowed = ChatContextWindow::windowedContextBlocks(blocks, configuration());
    ASSERT_EQ(windowed.size(), 3u);
    EXPECT_EQ(windowed[0].text, numberedWords(10, "a", 21));
    EXPECT_EQ(ChatContextWindow::wordCount(windowed), 63);

    // A step of 0 stops at once and keeps the blocks over budget.
    const auto stuck = ChatContextWindow::windowedContextBlocks(blocks, configuration(190, 0));
    EXPECT_EQ(ChatContextWindow::wordCount(stuck), 78);
}

TEST(ChatContextWindowTest, DroppingOldestWordsRemovesWholeBlocksThenCutsOne) {
    const std::vector<ChatContextBlock> blocks = {block("a b", 3, "A"), block("c d e f", 2, "B"), block("g", 1)};
    // 3 words remove the first block (2 + label); 2 more cut "c d".
    EXPECT_EQ(ChatContextWindow::dropOldestWords(5, blocks),
              (std::vector<ChatContextBlock>{block("e f", 2, "B"), block("g", 1)}));
    // Only the label's word is left to make the difference: the block goes.
    EXPECT_EQ(ChatContextWindow::dropOldestWords(7, blocks), (std::vector<ChatContextBlock>{block("g", 1)}));
    EXPECT_EQ(ChatContextWindow::dropOldestWords(0, blocks), blocks);
}

TEST(ChatContextWindowTest, CharacterBudgetDropsOlderBlocksThenCapsTheLastAtAWordBoundary) {
    const std::vector<ChatContextBlock> blocks = {block("older message here", 2, "Ann"), block("one two three four five", 1, "Bo")};
    // Bo's block renders as 4 + 23 = 27 Characters; both with a line break: 5 + 18 + 1 + 27 = 51.
    EXPECT_EQ(ChatContextWindow::promptCharacterCount(blocks), 51);
    const auto kept = ChatContextWindow::promptContextBlocks(blocks, configuration(190, 15, 64, 26, 30, 5));
    EXPECT_EQ(kept, (std::vector<ChatContextBlock>{blocks[1]}));
    // 20 Characters leave 16 for the text: its tail " three four five" starts after that space.
    const auto capped = ChatContextWindow::promptContextBlocks(blocks, configuration(190, 15, 64, 26, 20, 5));
    EXPECT_EQ(capped, (std::vector<ChatContextBlock>{block("three four five", 1, "Bo")}));
    // No room after the label: nothing.
    EXPECT_TRUE(ChatContextWindow::promptContextBlocks(blocks, configuration(190, 15, 64, 26, 4, 5)).empty());
    // Graphemes, not bytes: an emoji sequence is one Character.
    const ChatContextBlock emoji = block("\U0001F469\u200D\U0001F467 hi", 1);
    EXPECT_EQ(ChatContextWindow::promptCharacterCount({emoji}), 4);
    // The line budget keeps the newest blocks.
    EXPECT_EQ(ChatContextWindow::promptContextBlocks(blocks, configuration(190, 15, 64, 26, 640, 1)),
              (std::vector<ChatContextBlock>{blocks[1]}));
}

TEST(ChatContextWindowTest, NearestBlocksAreTheClosestRanksOldestFirst) {
    const std::vector<ChatContextBlock> blocks = {block("three", 3), block("one", 1), block("two", 2), block("zero", 0),
                                                  block("  ", 1)};
    EXPECT_EQ(ChatContextBlockSelection::nearestNonemptyBlocks(blocks, 2),
              (std::vector<ChatContextBlock>{block("two", 2), block("one", 1)}));
    const std::vector<ChatContextBlock> ties = {block("first", 1), block("second", 1), block("third", 1)};
    EXPECT_EQ(ChatContextBlockSelection::nearestNonemptyBlocks(ties, 2),
              (std::vector<ChatContextBlock>{block("first", 1), block("second", 1)}));
    EXPECT_TRUE(ChatContextBlockSelection::nearestNonemptyBlocks(blocks, 0).empty());
}

TEST(ChatContextWindowTest, CleanupTrimsLabelsAndRemovesARepeatedLabel) {
    const auto cleaned = ChatContextBlockCleanup::cleanedContextText(
        {.text = "alice:\u00A0 hi\n  there", .speakerLabel = " Alice: ", .displayText = "Alice:  hi", .proximityRank = 4});
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(*cleaned, (ChatContextBlock{.text = "hi there", .proximityRank = 4, .speakerLabel = "Alice", .displayText = "Alice: hi"}));
    const auto unlabelled = ChatContextBlockCleanup::cleanedContextText({.text = "hi", .speakerLabel = ": :"});
    ASSERT_TRUE(unlabelled);
    EXPECT_EQ(unlabelled->speakerLabel, std::nullopt);
    // A text that is only the label cleans to nothing.
    EXPECT_FALSE(ChatContextBlockCleanup::cleanedContextText({.text = "Ann:", .speakerLabel = "Ann"}));
    EXPECT_EQ(ChatContextBlockCleanup::cleanedContextTexts({{.text = " "}, {.text = "x", .proximityRank = 1}}).size(), 1u);
}

TEST(ChatContextWindowTest, FrameIdentifierChangesWithEveryInputAndOnlyThen) {
    const std::vector<ChatProductContextTurn> turns = {{.role = ChatProductParticipantRole::custom("Ann"), .text = "hi"}};
    const std::string id = ChatContextWindow::stableContextFrameID("scope", turns, me);
    std::string bytes =
        "chat-context-v2\x1Fscope\x1DMe\x1E"
        "Ann\x1Fhi";
    EXPECT_EQ(id, "chat:" + lowerHex64(fnv1a64(bytes)));
    EXPECT_EQ(ChatContextWindow::stableContextFrameID("scope", turns, me), id);
    EXPECT_NE(ChatContextWindow::stableContextFrameID("scope2", turns, me), id);
    EXPECT_NE(ChatContextWindow::stableContextFrameID("scope", turns, std::nullopt), id);
    EXPECT_NE(ChatContextWindow::stableContextFrameID("scope", {{.role = std::nullopt, .text = "hi"}}, me), id);
    EXPECT_NE(ChatContextWindow::stableContextFrameID("scope", {{.role = turns[0].role, .text = "hi!"}}, me), id);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 5), std::string::npos);
}

TEST(ChatContextWindowTest, LabelsNamingKnownRolesBecomeThoseRoles) {
    const auto window = ChatContextWindow::build({block("a", 3, "USER"), block("b", 2, "assistant"), block("c", 1)}, "x",
                                                 configuration(), me, "s");
    ASSERT_EQ(window.contextTurns.size(), 3u);
    EXPECT_EQ(window.contextTurns[0].role, ChatProductParticipantRole::user());
    EXPECT_EQ(window.contextTurns[1].role, ChatProductParticipantRole::assistant());
    EXPECT_EQ(window.contextTurns[2].role, std::nullopt);
    EXPECT_EQ(window.context(), "a\nb\nc");
}

}  // namespace
}  // namespace corvaline
