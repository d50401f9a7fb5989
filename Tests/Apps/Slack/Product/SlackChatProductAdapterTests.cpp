#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"
#include "Apps/Slack/Product/SlackChatContextPolicy.h"
#include "Apps/Slack/Product/SlackChatProductAdapter.h"
#include "Apps/Slack/Product/SlackChatProductSemantics.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::LabelledTurn;
using test::numberedWords;

SlackContextBlockEvidence block(std::vector<std::string> text, std::vector<std::string> author, int64_t rank) {
    return {.rawTextFragments = std::move(text),
            .authorEvidence = SlackContextAuthorEvidence::explicit_(std::move(author)),
            .proximityRank = rank};
}

SlackSurfaceProductContract contract(std::string description, std::string title, std::string draft,
                                     std::vector<SlackContextBlockEvidence> blocks) {
    return {.surfaceID = "slack:1f2e",
            .revisionId = 7,
            .compose = {.draft = std::move(draft), .hostEvidence = {.description = std::move(description), .windowTitle = std::move(title)}},
            .contextEvidence = SurfaceContextEvidence<SlackContextObservationEvidence>::proven(
                {.blocks = std::move(blocks), .currentUserIdentity = SlackCurrentUserIdentityEvidence::unresolved()},
                {.continuityProof = SurfaceContextContinuityProof{"conversation"}})};
}

// Messages ranked 1 (nearest) to `count`, oldest first, one per author in turn.
std::vector<SlackContextBlockEvidence> history(int64_t count, int64_t words = 3) {
    std::vector<SlackContextBlockEvidence> blocks;
    for (int64_t rank = count; rank >= 1; --rank) {
        blocks.push_back(block({numberedWords(words, "m" + std::to_string(rank) + "w")}, {rank % 2 ? "Ann" : "Me"}, rank));
    }
    return blocks;
}

TEST(SlackChatProductAdapterTest, ContractsPerComposeKind) {
    struct Case {
        const char* name;
        SlackSurfaceProductContract surface;
        SlackComposeProductKind kind;
        std::vector<LabelledTurn> turns;
        std::string userContext;
        int64_t characterLimit;
        int64_t lineLimit;
    };
    const std::string longDraft = numberedWords(200, "d");
    const std::vector<Case> cases = {
        {"direct message: the five nearest",
         contract("Message to Ann", "Ann (DM) - Acme - Slack", "see you", history(7)),
         SlackComposeProductKind::directMessage,
         {{"Ann", "m5w1 m5w2 m5w3"}, {"Me", "m4w1 m4w2 m4w3"}, {"Ann", "m3w1 m3w2 m3w3"}, {"Me", "m2w1 m2w2 m2w3"}, {"Ann", "m1w1 m1w2 m1w3"}},
         "see you",
         640,
         5},
        {"group direct message: six",
         contract("Message to Ann, Bo", "Ann, Bo (DM) - Acme - Slack", "ok", history(7)),
         SlackComposeProductKind::groupDirectMessage,
         {{"Me", "m6w1 m6w2 m6w3"}, {"Ann", "m5w1 m5w2 m5w3"}, {"Me", "m4w1 m4w2 m4w3"}, {"Ann", "m3w1 m3w2 m3w3"}, {"Me", "m2w1 m2w2 m2w3"}, {"Ann", "m1w1 m1w2 m1w3"}},
         "ok",
         640,
         6},
        {"thread reply: fragments joined, continuation authors, word budget",
         contract("Reply to thread in #general", "general (Channel) - Acme - Slack", "",
                  {block({"Hello", ",", "world", "!"}, {"Ann", ":"}, 3),
                   {.rawTextFragments = {"(", "see", ")", "\u00A0 it\u2019s", "\u2019", "fine"},
                    .authorEvidence = SlackContextAuthorEvidence::compactContinuation({"Ann"}),
                    .proximityRank = 2},
                   block({numberedWords(40, "t")}, {"Bo", "Li"}, 1)}),
         SlackComposeProductKind::threadReply,
         // Bo Li's 40 words keep their last 24 (26 minus the label's two).
         {{"Ann", "Hello, world!"}, {"Ann", "(see) it\u2019s\u2019 fine"}, {"Bo Li", numberedWords(24, "t", 17)}},
         "",
         640,
         8},
        {"message edit: no context, still a frame and the draft's tail",
         contract("Edit message", "Ann (DM) - Acme - Slack", longDraft, history(3)),
         SlackComposeProductKind::messageEdit,
         {},
         numberedWords(190, "d", 11),
         0,
         0},
        {"new message modal",
         contract("Message to Ann", "New message", "hi", history(2)),
         SlackComposeProductKind::newMessageModal,
         {},
         "hi",
         0,
         0},
        {"one unresolved author discards the observation",
         contract("Message general", "general (Channel) - Acme", "hi",
                  {block({"fine"}, {"Ann"}, 2),
                   {.rawTextFragments = {"orphan"}, .authorEvidence = SlackContextAuthorEvidence::unresolved(), .proximityRank = 1}}),
         SlackComposeProductKind::channel,
         {},
         "hi",
         420,
         3},
        {"a repeated rank discards the observation",
         contract("Message general", "general (Channel)", "hi", {block({"a"}, {"Ann"}, 1), block({"b"}, {"Bo"}, 1)}),
         SlackComposeProductKind::channel,
         {},
         "hi",
         420,
         3},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(SlackChatProductSemantics::composeKind(testCase.surface), testCase.kind);
        const SlackChatProductAdapter adapter;
        const auto written = adapter.chatContract(testCase.surface);
        EXPECT_EQ(written.surfaceID, "slack:1f2e");
        EXPECT_EQ(written.revisionId, 7u);
        EXPECT_EQ(test::labelledTurns(written.contextTurns), testCase.turns);
        EXPECT_EQ(written.userContext, testCase.userContext);
        test::expectMessagingContractShape(written, testCase.surface.compose.draft, testCase.characterLimit,
                                           testCase.lineLimit);
    }
}

