#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTNativeMacSurfaceAdapter.h"

#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTSurfaceIdentity.h"

#include "Tests/Apps/OpenAIDesktop/ChatGPT/ChatGPTTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using ::testing::MatchesRegex;
using Speaker = AgentTranscriptMessageEvidence::Speaker;
using Snapshot = SurfaceCandidateLeaseValidationSnapshot;

std::vector<AgentTranscriptMessageEvidence> provenMessages(const ChatGPTTranscriptEvidence& evidence) {
    return evidence.provenValue().value_or(std::vector<AgentTranscriptMessageEvidence>{});
}

class ChatGPTDesktopSurfaceTest : public testing::ChatGPTTreeTest {
protected:
    ChatGPTNativeMacSurfaceAdapter adapter{ChatGPTNativeMacHost::unifiedDesktop, "com.openai.codex"};
};

TEST_F(ChatGPTDesktopSurfaceTest, ReadsTheFocusedComposerAndItsTranscriptThroughTheRouter) {
    loadFixture("OpenAIDesktop/chatgpt-nested-turns.json");

    const auto contracts = adapter.surfaceContracts(root(), 7);
    ASSERT_TRUE(contracts);
    // The boundary the router proved (the main landmark) and the window tell two alike chats apart.
    const std::string discriminator = "AXLandmarkMain|" + *reader.stableIdentity(element("main")) + "|" +
                                      *reader.stableIdentity(element("window"));
    const auto expectedID = ChatGPTSurfaceIdentity::surfaceID("AXTextArea", "", "", "", "Ask anything", "", "",
                                                              "Picnic plans", {"ProseMirror"}, discriminator);
    EXPECT_THAT(expectedID, MatchesRegex("chatgpt:[0-9a-f]{1,16}"));
    EXPECT_EQ(contracts->product.surfaceID, expectedID);
    EXPECT_EQ(contracts->product.revisionId, 7u);
    EXPECT_EQ(contracts->product.compose.draft, "What should I");
    const std::vector<AgentTranscriptMessageEvidence> expected = {
        {Speaker::user, "Plan a picnic for Saturday"},
        {Speaker::agent, "Menu\nBring bread and fruit.\n- Bread\n- Grapes"}};
    EXPECT_TRUE(contracts->product.transcriptEvidence.is<ChatGPTTranscriptEvidence::Proven>());
    EXPECT_EQ(provenMessages(contracts->product.transcriptEvidence), expected);

    const auto& surface = contracts->suggestionSurface;
    EXPECT_EQ(surface.surfaceID, expectedID);
    EXPECT_EQ(surface.draft, "What should I");
    EXPECT_TRUE(surface.canInject);
    EXPECT_EQ(surface.proofKind, SuggestionSurfaceProofKind::live);
    const auto placement = surface.placementReadiness.placement();
    ASSERT_TRUE(placement);
    // 13 characters of 8 points after the 8-point inset of a field at x 300.
    EXPECT_EQ(placement->caretRect, (SuggestionRect{412, 712, 0, 20}));
    EXPECT_EQ(placement->composeFrame, (SuggestionRect{300, 700, 600, 44}));
    EXPECT_EQ(placement->remainingInlineWidth, 488);
    EXPECT_EQ(placement->lineHeight, 20);
    EXPECT_EQ(placement->fontSize, 15);

    // Desktop reads never keep the composer: the lease was taken and dropped.
    EXPECT_EQ(adapter.retainedSurfaceCandidateLeaseSnapshot(), (Snapshot{2, std::nullopt}));

    const auto state = adapter.suggestionSurfaceState(root(), 8);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->surfaceID, expectedID);
    EXPECT_EQ(state->revisionId, 8u);
    EXPECT_EQ(adapter.retainedSurfaceCandidateLeaseSnapshot(), (Snapshot{4, std::nullopt}));
    const auto target = adapter.injectionTarget(root(), 9);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->element, element("composer"));
    EXPECT_EQ(target->surface.draft, "What should I");

    // The fingerprint takes the window's title and identity from one read of the composer's window,
    // and the placement's style the selection the read has taken.
    host->clearRequests();
    ASSERT_TRUE(adapter.facts(root(), 10, reader, false));
    EXPECT_EQ(requests("composer", "AXWindow"), 1u);
    EXPECT_EQ(requests("composer", "AXSelectedTextRange"), 1u);
}

TEST_F(ChatGPTDesktopSurfaceTest, LeavesACodexComposerUnread) {
    loadFixture("OpenAIDesktop/chatgpt-nested-turns.json");
    ASSERT_TRUE(adapter.surfaceContracts(root(), 1));
    load("codex-thread.json");
    host->clearRequests();

    EXPECT_EQ(adapter.surfaceContracts(root(), 2), std::nullopt);
    EXPECT_EQ(adapter.suggestionSurfaceState(root(), 3), std::nullopt);
    EXPECT_EQ(adapter.surfaceContracts(root(), 4, reader), std::nullopt);
    EXPECT_EQ(valueReads("composer", "AXValue"), 0u);
    EXPECT_EQ(valueReads("composer", "AXSelectedTextRange"), 0u);
    EXPECT_EQ(adapter.retainedSurfaceCandidateLeaseSnapshot(), (Snapshot{2, std::nullopt}));
}

