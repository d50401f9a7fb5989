#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Apps/OpenAIDesktop/ChatGPT/Product/ChatGPTChatProductAdapter.h"
#include "Apps/Claude/Product/ClaudeChatProductAdapter.h"
#include "ProductAdapters/AgentChatProductAdapter.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "WritingAdapters/ChatWritingAdapter.h"
#include "Tests/ProductAdapters/AgentChatTestSupport.h"
#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"
#include "Tests/Main/RandomText.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::numberedWords;
using test::turnTexts;
using Speaker = AgentTranscriptMessageEvidence::Speaker;
using Messages = std::vector<AgentTranscriptMessageEvidence>;

SurfaceContextReadProof proof(std::string identity) {
    return {.continuityProof = SurfaceContextContinuityProof{std::move(identity)}};
}

ChatGPTSurfaceProductContract chatGPT(std::string draft, SurfaceContextEvidence<Messages> evidence,
                                      std::string surfaceID = "chatgpt:1f") {
    return {.surfaceID = std::move(surfaceID), .revisionId = 7, .compose = {.draft = std::move(draft)}, .transcriptEvidence = std::move(evidence)};
}

SurfaceContextEvidence<Messages> proven(Messages messages, std::string identity) {
    return SurfaceContextEvidence<Messages>::proven(std::move(messages), proof(std::move(identity)));
}

SurfaceContextEvidence<Messages> unavailable(std::optional<std::string> identity) {
    std::optional<SurfaceContextContinuityProof> continuity;
    if (identity) continuity = SurfaceContextContinuityProof{*identity};
    return SurfaceContextEvidence<Messages>::unavailable({.reason = SurfaceContextUnavailableReason::readFailed,
                                                          .continuityProof = continuity});
}

const Messages namingChat{{Speaker::user, "Old topic?"}, {Speaker::agent, "Old reply."}, {Speaker::user, "Any name ideas?"}, {Speaker::agent, "Try Harbor."}};

struct Observed {
    ChatProductWritingContract contract;
    std::string frameID;
    bool reused;
};

class AgentChatProductAdapterTest : public ::testing::Test {
protected:
    ChatGPTChatProductAdapter adapter{std::make_shared<ChatWritingAdapter>()};

    // A contract, then the diagnostics the pipeline asks for right after it.
    Observed read(const ChatGPTSurfaceProductContract& contract) {
        auto result = adapter.chatContract(contract);
        const auto fields = adapter.contextRuntimeDiagnosticFields(contract);
        EXPECT_EQ(fields.at("chatgptContextFrameID"), result.contextFrameID.value_or(""));
        return {std::move(result), fields.at("chatgptContextFrameID"), fields.at("chatgptContextFrameReused") == "true"};
    }

    uint64_t sequence() const { return adapter.agentChatAdapter.contextFrameCache()->nextFrameIdentitySequence(); }
    const std::string& identityNamespace() const {
        return adapter.agentChatAdapter.contextFrameCache()->frameIdentityNamespace();
    }
};

