#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Apps/OpenAIDesktop/ChatGPT/Product/ChatGPTChatProductAdapter.h"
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

AgentChatContextPolicy chatGPTPolicy() {
    return ChatGPTChatProductAdapter::contextPolicy(std::make_shared<ChatWritingAdapter>());
}

TEST(AgentChatContextPolicyTest, CapacitySplitEndsOnEveryInputAndKeepsTheWorkedExamples) {
    struct Case {
        std::vector<int64_t> available;
        int64_t total;
        std::optional<std::vector<int64_t>> expected;
    };
    const std::vector<Case> cases{
        {{60, 32}, 36, std::vector<int64_t>{14, 22}},
        {{5, 40}, 36, std::vector<int64_t>{5, 31}},
        {{60, 32}, 56, std::vector<int64_t>{24, 32}},
        {{3, 3}, 2, std::vector<int64_t>{1, 1}},
        {{10, 10}, 5, std::vector<int64_t>{2, 3}},
        // Both turns saturated with room left: the short exchanges of everyday use.
        {{3, 4}, 36, std::vector<int64_t>{3, 4}},
        {{1, 1}, 1000, std::vector<int64_t>{1, 1}},
        {{55, 87}, 162, std::vector<int64_t>{55, 87}},
        {{7}, 5, std::vector<int64_t>{5}},
        {{7}, 9, std::vector<int64_t>{7}},
        {{}, 5, std::nullopt},
        {{0, 4}, 10, std::nullopt},
        {{4, 4}, 1, std::nullopt},
        // Only the first two values take part; callers see the count mismatch.
        {{4, 4, 4}, 10, std::vector<int64_t>{4, 4}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Policy::projectedCapacities(testCase.available, testCase.total), testCase.expected)
            << "total " << testCase.total;
    }
}

TEST(AgentChatContextPolicyTest, TailWindowsKeepTheEndOfTheText) {
    EXPECT_EQ(Policy::tailLineWindow("a\n\nb\nc", 2), "b\nc");
    EXPECT_EQ(Policy::tailLineWindow("a\n\nb", 2), "\nb");
    EXPECT_EQ(Policy::tailLineWindow("a\nb", 2), "a\nb");
    EXPECT_EQ(Policy::tailLineWindow("a\nb", 0), "");

    // A window that starts inside a line takes the whole line, even beyond the limit.
    EXPECT_EQ(Policy::tailWordWindow("one two\nthree four five six", 2), "three four five six");
    EXPECT_EQ(Policy::tailWordWindow("one two three four five", 2), "four five");
    EXPECT_EQ(Policy::tailWordWindow("one two", 2), "one two");
    EXPECT_EQ(Policy::tailWordWindow("one two", 0), "");

    // The last ten characters begin exactly at "beta", which is still dropped.
    EXPECT_EQ(Policy::tailCharacterWindow("alpha beta gamma", 10), "gamma");
    EXPECT_EQ(Policy::tailCharacterWindow("alpha beta\ngamma", 8), "gamma");
    // Indentation after the last line feed of the run is kept.
    EXPECT_EQ(Policy::tailCharacterWindow("aaxx \n  yy", 9), "  yy");
    EXPECT_EQ(Policy::tailCharacterWindow("abcdefgh", 3), "fgh");
    EXPECT_EQ(Policy::tailCharacterWindow("abc de  ", 3), "e  ");
    EXPECT_EQ(Policy::tailCharacterWindow("short", 5), "short");
    EXPECT_EQ(Policy::tailCharacterWindow("short", 0), "");
    // Characters, not bytes: the thumbs-up with its skin tone is one.
    EXPECT_EQ(Policy::tailCharacterWindow("x \U0001F44D\U0001F3FD ok", 4), "ok");
    EXPECT_EQ(Policy::tailCharacterWindow("x \U0001F44D\U0001F3FD ok", 5), "\U0001F44D\U0001F3FD ok");
}

