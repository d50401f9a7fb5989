#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"
#include "Apps/WhatsApp/Product/WhatsAppChatProductAdapter.h"
#include "Apps/WhatsApp/Product/WhatsAppChatProductSemantics.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::LabelledTurn;
using Kind = WhatsAppComposeProductKind;
using Semantics = WhatsAppChatProductSemantics;

WhatsAppSurfaceProductContract contract(std::string identity, std::vector<std::string> bubbles,
                                        std::string composeIdentity = "", std::string draft = "on it") {
    if (composeIdentity.empty()) composeIdentity = identity;
    WhatsAppTranscriptSnapshot snapshot{.identityEvidence = {.rawDescription = std::move(identity)}, .bubbles = {}};
    auto rank = static_cast<int64_t>(bubbles.size());
    for (auto& bubble : bubbles) snapshot.bubbles.push_back({.rawText = std::move(bubble), .proximityRank = rank--});
    return {.surfaceID = "whatsapp:5",
            .revisionId = 2,
            .compose = {.draft = std::move(draft), .transcriptIdentityEvidence = {.rawDescription = std::move(composeIdentity)}},
            .contextEvidence = SurfaceContextEvidence<WhatsAppTranscriptSnapshot>::proven(
                std::move(snapshot), {.continuityProof = SurfaceContextContinuityProof{"chat"}})};
}

