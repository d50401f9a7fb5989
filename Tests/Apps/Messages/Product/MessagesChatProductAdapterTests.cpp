#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"
#include "Apps/Messages/Product/MessagesChatProductAdapter.h"
#include "Apps/Messages/Product/MessagesChatProductSemantics.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::LabelledTurn;
using Kind = MessagesComposeProductKind;

MessagesSurfaceProductContract contract(std::string placeholder, std::optional<std::string> container,
                                        std::vector<std::string> descriptions, std::string draft = "ok") {
    MessagesTranscriptSnapshot snapshot{.containerDescription = std::move(container), .blocks = {}};
    auto rank = static_cast<int64_t>(descriptions.size());
    for (auto& description : descriptions) {
        snapshot.blocks.push_back({.kind = MessagesTranscriptBlockKind::messageContainer,
                                   .rawDescription = std::move(description),
                                   .proximityRank = rank--});
    }
    return {.surfaceID = "messages:77",
            .revisionId = 1,
            .compose = {.draft = std::move(draft), .placeholder = std::move(placeholder)},
            .transcriptEvidence = SurfaceContextEvidence<MessagesTranscriptSnapshot>::proven(
                std::move(snapshot), {.continuityProof = SurfaceContextContinuityProof{"thread"}})};
}

const std::vector<std::string> conversation = {
    "Ann, One, 9:00 AM", "Ann, Two, 9:01 AM", "Me, Three, Today, 9:02 AM", "Ann, Four", "Ann, Five",
    "Ann, Six, Yesterday, 10:30 pm"};

TEST(MessagesChatProductAdapterTest, ContextOnlyWhenFieldAndTranscriptAgree) {
    struct Case {
        const char* name;
        MessagesSurfaceProductContract surface;
        Kind kind;
        std::vector<LabelledTurn> turns;
        int64_t characterLimit;
        int64_t lineLimit;
    };
    const std::vector<Case> cases = {
        {"conversation: at most five", contract("iMessage", "Messages", conversation), Kind::conversation, {{"Ann", "Two"}, {"Me", "Three"}, {"Ann", "Four"}, {"Ann", "Five"}, {"Ann", "Six"}}, 640, 5},
        {"reply over its reply transcript: the nearest one", contract("Reply", "Reply transcript", conversation), Kind::reply, {{"Ann", "Six"}}, 480, 1},
        {"reply placeholder over a conversation transcript: none", contract("Reply", "Messages", conversation), Kind::reply, {}, 480, 1},
        {"reply container under the conversation placeholder: a reply", contract("iMessage", "Reply transcript", conversation), Kind::reply, {{"Ann", "Six"}}, 480, 1},
        {"conversation field over a transcript without description: none", contract("iMessage", std::nullopt, conversation), Kind::conversation, {}, 640, 5},
        {"unknown placeholder", contract("Text Message", "Messages", conversation), Kind::unknown, {}, 0, 0},
        {"a bubble that does not parse discards all", contract("iMessage", "Messages", {"Ann, Hi", "no commas here"}), Kind::conversation, {}, 640, 5},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto value = testCase.surface.transcriptEvidence.provenValue();
        EXPECT_EQ(MessagesChatProductSemantics::composeKind(testCase.surface, value), testCase.kind);
        const MessagesChatProductAdapter adapter;
        const auto written = adapter.chatContract(testCase.surface);
        EXPECT_EQ(test::labelledTurns(written.contextTurns), testCase.turns);
        test::expectMessagingContractShape(written, testCase.surface.compose.draft, testCase.characterLimit,
                                           testCase.lineLimit);
    }
}

TEST(MessagesChatProductSemanticsTest, BubbleDescriptions) {
    using Parsed = std::optional<std::pair<std::string, std::string>>;
    const std::vector<std::pair<std::string, Parsed>> cases = {
        {"Ann, Lunch at noon?, 10:30 AM", std::pair{"Ann", "Lunch at noon?"}},
        {"Ann, Sure, see you, Yesterday, 9:05 pm", std::pair{"Ann", "Sure, see you"}},
        {"Ann, Yesterday", std::nullopt},
        {"Ann, Yesterday we met", std::pair{"Ann", "Yesterday we met"}},
        {"Ann, 10:30 AM", std::nullopt},
        {"Ann, Today, 10:30 AM", std::nullopt},
        {"Ann, Today, hi", std::pair{"Ann", "Today, hi"}},
        {"no commas", std::nullopt},
        {"Ann Lee\u00A0 \u202F, Lunch   at\u00A0\u00A0noon,, 7:05PM", std::pair{"Ann Lee", "Lunch at noon"}},
        {"Ann, 10:30 AM, 10:31 AM", std::nullopt},
        {"Ann, Meet at 10:30 AM tomorrow", std::pair{"Ann", "Meet at 10:30 AM tomorrow"}},
        // Times follow the platform's digits, which are Unicode decimal digits.
        {"Ann, hi, \u0661\u0660:\u0663\u0660 am", std::pair{"Ann", "hi"}},
    };
    for (const auto& [description, parsed] : cases) {
        EXPECT_EQ(MessagesChatProductSemantics::parseMessageDescription(description), parsed) << description;
    }
}

TEST(MessagesChatProductSemanticsTest, Provenance) {
    using Provenance = MessagesTranscriptProductProvenance;
    EXPECT_EQ(MessagesChatProductSemantics::transcriptProvenance(std::nullopt), Provenance::unknown);
    EXPECT_EQ(MessagesChatProductSemantics::transcriptProvenance(MessagesTranscriptSnapshot{.containerDescription = " \n", .blocks = {}}),
              Provenance::unknown);
    EXPECT_EQ(MessagesChatProductSemantics::transcriptProvenance(
                  MessagesTranscriptSnapshot{.containerDescription = " Reply transcript ", .blocks = {}}),
              Provenance::reply);
    EXPECT_EQ(MessagesChatProductSemantics::transcriptProvenance(MessagesTranscriptSnapshot{.containerDescription = "Ann", .blocks = {}}),
              Provenance::conversation);
    EXPECT_EQ(name(Provenance::reply), "reply");
    EXPECT_EQ(name(Kind::conversation), "conversation");
}

}  // namespace
}  // namespace corvaline