TEST(AgentChatContextPolicyTest, RecentTranscriptPairsEachUserMessageWithTheRepliesAfterIt) {
    using Speaker = AgentTranscriptMessageEvidence::Speaker;
    const std::vector<AgentTranscriptMessageEvidence> messages{
        {Speaker::agent, "greeting before anyone asked"},
        {Speaker::user, "A"},
        {Speaker::user, "B"},
        {Speaker::agent, "X"},
        {Speaker::agent, "Y"},
        {Speaker::user, "C"},
        {Speaker::agent, "Z"},
        {Speaker::user, "D"},
        {Speaker::agent, "W"},
        {Speaker::user, "still waiting"},
    };
    const auto exchanges = AgentChatRecentTranscriptPolicy::completedExchanges(messages);
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(exchanges[0], exchange("C", {"Z"}));
    EXPECT_EQ(exchanges[1], exchange("D", {"W"}));

    const auto single = AgentChatRecentTranscriptPolicy::completedExchanges(
        {{Speaker::user, "A"}, {Speaker::user, "B"}, {Speaker::agent, "X"}});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], exchange("B", {"X"}));

    const AgentChatSurfaceContextObservation observation(
        SurfaceContextReadState::proven({}),
        {exchange("1", {"a"}), exchange("2", {"b"}), exchange("3", {"c"}), exchange("4", {"d"}), exchange("5", {"e"})});
    ASSERT_EQ(observation.completedExchanges().size(), 2u);
    EXPECT_EQ(observation.completedExchanges()[0].userMessage, "4");
    EXPECT_EQ(observation.completedExchanges()[1].userMessage, "5");
}

TEST(AgentChatContextPolicyTest, MaterializationNormalizesAndKeepsOnlyUnitsThatReproduceTheReply) {
    using Kind = AgentChatSurfaceMessageUnit::Kind;
    auto read = exchange(" question\r\n", {"  Plan\r", "", "Step one.  "});
    read.assistantMessageUnits = {{"Plan", Kind::heading}, {"  ", Kind::content}, {"Step one.", Kind::content}};
    const auto materialized = Policy::materializedExchange(read);
    ASSERT_TRUE(materialized);
    EXPECT_EQ(materialized->userMessage, "question");
    EXPECT_EQ(materialized->assistantMessage, "Plan\nStep one.");
    EXPECT_EQ(materialized->assistantMessageUnits,
              (std::vector<AgentChatSurfaceMessageUnit>{{"Plan", Kind::heading}, {"Step one.", Kind::content}}));

    // One byte off: the units are not the reply and are dropped.
    read.assistantMessageUnits = {{"Plan", Kind::heading}, {"Step one!", Kind::content}};
    ASSERT_TRUE(Policy::materializedExchange(read));
    EXPECT_TRUE(Policy::materializedExchange(read)->assistantMessageUnits.empty());

    EXPECT_FALSE(Policy::materializedExchange(exchange(" \n ", {"reply"})));
    EXPECT_FALSE(Policy::materializedExchange(exchange("question", {" ", "\r\n"})));
}

TEST(AgentChatContextPolicyTest, AnExchangeThatYieldsNothingLetsTheOtherBecomeThePreviousOne) {
    const auto window = chatGPTPolicy().contextWindow({exchange("Which port?", {"Use 8080."}), exchange("  ", {"ignored"})}, 36);
    EXPECT_EQ(turnTexts(window.contextTurns), (std::vector<std::string>{"User: Which port?", "Assistant: Use 8080."}));
    EXPECT_FALSE(window.messageProcessing[0].sourceWasPresent);
    EXPECT_FALSE(window.messageProcessing[1].sourceWasPresent);
    EXPECT_TRUE(window.messageProcessing[2].sourceWasPresent);
    EXPECT_EQ(window.messageProcessing[3].normalizedText, "Use 8080.");
    EXPECT_EQ(window.messageProcessing[3].rawWordCount, 2);
}

TEST(AgentChatContextPolicyTest, ChatGPTKeepsTheLastLineOfEachTurnAndNeverTheEarlierExchange) {
    // With the real writing adapter the two empty turns cost 18 characters.
    const ChatWritingAdapter adapter;
    EXPECT_EQ(adapter
                  .serializationMeasurement({{.role = ChatProductParticipantRole::user(), .text = {}},
                                             {.role = ChatProductParticipantRole::assistant(), .text = {}}},
                                            std::nullopt, "")
                  .serializedContextCharacterCount(),
              18);

    const auto window = chatGPTPolicy().contextWindow(
        {exchange("Old question?", {"Old answer."}),
         exchange("Some background.\nWhat should I name it?", {"Here are ideas:", "Call it Harbor."})},
        36);
    EXPECT_EQ(turnTexts(window.contextTurns),
              (std::vector<std::string>{"User: What should I name it?", "Assistant: Call it Harbor."}));
    EXPECT_EQ(window.selectedTurns[0].slot, AgentChatContextSlot::previousUser);
    EXPECT_EQ(window.selectedTurns[1].slot, AgentChatContextSlot::lastAgent);
    EXPECT_EQ(window.contextWordBudget, 36);
}