TEST(WhatsAppChatProductAdapterTest, ContractsPerChat) {
    struct Case {
        const char* name;
        WhatsAppSurfaceProductContract surface;
        Kind kind;
        std::vector<LabelledTurn> turns;
        int64_t characterLimit;
        int64_t lineLimit;
    };
    const std::vector<Case> cases = {
        {"group with bidi marks and a tab",
         contract("Messages in chat with \u202AAnn\u202C, \u2068Bo\u2069",
                  {"message, Hello\tthere, 10:30, Received from \u200FAnn\u200E",
                   "Your message, On my way, 10:31 AM, Read",
                   "Your video, 0:12, Delivered",
                   "message, Sure. Quoted message. Ann: lunch?, Yesterday at 9:05",
                   "Your message, Hi all, Sent to Ann, Bo"}),
         Kind::groupChat,
         {{"Ann", "Hello there"}, {"Me", "On my way"}, {"Ann, Bo", "Sure"}, {"Me", "Hi all"}},
         640,
         5},
        {"direct chat: incoming bubbles speak as the chat",
         contract("Messages in chat with Ann", {"message, Lunch?, 12Marchat10:30"}),
         Kind::directChat,
         {{"Ann", "Lunch?"}},
         640,
         5},
        {"a video without delivery evidence makes the transcript unusable",
         contract("Messages in chat with Ann", {"message, Hi, 9:00", "Your video, 0:12"}),
         Kind::directChat,
         {},
         640,
         5},
        {"an unparsable outgoing bubble makes it unusable",
         contract("Messages in chat with Ann", {"message, Hi, 9:00", "Your sticker"}),
         Kind::directChat,
         {},
         640,
         5},
        {"the transcript's own identity must name the chat",
         contract("Chat list", {"message, Hi, 9:00"}, "Messages in chat with Ann"),
         Kind::directChat,
         {},
         640,
         5},
        {"a compose identity without the prefix is unknown",
         contract("Messages in chat with Ann", {"message, Hi, 9:00"}, "Messages in chat with "),
         Kind::unknown,
         {},
         0,
         0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(Semantics::composeKind(testCase.surface), testCase.kind);
        const WhatsAppChatProductAdapter adapter;
        const auto written = adapter.chatContract(testCase.surface);
        EXPECT_EQ(test::labelledTurns(written.contextTurns), testCase.turns);
        test::expectMessagingContractShape(written, testCase.surface.compose.draft, testCase.characterLimit,
                                           testCase.lineLimit);
    }
}

TEST(WhatsAppChatProductSemanticsTest, HostTextLosesInvisibleCharacters) {
    EXPECT_EQ(Semantics::normalizedHostText(" \u200EAnn\u200F\u2066 Lee\u2069\t\u0007x\u00AD\u200By  \u00A0z "), "Ann Lee xy z");
    EXPECT_EQ(Semantics::chatLabel("Messages in chat with  Ann, Bo "), "Ann, Bo");
    EXPECT_EQ(Semantics::chatLabel("Messages in chat with \u200E"), std::nullopt);
    EXPECT_EQ(Semantics::chatLabel("Messages with Ann"), std::nullopt);
}

TEST(WhatsAppChatProductSemanticsTest, Bubbles) {
    using Outgoing = Semantics::OutgoingBubble;
    using Content = Semantics::OutgoingContentKind;
    EXPECT_EQ(Semantics::parseOutgoing("Your message, On my way, 10:31 AM, Read"),
              (Outgoing{.contentKind = Content::message, .body = "On my way", .hasDeliveryEvidence = true}));
    EXPECT_EQ(Semantics::parseOutgoing("Your message, Hi all, Sent to Ann, Bo"),
              (Outgoing{.contentKind = Content::message, .body = "Hi all", .hasDeliveryEvidence = true}));
    EXPECT_EQ(Semantics::parseOutgoing("Your video, 0:12"),
              (Outgoing{.contentKind = Content::video, .body = "0:12", .hasDeliveryEvidence = false}));
    // Recipients that normalize to nothing are no recipients.
    EXPECT_EQ(Semantics::parseOutgoing("Your document, report.pdf, Sent to \u200E"), std::nullopt);
    // A time is stripped only behind a comma.
    EXPECT_EQ(Semantics::parseOutgoing("Your message, 10:31 AM"),
              (Outgoing{.contentKind = Content::message, .body = "10:31 AM", .hasDeliveryEvidence = false}));
    EXPECT_EQ(Semantics::outgoingContentKind("Your photo, x"), Content::unknown);

    using Incoming = std::optional<std::pair<std::string, std::string>>;
    EXPECT_EQ(Semantics::parseIncoming("message, Hello there, 10:30, Received from Ann", "Chat"),
              (Incoming{{"Ann", "Hello there"}}));
    EXPECT_EQ(Semantics::parseIncoming("message, Hello there, 10:30", "Ann"), (Incoming{{"Ann", "Hello there"}}));
    EXPECT_EQ(Semantics::parseIncoming("message, Sure. Quoted message. Ann: lunch?, 10:30", "Bo"), (Incoming{{"Bo", "Sure"}}));
    EXPECT_EQ(Semantics::parseIncoming("message, Ok, Received from . Quoted message. x", "Bo"), (Incoming{{"Bo", "Ok"}}));
    EXPECT_EQ(Semantics::parseIncoming("Hello", "Ann"), std::nullopt);
    EXPECT_EQ(Semantics::parseIncoming("message, , 9:05", "Ann"), std::nullopt);
}

TEST(WhatsAppChatProductSemanticsTest, Timestamps) {
    for (const char* text : {"5 Mar at 10:30 pm", "Yesterday at 9:05", "9:05", "12Marchat10:30", "10:30AM", "today AT 1:00"}) {
        EXPECT_TRUE(Semantics::looksLikeTimestamp(text)) << text;
    }
    for (const char* text : {"10:30 tomorrow", "12 March at noon", "at", "on my way"}) {
        EXPECT_FALSE(Semantics::looksLikeTimestamp(text)) << text;
    }
    EXPECT_EQ(Semantics::stripTrailingTimestamp(" a, b , 9:05 "), "a, b");
    EXPECT_EQ(Semantics::stripTrailingTimestamp("a, b"), "a, b");
    EXPECT_EQ(Semantics::stripDeliveryState("x, Delivered"), (std::pair<std::string, bool>{"x", true}));
    EXPECT_EQ(Semantics::stripDeliveryState("x, Sent to"), (std::pair<std::string, bool>{"x, Sent to", false}));
}

}  // namespace
}  // namespace corvaline
