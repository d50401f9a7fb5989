#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Apps/OpenAIDesktop/Codex/Product/CodexChatProductAdapter.h"
#include "ProductAdapters/AgentChatContextPolicy.h"
#include "WritingAdapters/ChatWritingAdapter.h"
#include "Tests/ProductAdapters/AgentChatTestSupport.h"
#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::exchange;
using test::numberedWords;
using test::turnTexts;
using Policy = AgentChatContextPolicy;
using Kind = AgentChatSurfaceMessageUnit::Kind;

AgentChatContextPolicy codexPolicy() {
    return CodexChatProductAdapter(std::make_shared<ChatWritingAdapter>()).agentChatAdapter.policy();
}

// (text, separator before) of each unit.
std::vector<std::pair<std::string, std::string>> unitsOf(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& unit : Policy::completeSentenceUnits(text, false)) result.emplace_back(unit.text, unit.separatorBefore);
    return result;
}

std::vector<std::string> variantTexts(const AgentChatWholeTurn& turn, bool preservesBothEdges) {
    std::vector<std::string> texts;
    for (const auto& variant : Policy::completeUnitVariants(turn, preservesBothEdges)) texts.push_back(variant.text);
    return texts;
}

AgentChatWholeTurn agentTurn(std::string text, std::vector<AgentChatSurfaceMessageUnit> units = {}) {
    return {.slot = AgentChatContextSlot::lastAgent, .role = ChatProductParticipantRole::assistant(), .text = std::move(text), .surfaceUnits = std::move(units), .projectionUnitCount = 1};
}

AgentChatWholeTurn userTurn(std::string text) {
    return {.slot = AgentChatContextSlot::previousUser, .role = ChatProductParticipantRole::user(), .text = std::move(text)};
}

TEST(AgentChatCompleteUnitTest, SentencesEndAtMarksFollowedByWhitespaceAndBeforeLineFeeds) {
    using Units = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(unitsOf("Done. Next\nstep."), (Units{{"Done.", ""}, {"Next", " "}, {"step.", "\n"}}));
    // Abbreviations, decimals and "?!" do not end a sentence inside them.
    EXPECT_EQ(unitsOf("Pick e.g.tabs now. Version 3.14 is out!"),
              (Units{{"Pick e.g.tabs now.", ""}, {"Version 3.14 is out!", " "}}));
    EXPECT_EQ(unitsOf("Really?! Yes."), (Units{{"Really?!", ""}, {"Yes.", " "}}));
    // Spaces before a line feed stay with their unit; blank lines only widen the separator.
    EXPECT_EQ(unitsOf("  Line one  \n\n    Line two\r\n"), (Units{{"Line one  ", ""}, {"Line two", "\n\n    "}}));
    EXPECT_TRUE(unitsOf(" \n ").empty());
}

TEST(AgentChatCompleteUnitTest, SelectedUnitsKeepTheirSeparatorsAndGapsBecomeLineBreaks) {
    const auto line = Policy::completeSentenceUnits("A one. B two. C three.", false);
    EXPECT_EQ(Policy::completeUnitText(line, {0, 2}), "A one.\nC three.");
    EXPECT_EQ(Policy::completeUnitText(line, {0, 1, 2}), "A one. B two. C three.");
    EXPECT_EQ(Policy::completeUnitText(line, {}), "");

    const auto indented = Policy::completeSentenceUnits("First.\n    Second.\n    Third.", false);
    EXPECT_EQ(Policy::completeUnitText(indented, {0, 1}), "First.\n    Second.");
    EXPECT_EQ(Policy::completeUnitText(indented, {0, 2}), "First.\n    Third.");
    EXPECT_EQ(Policy::completeUnitText(indented, {1}), "    Second.");
}