TEST_F(AgentChatProductAdapterTest, TheFrameHoldsWhileTheContextIsProvablyTheSame) {
    const auto first = read(chatGPT("I like", proven(namingChat, "conversation-a")));
    EXPECT_EQ(turnTexts(first.contract.contextTurns),
              (std::vector<std::string>{"User: Any name ideas?", "Assistant: Try Harbor."}));
    EXPECT_TRUE(first.frameID.starts_with("agent-chat:"));
    EXPECT_TRUE(first.frameID.ends_with(":" + identityNamespace() + ":1"));
    EXPECT_FALSE(first.reused);

    // Typing: same exchanges, same frame, the sequence does not move.
    const auto typing = read(chatGPT("I like it", proven(namingChat, "conversation-a")));
    EXPECT_EQ(typing.frameID, first.frameID);
    EXPECT_TRUE(typing.reused);
    EXPECT_EQ(sequence(), 1u);
    EXPECT_EQ(typing.contract.userContext, "I like it");

    // A longer reply whose last line is unchanged projects the same turns.
    Messages longer = namingChat;
    longer.back().text = "Thinking it over.\nTry Harbor.";
    const auto grown = read(chatGPT("I like it", proven(longer, "conversation-a")));
    EXPECT_EQ(grown.frameID, first.frameID);
    EXPECT_TRUE(grown.reused);
    EXPECT_EQ(sequence(), 1u);

    // The same turns under another continuity proof are another conversation.
    const auto other = read(chatGPT("I like it", proven(longer, "conversation-b")));
    EXPECT_NE(other.frameID, first.frameID);
    EXPECT_TRUE(other.frameID.ends_with(":2"));
    EXPECT_FALSE(other.reused);

    // Unread with the same proof: the context read before is still on screen.
    const auto unread = read(chatGPT("I like it", unavailable("conversation-b")));
    EXPECT_EQ(unread.frameID, other.frameID);
    EXPECT_TRUE(unread.reused);
    EXPECT_EQ(unread.contract.contextTurns, other.contract.contextTurns);

    // Unread without a proof: the cache is cleared and the context is empty.
    const auto unproven = read(chatGPT("I like it", unavailable(std::nullopt)));
    EXPECT_TRUE(unproven.contract.contextTurns.empty());
    EXPECT_TRUE(unproven.frameID.ends_with(":3"));
    EXPECT_FALSE(unproven.reused);
    EXPECT_FALSE(adapter.agentChatAdapter.contextFrameCache()->cachedFrame());

    // Two unproven reads in a row: consecutive sequence numbers.
    const auto again = read(chatGPT("I like it", SurfaceContextEvidence<Messages>::notRead()));
    EXPECT_TRUE(again.frameID.ends_with(":4"));
    // And the earlier proof no longer brings anything back.
    const auto late = read(chatGPT("I like it", unavailable("conversation-b")));
    EXPECT_TRUE(late.contract.contextTurns.empty());
    EXPECT_TRUE(late.frameID.ends_with(":5"));
}

TEST_F(AgentChatProductAdapterTest, ProvenTranscriptsOfAnotherSurfaceGetTheirOwnFrame) {
    const auto here = read(chatGPT("", proven(namingChat, "conversation-a")));
    const auto there = read(chatGPT("", proven(namingChat, "conversation-a"), "chatgpt.chrome:2a"));
    EXPECT_NE(here.frameID, there.frameID);
    EXPECT_FALSE(there.reused);
}

TEST(AgentChatObservationTest, ChatGPTObservesTheLastTwoCompletedExchangesOfAProvenRead) {
    Messages three = namingChat;
    three.push_back({Speaker::user, "And a logo?"});
    three.push_back({Speaker::agent, "A lighthouse."});
    const auto contract = chatGPT("", proven(three, "conversation-a"));
    const auto observation = AgentChatSurfaceProduct<ChatGPTSurfaceProductContract>::agentChatContextObservation(contract);
    ASSERT_EQ(observation.completedExchanges().size(), 2u);
    EXPECT_EQ(observation.completedExchanges()[0].userMessage, "Any name ideas?");
    EXPECT_EQ(observation.completedExchanges()[1].assistantMessageFragments, (std::vector<std::string>{"A lighthouse."}));
    EXPECT_EQ(observation.readState(), contract.transcriptEvidence.readState());
    // Nothing is observed of a transcript that was not read.
    EXPECT_TRUE(AgentChatSurfaceProduct<ChatGPTSurfaceProductContract>::agentChatContextObservation(
                    chatGPT("", unavailable("conversation-a")))
                    .completedExchanges()
                    .empty());
}

