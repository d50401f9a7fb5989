#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Apps/OpenAIDesktop/Codex/Product/CodexChatProductAdapter.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "WritingAdapters/ChatWritingAdapter.h"
#include "Tests/ProductAdapters/AgentChatTestSupport.h"
#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::CountingChatMeasurer;
using test::numberedWords;
using test::turnTexts;
using Exchanges = std::vector<CodexTranscriptExchange>;
using Adapter = CodexChatProductAdapter;

const std::string ellipsis = "\u2026";

CodexTranscriptExchange codexExchange(CodexUserTurn user, std::optional<std::string> agent,
                                      std::vector<CodexAgentMessageUnit> units = {}) {
    return {.userTurn = std::move(user), .agentMessage = std::move(agent), .agentMessageUnits = std::move(units)};
}

CodexSurfaceProductContract taskComposer(SurfaceContextEvidence<Exchanges> evidence, std::string draft = "Next") {
    return {.surfaceID = "codex:task-composer:3c", .revisionId = 4, .compose = {.draft = std::move(draft), .writingTarget = CodexWritingTarget::taskComposer()}, .transcriptEvidence = std::move(evidence)};
}

SurfaceContextEvidence<Exchanges> provenExchanges(Exchanges exchanges, std::string identity) {
    return SurfaceContextEvidence<Exchanges>::proven(
        std::move(exchanges), {.continuityProof = SurfaceContextContinuityProof{std::move(identity)}});
}

SurfaceContextEvidence<Exchanges> readFailed(std::optional<std::string> identity) {
    std::optional<SurfaceContextContinuityProof> continuity;
    if (identity) continuity = SurfaceContextContinuityProof{*identity};
    return SurfaceContextEvidence<Exchanges>::unavailable(
        {.reason = SurfaceContextUnavailableReason::readFailed, .continuityProof = continuity});
}

CodexResponseAnnotationCommentContext commentContext(std::string excerpt, CodexUTF16Range range, std::string reply,
                                                     std::string annotation = "annotation-1") {
    return {.annotationIdentity = std::move(annotation),
            .selectedExcerpt = std::move(excerpt),
            .selectedExcerptUTF16Range = range,
            .originatingUserTurn = CodexUserTurn::text("Any name ideas?"),
            .originatingAssistantMessage = std::move(reply),
            .sourceSelectionIdentity = "selection-1"};
}

CodexSurfaceProductContract comment(CodexResponseAnnotationCommentContext context, std::string draft = "Too long",
                                    std::string surfaceID = "codex:response-annotation-comment:9") {
    return {.surfaceID = std::move(surfaceID), .revisionId = 2, .compose = {.draft = std::move(draft), .writingTarget = CodexWritingTarget::responseAnnotationComment(std::move(context))}, .transcriptEvidence = SurfaceContextEvidence<Exchanges>::notRead()};
}

AgentChatSurfaceContextObservation observe(const CodexSurfaceProductContract& contract) {
    return AgentChatSurfaceProduct<CodexSurfaceProductContract>::agentChatContextObservation(contract);
}

TEST(CodexObservationTest, TakesTheTwoNewestAnsweredExchangesWithTheirUnits) {
    using Kind = CodexAgentMessageUnit::Kind;
    const auto observation = observe(taskComposer(provenExchanges(
        {codexExchange(CodexUserTurn::text("oldest"), "dropped"),
         codexExchange(CodexUserTurn::text("first"), "First reply."),
         codexExchange(CodexUserTurn::responseAnnotations({.count = 1}), "Plan\nDone.",
                       {{.text = "Plan", .kind = Kind::heading}, {.text = "Done.", .kind = Kind::content}}),
         codexExchange(CodexUserTurn::text("still running"), std::nullopt)},
        "thread-1")));
    ASSERT_EQ(observation.completedExchanges().size(), 2u);
    EXPECT_EQ(observation.completedExchanges()[0].userMessage, "first");
    const auto& newest = observation.completedExchanges()[1];
    EXPECT_EQ(newest.userMessage, "Feedback was provided in 1 response annotation.");
    EXPECT_EQ(newest.assistantMessageFragments, (std::vector<std::string>{"Plan\nDone."}));
    EXPECT_EQ(newest.assistantMessageUnits,
              (std::vector<AgentChatSurfaceMessageUnit>{{"Plan", AgentChatSurfaceMessageUnit::Kind::heading},
                                                        {"Done.", AgentChatSurfaceMessageUnit::Kind::content}}));
    EXPECT_EQ(observation.readState(), SurfaceContextReadState::proven({SurfaceContextContinuityProof{"thread-1"}}));
}

