#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "Apps/Teams/Product/TeamsChatProductAdapter.h"
#include "Apps/Teams/Product/TeamsChatProductSemantics.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::LabelledTurn;
using test::numberedWords;
using Kind = TeamsComposeProductKind;
using Base = TeamsQuotedReplyBaseProductKind;

TeamsTranscriptMessageEvidence message(std::string author, std::string text, int64_t rank,
                                       TeamsTranscriptMessageKind kind = TeamsTranscriptMessageKind::authored) {
    return {.kind = kind, .rawAuthorFragments = {std::move(author)}, .rawContentFragments = {std::move(text)}, .proximityRank = rank};
}

TeamsSurfaceProductContract contract(std::string title, std::string draft, std::optional<std::string> quoted,
                                     std::vector<TeamsTranscriptMessageEvidence> transcript) {
    std::optional<TeamsQuotedPrefixEvidence> prefix;
    if (quoted) prefix = TeamsQuotedPrefixEvidence{*quoted};
    return {.surfaceID = "teams:9a",
            .revisionId = 3,
            .compose = {.draft = std::move(draft), .windowTitle = std::move(title), .quotedPrefixEvidence = std::move(prefix)},
            .contextEvidence = SurfaceContextEvidence<std::vector<TeamsTranscriptMessageEvidence>>::proven(
                std::move(transcript), {.continuityProof = SurfaceContextContinuityProof{"chat"}})};
}

const std::vector<TeamsTranscriptMessageEvidence> transcript = {
    message("Ann Lee", "first", 3), message("", "Ann Lee joined the chat", 2, TeamsTranscriptMessageKind::hostControl),
    message("Bo", "second  \u00A0 one", 1)};

TEST(TeamsChatProductAdapterTest, ContractsPerComposeKind) {
    const std::string longQuote = "Ann Lee\r\n4/2 10:31 AM\r\n\r\n" + numberedWords(60, "q") + "\r\n\r\n";
    struct Case {
        const char* name;
        TeamsSurfaceProductContract surface;
        Kind kind;
        std::vector<LabelledTurn> turns;
        int64_t characterLimit;
        int64_t lineLimit;
    };
    const std::vector<Case> cases = {
        {"direct chat: the transcript without host items",
         contract("Chat | Ann Lee | Microsoft Teams", "ok", std::nullopt, transcript),
         Kind::directChat(),
         {{"Ann Lee", "first"}, {"Bo", "second one"}},
         640,
         5},
        {"quoted reply in a direct chat: only the quote, capped to 48 words",
         contract("Chat | Ann Lee | Microsoft Teams", "sure", longQuote, transcript),
         Kind::quotedReply(Base::directChat),
         {{"Ann Lee", numberedWords(46, "q", 15)}},
         480,
         1},
        {"quoted reply in a group chat",
         contract("Chat | Ann, Bo | Microsoft Teams", "", "Bo\n4/2 9:00\n\nSee you\n", transcript),
         Kind::quotedReply(Base::groupChat),
         {{"Bo", "See you"}},
         480,
         1},
        {"quoted reply in a channel: none",
         contract("Community | General | Microsoft Teams", "sure", longQuote, transcript),
         Kind::quotedReply(Base::channel),
         {},
         0,
         0},
        {"quote not in the header shape: none, and never the transcript",
         contract("Chat | Ann Lee | Microsoft Teams", "sure", "Ann Lee\n4/2 10:31\nSee you", transcript),
         Kind::quotedReply(Base::directChat),
         {},
         480,
         1},
        {"channel: none", contract("Community | General | Microsoft Teams", "x", std::nullopt, transcript), Kind::channel(), {}, 0, 0},
        {"an empty authored message discards the transcript",
         contract("Chat | Ann + 2 | Microsoft Teams", "x", std::nullopt, {message("Ann", "hi", 2), message("Bo", " ", 1)}),
         Kind::groupChat(),
         {},
         640,
         6},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(TeamsChatProductSemantics::composeKind(testCase.surface), testCase.kind);
        const TeamsChatProductAdapter adapter;
        const auto written = adapter.chatContract(testCase.surface);
        EXPECT_EQ(test::labelledTurns(written.contextTurns), testCase.turns);
        test::expectMessagingContractShape(written, testCase.surface.compose.draft, testCase.characterLimit,
                                           testCase.lineLimit);
        // A quote never exceeds its own budgets.
        if (testCase.lineLimit == 1 && !written.contextTurns.empty()) {
            EXPECT_LE(ChatTextCleanup::wordCount(written.contextTurns[0].text) + 2, 48);
        }
    }
}