TEST_F(AgentChatProductAdapterTest, DiagnosticsTakeTheContractsFrameOnceThenResolveAgain) {
    const auto contract = chatGPT("draft", SurfaceContextEvidence<Messages>::notRead());
    const auto written = adapter.chatContract(contract);
    const auto firstFields = adapter.contextRuntimeDiagnosticFields(contract);
    EXPECT_EQ(firstFields.at("chatgptContextFrameID"), written.contextFrameID);
    EXPECT_EQ(firstFields.at("chatgptContextFrameReused"), "false");
    EXPECT_EQ(sequence(), 1u);
    const auto secondFields = adapter.contextRuntimeDiagnosticFields(contract);
    EXPECT_NE(secondFields.at("chatgptContextFrameID"), written.contextFrameID);
    EXPECT_EQ(sequence(), 2u);
}

TEST_F(AgentChatProductAdapterTest, ContractCarriesThePolicyLimitsAndTheUserRole) {
    const auto contract = adapter.chatContract(chatGPT("Maybe", proven(namingChat, "conversation-a")));
    EXPECT_EQ(contract.surfaceID, "chatgpt:1f");
    EXPECT_EQ(contract.revisionId, 7u);
    EXPECT_EQ(contract.surroundingContextObservationRevision, std::nullopt);
    EXPECT_EQ(contract.promptTailWindowPolicy, ProductPromptTailWindowPolicy(190, 0));
    EXPECT_EQ(contract.promptContextCharacterLimit, 180);
    EXPECT_EQ(contract.promptContextLineLimit, 2);
    EXPECT_EQ(contract.capacityFallbackPolicy, ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly);
    EXPECT_EQ(contract.ongoingRoleBoundary, ChatProductParticipantRole::user());
    EXPECT_EQ(contract.userDraft, "Maybe");
}

TEST(AgentChatDraftTailWindowTest, TheDraftStartMovesInStepsOfTheHeadroom) {
    // No context, no head-room: exactly the last 190 of 200 words.
    ChatGPTChatProductAdapter adapter(std::make_shared<ChatWritingAdapter>());
    const std::string draft = numberedWords(200);
    const auto contract = adapter.chatContract(chatGPT(draft, SurfaceContextEvidence<Messages>::notRead()));
    EXPECT_EQ(contract.userContext, numberedWords(190, "w", 11));

    // Head-room 24 and a room of 89: 120 words lose 50, and up to 25 more words keep the start.
    const std::string longer = numberedWords(120);
    EXPECT_EQ(agentChatDraftTailWindow(longer, 190, 24, 1, 100), numberedWords(70, "w", 51));
    EXPECT_EQ(agentChatDraftTailWindow(numberedWords(139), 190, 24, 1, 100), numberedWords(89, "w", 51));
    EXPECT_EQ(agentChatDraftTailWindow(numberedWords(140), 190, 24, 1, 100), numberedWords(65, "w", 76));
    // Shorter than the room, or no room at all: the whole draft.
    EXPECT_EQ(agentChatDraftTailWindow(longer, 190, 24, 1, 60), longer);
    EXPECT_EQ(agentChatDraftTailWindow(longer, 190, 0, 1, 189), longer);
    EXPECT_EQ(agentChatDraftTailWindow(longer, 190, 0, 1, 300), longer);
}