TEST(CodexObservationTest, AnnotationTurnsBecomeAFeedbackSentence) {
    EXPECT_EQ(codexPromptContextText(CodexUserTurn::responseAnnotations({.count = 0})), std::nullopt);
    EXPECT_EQ(codexPromptContextText(CodexUserTurn::responseAnnotations({.count = 1})),
              "Feedback was provided in 1 response annotation.");
    EXPECT_EQ(codexPromptContextText(CodexUserTurn::responseAnnotations({.count = 3})),
              "Feedback was provided in 3 response annotations.");
    EXPECT_EQ(codexPromptContextText(CodexUserTurn::text("hi")), "hi");

    // No annotations and an empty reply are observed, then left out by the policy.
    Adapter adapter(std::make_shared<ChatWritingAdapter>());
    const auto contract = adapter.chatContract(taskComposer(provenExchanges(
        {codexExchange(CodexUserTurn::text("Add a test."), "Added."),
         codexExchange(CodexUserTurn::responseAnnotations({.count = 0}), "Fixed."),
         codexExchange(CodexUserTurn::text("And docs?"), "")},
        "thread-1")));
    EXPECT_TRUE(contract.contextTurns.empty());
    const auto kept = adapter.chatContract(taskComposer(provenExchanges(
        {codexExchange(CodexUserTurn::text("Add a test."), "Added."),
         codexExchange(CodexUserTurn::responseAnnotations({.count = 3}), "Fixed all three.")},
        "thread-1")));
    EXPECT_EQ(turnTexts(kept.contextTurns),
              (std::vector<std::string>{"User: Add a test.", "Assistant: Added.",
                                        "User: Feedback was provided in 3 response annotations.",
                                        "Assistant: Fixed all three."}));
    EXPECT_EQ(kept.promptTailWindowPolicy, ProductPromptTailWindowPolicy(190, 24));
    EXPECT_EQ(kept.promptContextCharacterLimit, 336);
    EXPECT_EQ(kept.promptContextLineLimit, 5);
}

TEST(CodexAvailabilityTest, AnUnreadTranscriptNeedsAFrameKeptOnAnEqualProof) {
    Adapter adapter(std::make_shared<ChatWritingAdapter>());
    const auto unavailable = adapter.autocompleteContractAvailability(taskComposer(readFailed("thread-1")));
    EXPECT_EQ(unavailable, CodexAutocompleteContractAvailability::transcriptUnavailable(SurfaceContextUnavailableReason::readFailed));
    EXPECT_EQ(unavailable.diagnosticReason(), "readFailed");

    const Exchanges exchanges{codexExchange(CodexUserTurn::text("Rename it."), "Renamed.")};
    EXPECT_EQ(adapter.autocompleteContractAvailability(taskComposer(provenExchanges(exchanges, "thread-1"))),
              CodexAutocompleteContractAvailability::available());
    const auto proven = adapter.chatContract(taskComposer(provenExchanges(exchanges, "thread-1")));

    const auto unread = taskComposer(readFailed("thread-1"));
    const auto available = adapter.autocompleteContractAvailability(unread);
    EXPECT_EQ(available, CodexAutocompleteContractAvailability::available());
    EXPECT_EQ(available.diagnosticReason(), std::nullopt);
    const auto contract = adapter.chatContract(unread);
    EXPECT_EQ(contract.contextFrameID, proven.contextFrameID);
    EXPECT_EQ(turnTexts(contract.contextTurns), (std::vector<std::string>{"User: Rename it.", "Assistant: Renamed."}));

    EXPECT_EQ(adapter.autocompleteContractAvailability(taskComposer(readFailed("thread-2"))),
              CodexAutocompleteContractAvailability::transcriptUnavailable(SurfaceContextUnavailableReason::readFailed));
    // A comment never depends on the transcript.
    EXPECT_EQ(adapter.autocompleteContractAvailability(comment(commentContext("x", {0, 1}, "x"))),
              CodexAutocompleteContractAvailability::available());
}