TEST(SlackChatProductAdapterTest, PromptAndFrameAcrossReads) {
    const SlackChatProductAdapter adapter;
    auto surface = contract("Message to Ann", "Ann (DM)", "sounds good", {block({"lunch", "?"}, {"Ann"}, 1)});
    const auto first = adapter.chatContract(surface);
    EXPECT_EQ(ChatWritingAdapter().autocompleteContract(first).promptPrefix(), "Ann: lunch?\n\nMe: ");

    // Typing keeps the frame; a copy of the adapter shares it.
    surface.compose.draft = "sounds good to me";
    const SlackChatProductAdapter copy = adapter;
    EXPECT_EQ(copy.chatContract(surface).contextFrameID, first.contextFrameID);

    // A message edit has no turns; its frame has no ongoing role, but the contract still names "Me".
    auto edit = surface;
    edit.compose.hostEvidence.description = "Edit message";
    const auto edited = adapter.chatContract(edit);
    EXPECT_TRUE(edited.contextTurns.empty());
    EXPECT_NE(edited.contextFrameID, first.contextFrameID);
    EXPECT_EQ(edited.ongoingRoleBoundary, ChatProductParticipantRole::custom("Me"));
    EXPECT_EQ(ChatWritingAdapter().autocompleteContract(edited).promptPrefix(), "");
}

TEST(SlackChatProductSemanticsTest, ComposeKinds) {
    struct Case {
        const char* description;
        const char* title;
        SlackComposeProductKind kind;
    };
    const std::vector<Case> cases = {
        {"Message to Ann, Bo", "Ann, Bo (DM)", SlackComposeProductKind::groupDirectMessage},
        {"Message to Ann", "Ann (DM)", SlackComposeProductKind::directMessage},
        {"Message Ann", "Ann, Bo (DM)", SlackComposeProductKind::groupDirectMessage},
        {"Message to Ann", "New message", SlackComposeProductKind::newMessageModal},
        {"Message general", "New message", SlackComposeProductKind::unknown},
        {"Message general", "New message to general (Channel)", SlackComposeProductKind::unknown},
        {"  Message general ", "general (Channel) (DM)", SlackComposeProductKind::channel},
        {"Message general", "general - Acme", SlackComposeProductKind::unknown},
        {"Reply to thread in #general", "", SlackComposeProductKind::threadReply},
        {"Edit message", "Ann (DM)", SlackComposeProductKind::messageEdit},
        {"edit message", "Ann (DM)", SlackComposeProductKind::unknown},
        {"Search", "Ann (DM)", SlackComposeProductKind::unknown},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(SlackChatProductSemantics::composeKind(contract(testCase.description, testCase.title, "", {})), testCase.kind)
            << testCase.description << " / " << testCase.title;
    }
    EXPECT_EQ(name(SlackComposeProductKind::groupDirectMessage), "groupDirectMessage");
}

TEST(SlackChatProductSemanticsTest, FragmentsJoinIntoOneLine) {
    EXPECT_EQ(SlackChatProductSemantics::joinedInlineFragments({"Hello", ",", "world", "!"}), "Hello, world!");
    EXPECT_EQ(SlackChatProductSemantics::joinedInlineFragments({"(", "see", ")"}), "(see)");
    EXPECT_EQ(SlackChatProductSemantics::joinedInlineFragments({"  ", "a\u202F", "'s", "<", "b", "50", "%"}), "a's <b 50%");
    // Slack keeps inner spacing of a fragment.
    EXPECT_EQ(SlackChatProductSemantics::joinedInlineFragments({"a  b"}), "a  b");
    const auto blocks = SlackChatProductSemantics::contextBlocks(SlackContextObservationEvidence{
        .blocks = {block({"hi"}, {" Ann:", ":"}, 1)}, .currentUserIdentity = SlackCurrentUserIdentityEvidence::unresolved()});
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks->at(0), (ContextTextBlock{.text = "hi", .speakerLabel = "Ann", .displayText = "Ann: hi", .proximityRank = 1}));
    EXPECT_FALSE(SlackChatProductSemantics::contextBlocks(SlackContextObservationEvidence{
        .blocks = {block({" "}, {"Ann"}, 1)}, .currentUserIdentity = SlackCurrentUserIdentityEvidence::unresolved()}));
    EXPECT_FALSE(SlackChatProductSemantics::contextBlocks(SlackContextObservationEvidence{
        .blocks = {block({"x"}, {"Ann"}, 0)}, .currentUserIdentity = SlackCurrentUserIdentityEvidence::unresolved()}));
    EXPECT_EQ(SlackChatProductSemantics::contextBlocks(std::nullopt), std::vector<ContextTextBlock>{});
}

}  // namespace
}  // namespace corvaline
