#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Extractor = CodexTranscriptExtractor;
using Entry = Extractor::Entry;
using Kind = Extractor::EntryKind;
using Unit = CodexAgentMessageUnit;
using Omission = SurfaceContextOmission;
using Reason = SurfaceContextUnavailableReason;

Entry userHeading() { return {.kind = Kind::userHeading(), .text = "You said:", .isHeading = true}; }
Entry agentHeading() { return {.kind = Kind::agentHeading(), .text = "ChatGPT said:", .isHeading = true}; }
Entry user(std::string text) { return {.kind = Kind::userMessage(), .text = std::move(text)}; }
Entry agent(std::string text) { return {.kind = Kind::text(), .text = std::move(text)}; }
Entry heading(std::string text) { return {.kind = Kind::text(), .text = std::move(text), .isHeading = true}; }
Entry fork() { return {.kind = Kind::agentEndControl(), .text = "Fork from this point"}; }
Entry copy() { return {.kind = Kind::copyControl(), .text = "Copy message"}; }
Entry otherControl() { return {.kind = Kind::other(), .text = "Open file"}; }
Entry annotations(int64_t count) { return {.kind = Kind::responseAnnotations(count), .text = "annotations"}; }
Entry boundaryGap() {
    return {.kind = Kind::semanticGap(Extractor::SemanticGapKind::possibleTurnBoundary), .text = "unrecognizedStaticText"};
}
Entry fragmentGap() {
    return {.kind = Kind::semanticGap(Extractor::SemanticGapKind::assistantContentFragment),
            .text = "unreadableMarkdownTable"};
}

CodexTranscriptExchange exchange(std::string userText, std::vector<std::string> reply) {
    CodexTranscriptExchange result{.userTurn = CodexUserTurn::text(std::move(userText))};
    std::string joined;
    for (auto& text : reply) {
        if (!joined.empty()) joined += '\n';
        joined += text;
        result.agentMessageUnits.push_back(Unit{.text = std::move(text)});
    }
    if (!joined.empty()) result.agentMessage = joined;
    return result;
}

CodexTranscriptExchange annotationExchange(int64_t count, std::string reply) {
    return {.userTurn = CodexUserTurn::responseAnnotations({.count = count}),
            .agentMessage = reply,
            .agentMessageUnits = {Unit{.text = reply}}};
}