TEST_F(ChatGPTDesktopSurfaceTest, ProvesAZeroRangeCaretByTheMarkerAndReadsTheFlattenedLayout) {
    loadFixture("OpenAIDesktop/chatgpt-flattened-turns.json");

    const auto contracts = adapter.surfaceContracts(root(), 3);
    ASSERT_TRUE(contracts);
    EXPECT_EQ(contracts->product.compose.draft, "Make it rhyme");
    // The reply still being written has no toolbar yet and is left out.
    const std::vector<AgentTranscriptMessageEvidence> expected = {
        {Speaker::user, "Hi there"}, {Speaker::agent, "Hello! How can I help?"}, {Speaker::user, "Write a haiku"}};
    EXPECT_EQ(provenMessages(contracts->product.transcriptEvidence), expected);
    const auto placement = contracts->suggestionSurface.placementReadiness.placement();
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->caretRect, (SuggestionRect{412.5, 712, 0, 20}));

    const auto facts = adapter.facts(root(), 3, reader, false);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->selectedRange, (ChatGPTTextRange{0, 0}));
    EXPECT_EQ(facts->caretBoundaryProof, ChatGPTCaretBoundaryProof::selectedTextMarkerMatchesDraftEnd);
    EXPECT_TRUE(facts->transcriptEvidence.is<ChatGPTTranscriptEvidence::NotRead>());

    // A marker a whole point off the draft end proves nothing: no surface, though the draft read.
    host->modifyElement(processIdentifier, "composer", [](ax::SimulatedElement& composer) {
        composer.parameterized["AXBoundsForTextMarkerRange"] = {
            {.parameter = std::nullopt, .answer = ax::Answer::of(ax::Value::rect(ax::Rect{{413, 712}, {0, 20}}))}};
    });
    EXPECT_EQ(adapter.surfaceContracts(root(), 4), std::nullopt);
    EXPECT_EQ(adapter.suggestionSurfaceState(root(), 4), std::nullopt);
    const auto unproven = adapter.facts(root(), 4, reader, false);
    ASSERT_TRUE(unproven);
    EXPECT_EQ(unproven->draft, "Make it rhyme");
    EXPECT_EQ(unproven->caretBoundaryProof, std::nullopt);
}

class ChatGPTBrowserSurfaceTest : public testing::ChatGPTTreeTest {
protected:
    void SetUp() override { loadFixture("ChatGPT/chrome-chatgpt-composer.json"); }
    Snapshot snapshot() const { return adapter.retainedSurfaceCandidateLeaseSnapshot(); }

    ChatGPTNativeMacSurfaceAdapter adapter{ChatGPTNativeMacHost::browser};
};

TEST_F(ChatGPTBrowserSurfaceTest, KeepsTheComposerWhileItValidatesAndCountsEveryChange) {
    // Nothing names the focused element: the first read has to search the window.
    remove("application", "AXFocusedUIElement");
    const auto first = adapter.surfaceContracts(root(), 1);
    ASSERT_TRUE(first);
    EXPECT_GT(requests("window", "AXChildren"), 0u);
    EXPECT_EQ(snapshot(), (Snapshot{1, 1}));
    EXPECT_EQ(provenMessages(first->product.transcriptEvidence).size(), 2u);
    EXPECT_THAT(first->product.surfaceID, MatchesRegex("chatgpt:[0-9a-f]{1,16}"));

    // The same composer again: the leased path, no search, the generation kept.
    host->clearRequests();
    const auto second = adapter.surfaceContracts(root(), 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->product.surfaceID, first->product.surfaceID);
    EXPECT_EQ(requests("window", "AXChildren"), 0u);
    EXPECT_EQ(requests("application", "AXChildren"), 0u);
    EXPECT_EQ(snapshot(), (Snapshot{1, 1}));

    // A state read keeps the lease too, and reads no transcript.
    host->clearRequests();
    const auto state = adapter.suggestionSurfaceState(root(), 3);
    ASSERT_TRUE(state);
    EXPECT_EQ(requests("thread", "AXChildren"), 0u);
    EXPECT_EQ(requests("userTurn", "AXChildren"), 0u);
    EXPECT_EQ(snapshot(), (Snapshot{1, 1}));

    // A new window title is a new surface on the same lease.
    setString("window", "AXTitle", "Lunch plans - Google Chrome");
    const auto renamed = adapter.surfaceContracts(root(), 4);
    ASSERT_TRUE(renamed);
    EXPECT_NE(renamed->product.surfaceID, first->product.surfaceID);
    EXPECT_EQ(snapshot(), (Snapshot{2, 2}));

    // The focus moves to another composer: the lease is dropped and taken anew.
    focusField("editComposer");
    const auto moved = adapter.injectionTarget(root(), 5);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->element, element("editComposer"));
    EXPECT_EQ(moved->surface.draft, "Plan a picnic");
    EXPECT_EQ(snapshot(), (Snapshot{4, 4}));

    // No root: the lease goes.
    EXPECT_EQ(adapter.surfaceContracts(std::nullopt, 6), std::nullopt);
    EXPECT_EQ(snapshot(), (Snapshot{5, std::nullopt}));
}