TEST(AgentChatCompleteUnitTest, SurfaceUnitsStartOnTheirOwnLine) {
    const auto units = Policy::completeSourceUnits(
        agentTurn("Plan\nDo A. Do B.", {{"Plan", Kind::heading}, {"Do A. Do B.", Kind::content}}));
    ASSERT_EQ(units.size(), 3u);
    EXPECT_TRUE(units[0].isHeading);
    EXPECT_FALSE(units[1].isHeading);
    EXPECT_EQ(units[1].separatorBefore, "\n");
    EXPECT_EQ(units[2].separatorBefore, " ");
}

TEST(AgentChatCompleteUnitTest, VariantsComeInTheirOrderOfPreference) {
    // Agent turns: the end of the reply first, pairs before single units.
    EXPECT_EQ(variantTexts(agentTurn("A. B. C."), false),
              (std::vector<std::string>{"A. B. C.", "B. C.", "C.", "A. B.", "B.", "A."}));
    // User turns: both edges first, then each end, then the middle from the end.
    EXPECT_EQ(variantTexts(userTurn("A. B. C. D."), true),
              (std::vector<std::string>{"A. B. C. D.", "A.\nD.", "D.", "A.", "C.", "B."}));
    // One sentence gives one variant on either side.
    EXPECT_EQ(variantTexts(userTurn("Only this."), true), (std::vector<std::string>{"Only this."}));
    EXPECT_EQ(variantTexts(agentTurn("Only this."), false), (std::vector<std::string>{"Only this."}));
    // Candidates that differ only in whitespace count once.
    EXPECT_EQ(variantTexts(userTurn("Same words.\n  Same words."), true),
              (std::vector<std::string>{"Same words.\n  Same words.", "  Same words."}));
}

TEST(AgentChatCompleteUnitTest, AgentVariantsLeaveHeadingsOut) {
    const auto turn = agentTurn("Plan\nDo A. Do B.", {{"Plan", Kind::heading}, {"Do A. Do B.", Kind::content}});
    EXPECT_EQ(variantTexts(turn, false), (std::vector<std::string>{"Do A. Do B.", "Do B.", "Do A."}));
    EXPECT_TRUE(variantTexts(agentTurn("Plan\nSteps", {{"Plan", Kind::heading}, {"Steps", Kind::heading}}), false).empty());
    const auto variants = Policy::completeUnitVariants(agentTurn("A.\nB."), false);
    EXPECT_EQ(variants.front().projectionUnitCount, 2);
    EXPECT_TRUE(variants.front().surfaceUnits.empty());
}

TEST(AgentChatCompleteUnitTest, CodexKeepsTheBestFittingWholeUnits) {
    // A 70-word opening sentence can never fit the user's 60-word cap, so the closing
    // question alone is kept; the reply loses its heading and keeps its end.
    auto read = exchange(numberedWords(70) + ". What next?", {"Summary\nIt builds. Tests pass. Ship it."});
    read.assistantMessageUnits = {{"Summary", Kind::heading}, {"It builds. Tests pass. Ship it.", Kind::content}};
    const auto window = codexPolicy().contextWindow({read}, 56);
    EXPECT_EQ(turnTexts(window.contextTurns),
              (std::vector<std::string>{"User: What next?", "Assistant: It builds. Tests pass. Ship it."}));
}

TEST(AgentChatCompleteUnitTest, CodexAddsTheEarlierExchangeWhenItFitsAndFallsBackToItAlone) {
    const auto policy = codexPolicy();
    const auto both = policy.contextWindow({exchange("Add tests.", {"Added two."}), exchange("Run them?", {"All pass."})}, 56);
    EXPECT_EQ(turnTexts(both.contextTurns), (std::vector<std::string>{"User: Add tests.", "Assistant: Added two.",
                                                                      "User: Run them?", "Assistant: All pass."}));

    const auto alone =
        policy.contextWindow({exchange("Add tests.", {"Added two."}), exchange(numberedWords(61), {"Fine."})}, 56);
    EXPECT_EQ(turnTexts(alone.contextTurns), (std::vector<std::string>{"User: Add tests.", "Assistant: Added two."}));
    EXPECT_EQ(alone.selectedTurns[0].slot, AgentChatContextSlot::earlierUser);
}

}  // namespace
}  // namespace corvaline