TEST(CodexTaskComposerDiagnosticsTest, NameTheWritingTarget) {
    Adapter adapter(std::make_shared<ChatWritingAdapter>());
    const auto fields = adapter.contextRuntimeDiagnosticFields(taskComposer(readFailed(std::nullopt)));
    EXPECT_EQ(fields.at("codex.writingTarget"), "taskComposer");
    EXPECT_EQ(fields.at("codexContextUnavailableReason"), "readFailed");
    EXPECT_EQ(fields.at("codexContextCompleteUnitProjection"), "true");
    EXPECT_EQ(fields.at("codexContextPromptTailWindowHeadroomWords"), "24");
    EXPECT_EQ(adapter.contextDiagnostics().contextPolicy, "codexSemanticContextV10");
    EXPECT_EQ(adapter.contextDiagnostics().projectionStrategy, "edgePreservingCompleteUnits");

    const Adapter evaluation(std::make_shared<ChatWritingAdapter>(), -4, 500, 7, 400);
    EXPECT_EQ(evaluation.contextDiagnostics().contextPolicy, "codexQualityEvaluation");
    EXPECT_EQ(evaluation.contextDiagnostics().contextWordBudget, 0);
    EXPECT_EQ(evaluation.contextDiagnostics().maxPromptContextCharacters, 500);
    EXPECT_EQ(evaluation.contextDiagnostics().promptTailWindowHeadroomWordCount, 190);
    EXPECT_EQ(Adapter(std::make_shared<ChatWritingAdapter>(), 10, 10, 1).promptTailWindowHeadroomWordCount, 24);
}

TEST(CodexCommentWindowsTest, EdgePreservingWindowsKeepBothEnds) {
    EXPECT_EQ(Adapter::edgePreservingWindow("0123456789", 7), "012" + ellipsis + "789");
    EXPECT_EQ(Adapter::edgePreservingWindow("0123456789", 1), "0");
    EXPECT_EQ(Adapter::edgePreservingWindow("0123456789", 10), "0123456789");
    EXPECT_EQ(Adapter::edgePreservingWindow("0123456789", 0), "");
    EXPECT_EQ(Adapter::edgePreservingWindow("\U0001F44D\U0001F3FDab\U0001F44D\U0001F3FD", 3),
              "\U0001F44D\U0001F3FD" + ellipsis + "\U0001F44D\U0001F3FD");

    const std::string five = "one two  three four five";
    EXPECT_EQ(Adapter::edgePreservingWordWindow(five, 3), "one\n" + ellipsis + "\nfive");
    EXPECT_EQ(Adapter::edgePreservingWordWindow(five, 2), "one " + ellipsis);
    EXPECT_EQ(Adapter::edgePreservingWordWindow(five, 1), "one");
    EXPECT_EQ(Adapter::edgePreservingWordWindow(five, 5), five);
    EXPECT_EQ(Adapter::edgePreservingWordWindow(five, 4), "one two\n" + ellipsis + "\nfive");
    EXPECT_EQ(Adapter::edgePreservingWordWindow(five, 0), "");
}