TEST_F(ChatGPTBrowserSurfaceTest, CopiesShareTheLeaseAndReaderReadsLeaveItAlone) {
    const auto copy = adapter;
    ASSERT_TRUE(copy.surfaceContracts(root(), 1));
    EXPECT_EQ(snapshot(), (Snapshot{1, 1}));
    const auto validation = adapter.surfaceValidationSnapshot(root(), 2, reader);
    ASSERT_TRUE(validation);
    EXPECT_EQ(validation->windowTitle, "Picnic plans - Google Chrome");
    EXPECT_EQ(validation->placeholder, "Ask anything");
    EXPECT_EQ(validation->domClasses, std::vector<std::string>{"ProseMirror"});
    EXPECT_EQ(snapshot(), (Snapshot{1, 1}));
}

TEST_F(ChatGPTBrowserSurfaceTest, AFocusedClassDoesNotMakeANewSurface) {
    const auto before = adapter.surfaceContracts(root(), 1);
    setClasses("composer", {"ProseMirror", "ProseMirror-focused"});
    const auto after = adapter.surfaceContracts(root(), 2);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->product.surfaceID, before->product.surfaceID);
    EXPECT_EQ(snapshot(), (Snapshot{1, 1}));
}

TEST_F(ChatGPTBrowserSurfaceTest, OffersTheEmptyComposerAndDropsTheSafariSentinel) {
    loadFixture("ChatGPT/chrome-empty-composer.json");
    const auto empty = adapter.surfaceContracts(root(), 1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->product.compose.draft, "");
    EXPECT_TRUE(empty->suggestionSurface.placementReadiness.placement());
    EXPECT_EQ(adapter.facts(root(), 1, reader, false)->draftRepresentation,
              ChatGPTComposeDraftRepresentation::emptyPlaceholderDecoration);

    loadFixture("ChatGPT/safari-sentinel-line-feed.json");
    const ChatGPTNativeMacSurfaceAdapter safari{ChatGPTNativeMacHost::browser,
                                                ChatGPTTerminalNewlineRepresentation::staticTextSentinel,
                                                ChatGPTTranscriptScope::candidateRootWithFocusedAncestryFallback,
                                                ChatGPTCandidatePolicy::unrestricted,
                                                "safari",
                                                std::nullopt};
    const auto state = safari.suggestionSurfaceState(root(), 2);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->draft, "Hi");
    // The same page read as Chrome keeps the line feed, with the caret before it: not at the end.
    EXPECT_EQ(adapter.suggestionSurfaceState(root(), 3), std::nullopt);
}

TEST_F(ChatGPTBrowserSurfaceTest, FallsBackToTheFocusedAncestryRootForTheTranscript) {
    // Two main landmarks rank alike under the window, so the window's read is ambiguous; the
    // nearest main landmark above the composer reads cleanly.
    loadJSON(testing::chatGPTPageJSON(R"({"id": "innerMain", "attributes": {"AXRole": "AXGroup",
        "AXSubrole": "AXLandmarkMain"}, "children": [
      {"attributes": {"AXRole": "AXGroup"}, "children": [
        {"attributes": {"AXRole": "AXHeading", "AXDOMClassList": ["sr-only"], "AXTitle": "You said:"}},
        {"attributes": {"AXRole": "AXStaticText", "AXValue": "Hello"}}]},
      @form]})"));
    const auto contracts = adapter.surfaceContracts(root(), 1);
    ASSERT_TRUE(contracts);
    const std::vector<AgentTranscriptMessageEvidence> expected = {{Speaker::user, "Hello"}};
    EXPECT_EQ(provenMessages(contracts->product.transcriptEvidence), expected);

    // The browser configuration's fact read, which the browser wrapper uses, falls back too.
    const auto facts = adapter.facts(root(), 2, reader, true);
    ASSERT_TRUE(facts);
    EXPECT_EQ(provenMessages(facts->transcriptEvidence), expected);

    // Without the fallback scope the first reason stands.
    const ChatGPTNativeMacSurfaceAdapter rootOnly{ChatGPTNativeMacHost::browser,
                                                  ChatGPTTerminalNewlineRepresentation::none,
                                                  ChatGPTTranscriptScope::candidateRoot,
                                                  ChatGPTCandidatePolicy::unrestricted,
                                                  "chrome",
                                                  std::nullopt};
    const auto unread = rootOnly.facts(root(), 3, reader, true);
    ASSERT_TRUE(unread);
    const auto* unavailable = unread->transcriptEvidence.as<ChatGPTTranscriptEvidence::Unavailable>();
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->unavailability.reason, SurfaceContextUnavailableReason::unsupportedStructure);
}

}  // namespace
}  // namespace corvaline