TEST(CodexTranscriptAssemblyTest, PairsUserTurnsWithClosedReplies) {
    using Read = CodexTranscriptRead;
    const auto proven = [](std::vector<CodexTranscriptExchange> exchanges) { return Read::proven(std::move(exchanges)); };
    const auto omitted = [](std::vector<CodexTranscriptExchange> exchanges) {
        return Read::partial(std::move(exchanges), Omission::factsOmittedFromOtherwiseProvenContext);
    };
    const auto unsupported = Read::unavailable(Reason::unsupportedStructure);
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        CodexTranscriptRead expected;
    };
    const std::vector<Case> cases{
        {"message, reply, end control", {user("Hi"), agent("Hello"), fork()}, proven({exchange("Hi", {"Hello"})})},
        {"headed turns with copy controls",
         {userHeading(), user("Hi"), copy(), agentHeading(), agent("Hello"), copy(), fork()},
         proven({exchange("Hi", {"Hello"})})},
        {"missing end control", {user("Hi"), agent("Hello")}, unsupported},
        {"closed by the next user message",
         {user("Hi"), agent("Hello"), user("Again"), agent("Once more"), fork()},
         proven({exchange("Hi", {"Hello"}), exchange("Again", {"Once more"})})},
        {"trailing user message", {user("Hi"), agent("Hello"), fork(), user("Next")}, omitted({exchange("Hi", {"Hello"})})},
        {"two user messages", {user("One"), user("Two"), agent("Reply"), fork()}, proven({exchange("One", {}), exchange("Two", {"Reply"})})},
        {"boundary gap after an exchange drops it",
         {user("Old"), agent("Reply"), fork(), boundaryGap(), user("New"), agent("Again"), fork()},
         omitted({exchange("New", {"Again"})})},
        {"boundary gap with nothing after it", {user("Old"), agent("Reply"), fork(), boundaryGap()}, unsupported},
        {"boundary gap inside a reply", {user("Old"), agent("Reply"), boundaryGap(), fork()}, unsupported},
        {"fragment gap keeps both sides of a reply",
         {user("Hi"), agent("Before"), fragmentGap(), agent("After"), fork()},
         omitted({exchange("Hi", {"Before", "After"})})},
        {"annotations without an agent heading",
         {user("Hi"), agent("Hello"), fork(), userHeading(), annotations(2), agent("Done"), fork()},
         unsupported},
        {"annotations with an agent heading",
         {user("Hi"), agent("Hello"), fork(), userHeading(), annotations(2), agentHeading(), agent("Done"), fork()},
         proven({exchange("Hi", {"Hello"}), annotationExchange(2, "Done")})},
        {"annotations never closed",
         {user("Hi"), agent("Hello"), fork(), userHeading(), annotations(1), agentHeading(), agent("Done")},
         unsupported},
        {"annotations without a user heading", {user("Hi"), agent("Hello"), fork(), annotations(1)}, unsupported},
        {"dangling user heading", {user("Hi"), agent("Hello"), fork(), userHeading()}, unsupported},
        {"agent heading before any turn restarts", {agentHeading(), user("Hi"), agent("Hello"), fork()}, omitted({exchange("Hi", {"Hello"})})},
        {"text after an end control is ignored", {user("Hi"), agent("Hello"), fork(), agent("Late"), otherControl()}, proven({exchange("Hi", {"Hello"})})},
        {"a control right after a user heading restarts",
         {userHeading(), otherControl(), user("Hi"), agent("Hello"), fork()},
         omitted({exchange("Hi", {"Hello"})})},
        {"no reply anywhere", {user("One"), user("Two"), fork()}, unsupported},
        {"only chrome controls", {copy(), otherControl()}, unsupported},
        {"nothing at all", {}, Read::provenEmpty()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Extractor::transcriptRead(c.entries, false), c.expected);
    }
}

TEST(CodexTranscriptAssemblyTest, KeepsHeadingUnitsAndJoinsTheReply) {
    const auto read = Extractor::transcriptRead({user("Plan?"), heading("Steps"), agent("Build"), agent("Test"), fork()},
                                                false);
    ASSERT_TRUE(read.is<CodexTranscriptRead::Proven>());
    const auto& only = read.as<CodexTranscriptRead::Proven>()->exchanges.at(0);
    EXPECT_EQ(only.agentMessage, "Steps\nBuild\nTest");
    ASSERT_EQ(only.agentMessageUnits.size(), 3u);
    EXPECT_EQ(only.agentMessageUnits[0].kind, Unit::Kind::heading);
    EXPECT_EQ(only.agentMessageUnits[1].kind, Unit::Kind::content);
}

TEST(CodexTranscriptAssemblyTest, AWindowInsideTheThreadMustStartOnAUserTurn) {
    // What precedes the first user turn of the window is dropped, and the omission is said.
    EXPECT_EQ(Extractor::transcriptRead({agent("Tail of an older reply"), fork(), user("Hi"), agent("Hello"), fork()},
                                        true),
              CodexTranscriptRead::partial({exchange("Hi", {"Hello"})}, Omission::leadingFactsOutsideReadCapacity));
    EXPECT_EQ(Extractor::transcriptRead({agent("Tail"), fork()}, true),
              CodexTranscriptRead::unavailable(Reason::unsupportedStructure));
    EXPECT_EQ(Extractor::transcriptRead({}, true), CodexTranscriptRead::unavailable(Reason::unsupportedStructure));
    // An omission inside the window says more than one before it.
    EXPECT_EQ(Extractor::transcriptRead({user("Hi"), agent("Hello"), fork(), user("Next")}, true),
              CodexTranscriptRead::partial({exchange("Hi", {"Hello"})},
                                           Omission::factsOmittedFromOtherwiseProvenContext));
}

}  // namespace
}  // namespace corvaline