TEST(CodexCommentWindowsTest, TheReplyAroundTheSelectionNeedsAnExactRange) {
    const std::string reply = "Use \U0001F44D\U0001F3FD here.";
    // Inside the surrogate pair, and between the thumb and its skin tone.
    EXPECT_EQ(Adapter::assistantContext({5, 7}, "x", reply, 100), "");
    EXPECT_EQ(Adapter::assistantContext({6, 8}, "\U0001F3FD", reply, 100), "");
    // The whole emoji is a valid selection.
    EXPECT_EQ(Adapter::assistantContext({4, 8}, "\U0001F44D\U0001F3FD", reply, 100), reply);
    // The reply was edited since the selection.
    EXPECT_EQ(Adapter::assistantContext({0, 3}, "Put", reply, 100), "");
    EXPECT_EQ(Adapter::assistantContext({0, 30}, "Use", reply, 100), "");
    EXPECT_EQ(Adapter::assistantContext({3, 3}, "", reply, 100), "");
    EXPECT_EQ(Adapter::assistantContext({0, 3}, "Use", reply, 0), "");

    // Room the start cannot take is not given to the end.
    const std::string letters = "ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(Adapter::assistantContext({0, 3}, "ABC", letters, 9), "ABCDEF" + ellipsis);
    EXPECT_EQ(Adapter::assistantContext({17, 20}, "RST", letters, 9), ellipsis + "OPQRST");
    // A selection longer than the limit is the excerpt's own edge window.
    EXPECT_EQ(Adapter::assistantContext({2, 14}, "CDEFGHIJKLMN", letters, 9), "CDEF" + ellipsis + "KLMN");
    // Whitespace around the reply is not a cut.
    EXPECT_EQ(Adapter::assistantContext({2, 5}, "ABC", "\n ABCDEFGHIJ", 9), "ABCDEF" + ellipsis);
}

TEST(CodexCommentContractTest, ThreeTurnsUnderAFrameOfTheAnnotationAndSelection) {
    const auto measurer = std::make_shared<CountingChatMeasurer>();
    Adapter adapter(measurer);
    const std::string reply = "I suggest you Try Harbor today.";
    const auto context = commentContext("Try Harbor", {14, 24}, reply);
    const auto contract = adapter.chatContract(comment(context));
    EXPECT_EQ(turnTexts(contract.contextTurns),
              (std::vector<std::string>{"User: Any name ideas?", "Assistant: " + reply, "Selected text: Try Harbor"}));
    EXPECT_EQ(contract.contextFrameID, "codex-annotation:" + AgentChatContextFrameSource::stableHash("annotation-1\x1Fselection-1"));
    EXPECT_EQ(contract.ongoingRoleBoundary, ChatProductParticipantRole::custom("User comment"));
    EXPECT_EQ(contract.promptTailWindowPolicy, ProductPromptTailWindowPolicy(190, 24));
    EXPECT_EQ(contract.promptContextCharacterLimit, 640);
    EXPECT_EQ(contract.promptContextLineLimit, std::nullopt);
    EXPECT_EQ(contract.capacityFallbackPolicy, ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly);
    EXPECT_EQ(contract.userContext, "Too long");
    EXPECT_EQ(measurer->calls.load(), 1);

    // Typing the comment reuses the projection.
    const auto typed = adapter.chatContract(comment(context, "Too long, shorter"));
    EXPECT_EQ(typed.contextTurns, contract.contextTurns);
    EXPECT_EQ(typed.userDraft, "Too long, shorter");
    EXPECT_EQ(measurer->calls.load(), 1);

    // Another window on the same annotation: computed again, same frame.
    const auto otherWindow = adapter.chatContract(comment(context, "Too long", "codex:response-annotation-comment:a"));
    EXPECT_EQ(otherWindow.contextFrameID, contract.contextFrameID);
    EXPECT_EQ(measurer->calls.load(), 2);

    const auto fields = adapter.contextRuntimeDiagnosticFields(comment(context, "Too long", "codex:response-annotation-comment:a"));
    EXPECT_EQ(measurer->calls.load(), 3);  // the measurement of the diagnostics themselves
    EXPECT_EQ(fields.at("codex.writingTarget"), "responseAnnotationComment");
    EXPECT_EQ(fields.at("codexAnnotationContextFrameID"), contract.contextFrameID);
    EXPECT_EQ(fields.at("codexAnnotationContextTurnCount"), "3");
    EXPECT_EQ(fields.at("codexAnnotationContextRenderedCharacters"), "90");
    EXPECT_EQ(fields.at("codexAnnotationContextDraftWords"), "2");
    EXPECT_EQ(fields.at("codexAnnotationContextPromptCharacterLimit"), "640");
    EXPECT_EQ(fields.at("codexAnnotationContextPromptWordCeiling"), "190");
    EXPECT_EQ(fields.at("codexAnnotationContextPromptTailWindowHeadroomWords"), "24");
    EXPECT_EQ(fields.size(), 8u);
}