// The window counts the draft's words from its end, all of them only for a step wider than one
// word; on any text it must be what counting every word gives.
TEST(AgentChatDraftTailWindowTest, ReadFromTheEndItIsTheWholeCountsWindow) {
    const auto wholeCount = [](std::string_view draft, int64_t maximum, int64_t headroom, int64_t label,
                               int64_t context) {
        const int64_t room = maximum - label - context;
        const int64_t words = ChatTextCleanup::wordCount(draft);
        if (room <= 0 || room >= words) return std::string(draft);
        const int64_t step = std::min(headroom, room - 1) + 1;
        const int64_t steps = (words - room - 1) / step + 1;
        return std::string(ChatTextCleanup::lastWords(draft, words - std::min(step * steps, words)));
    };
    const std::vector<std::string> pieces = {"a", "bc", " ", "\n", "\r\n", "\u00A0", "\u3000", "\u0301", "\U0001F469"};
    std::mt19937 random(1229);
    std::uniform_int_distribution<int64_t> small(0, 12);
    for (int sample = 0; sample < 2000; ++sample) {
        std::string draft = testing::randomText(random, pieces, 0, 60);
        const int64_t maximum = small(random) + 4;
        const int64_t headroom = small(random) % 4;
        const int64_t label = small(random) % 2;
        const int64_t context = small(random) % 6;
        ASSERT_EQ(agentChatDraftTailWindow(draft, maximum, headroom, label, context),
                  wholeCount(draft, maximum, headroom, label, context))
            << ::testing::PrintToString(draft) << " " << maximum << "/" << headroom << "/" << label << "/" << context;
    }
    // A draft that fits is the draft itself, not a copy.
    const SharedText fits("short draft");
    EXPECT_TRUE(agentChatDraftTailWindow(fits, 190, 0, 1, 10).sharesBufferWith(fits));
}

TEST(AgentChatDiagnosticsTest, FieldsCarryCountsAndFlagsButNoUserText) {
    ClaudeChatProductAdapter adapter(std::make_shared<ChatWritingAdapter>());
    const ClaudeSurfaceProductContract contract{
        .surfaceID = "claude:9",
        .revisionId = 1,
        .compose = {.draft = "secret draft words"},
        .transcriptEvidence = SurfaceContextEvidence<Messages>::partial(
            namingChat, proof("conversation-a"), SurfaceContextOmission::leadingFactsOutsideReadCapacity),
    };
    adapter.chatContract(contract);
    const auto fields = adapter.contextRuntimeDiagnosticFields(contract);
    EXPECT_EQ(fields.at("claudeContextReadState"), "partial");
    EXPECT_EQ(fields.at("claudeContextContinuityProofAvailable"), "true");
    EXPECT_EQ(fields.at("claudeContextOmission"), "leadingFactsOutsideReadCapacity");
    EXPECT_EQ(fields.at("claudeContextDraftWords"), "3");
    EXPECT_EQ(fields.at("claudeContextSelectedTurnCount"), "2");
    EXPECT_EQ(fields.at("claudeContextFrameAvailable"), "true");
    EXPECT_EQ(fields.at("claudeContextApplied"), "true");
    EXPECT_EQ(fields.at("claudeContextBudgetWords"), "36");
    EXPECT_EQ(fields.at("claudeContextRenderedPromptCharacters"), "44");
    EXPECT_EQ(fields.at("claudeContextStableTailProjection"), "true");
    EXPECT_EQ(fields.at("claudeContextCompleteUnitProjection"), "false");
    EXPECT_EQ(fields.at("claudeContextWholeTurnBoundaries"), "true");
    EXPECT_EQ(fields.at("claudeContextSemanticContentFiltering"), "false");
    EXPECT_EQ(fields.at("claudeContextPromptLineLimit"), "2");
    EXPECT_EQ(fields.at("claudeContextEarlierUserSourcePresent"), "true");
    EXPECT_EQ(fields.at("claudeContextEarlierUserSelected"), "false");
    EXPECT_EQ(fields.at("claudeContextEarlierUserProjectedLength"), "0");
    EXPECT_EQ(fields.at("claudeContextLastAgentNormalizedLength"), "11");
    EXPECT_EQ(fields.at("claudeContextLastAgentProjectedWords"), "2");
    EXPECT_EQ(fields.size(), 17u + 32u + 3u);
    for (const auto& [key, value] : fields) {
        EXPECT_EQ(value.find("secret"), std::string::npos) << key;
        EXPECT_EQ(value.find("Harbor"), std::string::npos) << key;
    }

    const ClaudeSurfaceProductContract unread{.surfaceID = "claude:9", .revisionId = 2, .compose = {.draft = ""}, .transcriptEvidence = unavailable(std::nullopt)};
    const auto unreadFields = adapter.contextRuntimeDiagnosticFields(unread);
    EXPECT_EQ(unreadFields.at("claudeContextReadState"), "unavailable");
    EXPECT_EQ(unreadFields.at("claudeContextUnavailableReason"), "readFailed");
    EXPECT_EQ(unreadFields.at("claudeContextContinuityProofAvailable"), "false");
    EXPECT_EQ(unreadFields.at("claudeContextApplied"), "false");
    EXPECT_EQ(unreadFields.at("claudeContextRenderedPromptCharacters"), "0");
}