TEST(AgentChatContextPolicyTest, ChatGPTSplitsTheWordsAndLeavesUnusedCharacterRoomAlone) {
    // 40 + 40 words: 14 for the user and 22 for the agent; the character split then has room
    // to spare for both turns, which must end the distribution rather than spin.
    const auto window =
        chatGPTPolicy().contextWindow({exchange(numberedWords(40, "u"), {numberedWords(40, "a")})}, 36);
    EXPECT_EQ(turnTexts(window.contextTurns), (std::vector<std::string>{"User: " + numberedWords(14, "u", 27),
                                                                        "Assistant: " + numberedWords(22, "a", 19)}));
}

TEST(AgentChatContextPolicyTest, ChatGPTCutsLongLinesByCharactersAtWordStarts) {
    const std::string user = numberedWords(30, "question");
    const std::string agent = numberedWords(30, "answerword");
    const auto window = chatGPTPolicy().contextWindow({exchange(user, {agent})}, 36);
    ASSERT_EQ(window.contextTurns.size(), 2u);
    const ChatWritingAdapter adapter;
    EXPECT_LE(adapter.serializationMeasurement(window.contextTurns, std::nullopt, "").serializedContextCharacterCount(), 180);
    for (const auto& [turn, source] : {std::pair{window.contextTurns[0], user}, std::pair{window.contextTurns[1], agent}}) {
        ASSERT_FALSE(turn.text.empty());
        EXPECT_TRUE(source.ends_with(" " + turn.text)) << turn.text;
    }
}

TEST(AgentChatContextPolicyTest, WhenThePreviousExchangeDoesNotFitTheEarlierOneIsTriedAlone) {
    auto policy = chatGPTPolicy();
    policy.maxPromptContextLines = 4;
    policy.maxLastUserWords = 3;
    // The word window starts inside the second line and takes all of it: five words over a
    // cap of three, so the pair fails the fit test.
    const auto window = policy.contextWindow({exchange("early question", {"early answer"}),
                                              exchange("a\nb c d e f", {"x"})},
                                             10);
    EXPECT_EQ(turnTexts(window.contextTurns),
              (std::vector<std::string>{"User: early question", "Assistant: early answer"}));
    EXPECT_EQ(window.selectedTurns[0].slot, AgentChatContextSlot::earlierUser);
}

TEST(AgentChatContextPolicyTest, FourTurnsWhenTheEarlierExchangeFitsBesideThePreviousOne) {
    auto policy = chatGPTPolicy();
    policy.maxPromptContextLines = 4;
    const auto window = policy.contextWindow({exchange("Hi?", {"Hello."}), exchange("Port?", {"8080."})}, 36);
    EXPECT_EQ(turnTexts(window.contextTurns), (std::vector<std::string>{"User: Hi?", "Assistant: Hello.", "User: Port?",
                                                                        "Assistant: 8080."}));
}

TEST(AgentChatContextPolicyTest, NoBudgetMeansNoContext) {
    const std::vector<AgentChatSurfaceExchange> exchanges{exchange("Port?", {"8080."})};
    auto noCharacters = chatGPTPolicy();
    noCharacters.maxPromptContextCharacters = 0;
    auto noLines = chatGPTPolicy();
    noLines.maxPromptContextLines = 0;
    EXPECT_TRUE(chatGPTPolicy().contextWindow(exchanges, 0).contextTurns.empty());
    EXPECT_TRUE(noCharacters.contextWindow(exchanges, 36).contextTurns.empty());
    EXPECT_TRUE(noLines.contextWindow(exchanges, 36).contextTurns.empty());
    auto complete = noLines;
    complete.projectionStrategy = AgentChatContextProjectionStrategy::edgePreservingCompleteUnits;
    EXPECT_TRUE(complete.contextWindow(exchanges, 36).contextTurns.empty());
}

}  // namespace
}  // namespace corvaline