TEST(CodexCommentContractTest, TheRealMeasurerLeavesFortyEightWordsForTheReply) {
    // Fixed cost: 34 characters and 6 prompt words, so 606 characters and 48 reply words.
    const ChatWritingAdapter writer;
    const auto fixed = writer.serializationMeasurementWithOngoingUserSpeakerLabel(
        {{.role = ChatProductParticipantRole::user(), .text = {}},
         {.role = ChatProductParticipantRole::assistant(), .text = {}},
         {.role = ChatProductParticipantRole::custom("Selected text"), .text = {}}},
        "User comment", "");
    EXPECT_EQ(fixed.serializedContextCharacterCount(), 34);
    EXPECT_EQ(fixed.serializedPromptWordCount(), 6);

    Adapter adapter(std::make_shared<ChatWritingAdapter>());
    const std::string reply = numberedWords(60);
    const auto lo = static_cast<int64_t>(reply.find("w30 "));
    const auto contract = adapter.chatContract(comment(commentContext("w30", {lo, lo + 3}, reply)));
    const std::string& assistant = contract.contextTurns[1].text;
    EXPECT_EQ(assistant, numberedWords(24) + "\n" + ellipsis + "\n" + numberedWords(23, "w", 38));

    // A long excerpt: 360 characters at most, then 80 words at most.
    const std::string excerpt = numberedWords(150, "x");
    const auto longContract = adapter.chatContract(
        comment(commentContext(excerpt, {0, static_cast<int64_t>(excerpt.size())}, excerpt, "annotation-2")));
    const std::string& selected = longContract.contextTurns[2].text;
    EXPECT_LE(ChatTextCleanup::wordCount(selected), 80);
    EXPECT_TRUE(selected.starts_with("x1 x2 "));
    EXPECT_TRUE(selected.ends_with(" x149 x150"));
    EXPECT_NE(selected.find(ellipsis), std::string::npos);
}

TEST(CodexCommentContractTest, BrokenRangesLeaveOnlyTheAssistantTurnEmpty) {
    Adapter adapter(std::make_shared<ChatWritingAdapter>());
    const std::string reply = "Use \U0001F44D here.";
    const auto insideEmoji = adapter.chatContract(comment(commentContext("x", {5, 6}, reply)));
    EXPECT_EQ(turnTexts(insideEmoji.contextTurns),
              (std::vector<std::string>{"User: Any name ideas?", "Assistant: ", "Selected text: x"}));
    const auto edited = adapter.chatContract(comment(commentContext("Harbor", {4, 10}, "Try Marina.", "annotation-2")));
    EXPECT_EQ(turnTexts(edited.contextTurns),
              (std::vector<std::string>{"User: Any name ideas?", "Assistant: ", "Selected text: Harbor"}));
}

// A measurer whose empty turns already cost the whole 640 characters.
class ExpensiveLabels final : public ChatPromptSerializationMeasuring {
public:
    ChatPromptSerializationMeasurement serializationMeasurement(const std::vector<ChatProductContextTurn>&,
                                                                const std::optional<ChatProductParticipantRole>&,
                                                                std::string_view) const override {
        return {640, 0, 640, 0};
    }
};

TEST(CodexCommentContractTest, AFixedCostOfTheWholeLimitLeavesThreeEmptyTurns) {
    Adapter adapter(std::make_shared<ExpensiveLabels>());
    const auto contract = adapter.chatContract(comment(commentContext("Try Harbor", {14, 24}, "I suggest you Try Harbor today.")));
    EXPECT_EQ(turnTexts(contract.contextTurns), (std::vector<std::string>{"User: ", "Assistant: ", "Selected text: "}));
}

TEST(CodexCommentContractTest, ConcurrentCommentsComputeTheProjectionOnce) {
    const auto measurer = std::make_shared<CountingChatMeasurer>();
    const Adapter adapter(measurer);
    const auto contract = comment(commentContext("Try Harbor", {14, 24}, "I suggest you Try Harbor today."));
    std::vector<std::optional<std::string>> frames(4);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        threads.emplace_back([&, index] { frames[index] = adapter.chatContract(contract).contextFrameID; });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(measurer->calls.load(), 1);
    for (const auto& frame : frames) EXPECT_EQ(frame, frames.front());
}

}  // namespace
}  // namespace corvaline