TEST(TeamsChatProductAdapterTest, QuotedReplyKeepsToTheCharacterBudget) {
    // 30 long words: within 48 words but far over 480 Characters.
    std::string body;
    for (int index = 0; index < 30; ++index) body += (index ? " " : "") + std::string(30, static_cast<char>('a' + index % 26));
    const TeamsChatProductAdapter adapter;
    const auto written =
        adapter.chatContract(contract("Chat | Ann Lee | Microsoft Teams", "ok", "Ann Lee\n4/2 10:31\n\n" + body, {}));
    ASSERT_EQ(written.contextTurns.size(), 1u);
    const auto measured = ChatWritingAdapter().serializationMeasurement(written.contextTurns, std::nullopt, "");
    EXPECT_LE(measured.serializedContextCharacterCount(), 480);
    EXPECT_GT(measured.serializedContextCharacterCount(), 400);
    EXPECT_TRUE(body.ends_with(written.contextTurns[0].text));
}

TEST(TeamsChatProductSemanticsTest, KindsFromTheWindowTitle) {
    const std::vector<std::pair<std::string, Kind>> cases = {
        {"Chat | Ann Lee | Microsoft Teams", Kind::directChat()},
        {"Chat | Ann, Bo | Microsoft Teams", Kind::groupChat()},
        {"Chat | Ann + 2 | Microsoft Teams", Kind::groupChat()},
        {"Chat | New Message | Microsoft Teams", Kind::unknown()},
        {"Chat |  | Microsoft Teams", Kind::unknown()},
        {"Community | General | Microsoft Teams", Kind::channel()},
        {"Calendar | Microsoft Teams", Kind::unknown()},
        {"Chat | A | B | Microsoft Teams", Kind::directChat()},
        {"Chat | Ann | Teams", Kind::unknown()},
        {"chat | Ann | Microsoft Teams", Kind::unknown()},
    };
    for (const auto& [title, kind] : cases) EXPECT_EQ(TeamsChatProductSemantics::baseKind(title), kind) << title;
    EXPECT_EQ(name(Kind::quotedReply(Base::groupChat)), "quotedReply:groupChat");
    EXPECT_EQ(name(Kind::channel()), "channel");
}

TEST(TeamsChatProductSemanticsTest, QuotedReplyBlock) {
    const auto block = TeamsChatProductSemantics::quotedReplyContextBlock("Ann Lee\n4/2 10:31\n\nSee you\n");
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, (ContextTextBlock{.text = "See you", .speakerLabel = "Ann Lee", .displayText = "Ann Lee: See you", .proximityRank = 0}));
    const auto multiline =
        TeamsChatProductSemantics::quotedReplyContextBlock("Ann\r4/2 10:31\r \r a \u00A0 b \rc\r\r");
    ASSERT_TRUE(multiline);
    EXPECT_EQ(multiline->text, "a b\nc");
    EXPECT_FALSE(TeamsChatProductSemantics::quotedReplyContextBlock("Ann Lee\n4/2 10:31\nx\nSee you"));
    EXPECT_FALSE(TeamsChatProductSemantics::quotedReplyContextBlock("Ann Lee\nyesterday\n\nSee you"));
    EXPECT_FALSE(TeamsChatProductSemantics::quotedReplyContextBlock(" \n4/2 10:31\n\nSee you"));
    EXPECT_FALSE(TeamsChatProductSemantics::quotedReplyContextBlock("Ann Lee\n4/2 10:31\n\n \n"));
    EXPECT_FALSE(TeamsChatProductSemantics::quotedReplyContextBlock("Ann Lee\n4/2 10:31\n"));
}

TEST(TeamsChatProductSemanticsTest, TranscriptBlocks) {
    const auto blocks = TeamsChatProductSemantics::contextBlocks(std::vector<TeamsTranscriptMessageEvidence>{
        {.kind = TeamsTranscriptMessageKind::authored, .rawAuthorFragments = {}, .rawContentFragments = {"a  b", "!"}, .proximityRank = -1}});
    ASSERT_TRUE(blocks);
    // Teams collapses inner whitespace; a message without author has no label; ranks pass unchecked.
    EXPECT_EQ(blocks->at(0), (ContextTextBlock{.text = "a b!", .speakerLabel = std::nullopt, .displayText = "a b!", .proximityRank = -1}));
}

}  // namespace
}  // namespace corvaline