TEST(AgentChatProductAdaptersTest, PoliciesAreThoseOfTheirProducts) {
    const auto measurer = std::make_shared<ChatWritingAdapter>();
    const auto chatGPTDiagnostics = ChatGPTChatProductAdapter(measurer).contextDiagnostics();
    EXPECT_EQ(chatGPTDiagnostics.contextPolicy, "chatGPTStableTailTurnsV5");
    EXPECT_EQ(chatGPTDiagnostics.contextWordBudget, 36);
    EXPECT_EQ(chatGPTDiagnostics.maxPromptContextCharacters, 180);
    EXPECT_EQ(chatGPTDiagnostics.projectionStrategy, "stableTail");
    EXPECT_EQ(ClaudeChatProductAdapter(measurer).contextDiagnostics().contextPolicy, "claudeStableTailTurnsV5");
    // Copies share the frame cache; two adapters never do.
    const ChatGPTChatProductAdapter one(measurer);
    const ChatGPTChatProductAdapter copy = one;
    const ChatGPTChatProductAdapter two(measurer);
    EXPECT_EQ(one.agentChatAdapter.contextFrameCache(), copy.agentChatAdapter.contextFrameCache());
    EXPECT_NE(one.agentChatAdapter.contextFrameCache()->frameIdentityNamespace(),
              two.agentChatAdapter.contextFrameCache()->frameIdentityNamespace());
}

TEST(AgentChatContextFrameCacheTest, SequenceWrapsToOneAndSourcesHashTheirTurns) {
    AgentChatContextFrameCache cache;
    const AgentChatContextFrameSource source{.surfaceID = "s", .contextTurns = {}};
    cache.setNextFrameIdentitySequence(UINT64_MAX - 1);
    EXPECT_TRUE(cache.freshFrameID(source).ends_with(":" + std::to_string(UINT64_MAX)));
    EXPECT_EQ(cache.freshFrameID(source), source.stableID() + ":" + cache.frameIdentityNamespace() + ":1");
    // The namespace is a lower-case UUID.
    EXPECT_EQ(cache.frameIdentityNamespace().size(), 36u);
    EXPECT_EQ(cache.frameIdentityNamespace().find_first_of("ABCDEF"), std::string::npos);

    // FNV-1a of "s" 0x1F "User" 0x1F "hi".
    const AgentChatContextFrameSource withTurn{.surfaceID = "s",
                                               .contextTurns = {{.role = ChatProductParticipantRole::user(), .text = "hi"}}};
    EXPECT_EQ(withTurn.stableID(), "agent-chat:" + AgentChatContextFrameSource::stableHash("s\x1FUser\x1Fhi"));
    EXPECT_EQ(AgentChatContextFrameSource::stableHash(""), "cbf29ce484222325");
    // Sources compare texts byte for byte: a decomposed "é" is another source.
    const AgentChatContextFrameSource composed{.surfaceID = "s", .contextTurns = {{.role = std::nullopt, .text = "\u00E9"}}};
    const AgentChatContextFrameSource decomposed{.surfaceID = "s", .contextTurns = {{.role = std::nullopt, .text = "e\u0301"}}};
    EXPECT_FALSE(composed == decomposed);
}

}  // namespace
}  // namespace corvaline
