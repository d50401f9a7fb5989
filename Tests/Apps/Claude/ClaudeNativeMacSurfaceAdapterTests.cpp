#include "Apps/Claude/Extraction/ClaudeNativeMacSurfaceAdapter.h"

#include "Tests/Apps/OpenAIDesktop/ChatGPT/ChatGPTTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using ::testing::MatchesRegex;
using Snapshot = SurfaceCandidateLeaseValidationSnapshot;
using Speaker = AgentTranscriptMessageEvidence::Speaker;
using Identity = ClaudeNativeMacSurfaceSemanticIdentity;
using Policy = ClaudeNativeMacSurfaceLeasePolicy;

class ClaudeSurfaceTest : public testing::ChatGPTTreeTest {
protected:
    void SetUp() override { loadFixture("Claude/claude-composer.json"); }
    Snapshot snapshot() const { return adapter.retainedSurfaceCandidateLeaseSnapshot(); }

    ClaudeNativeMacSurfaceAdapter adapter;
};

TEST_F(ClaudeSurfaceTest, KeepsTheComposerBetweenReadsWhileTheFocusLeadsToIt) {
    // Nothing names the focused element: the first read has to search the window.
    remove("application", "AXFocusedUIElement");
    const auto first = adapter.surfaceContracts(root(), 1);
    ASSERT_TRUE(first);
    const auto expectedID = ClaudeSurfaceIdentity::surfaceID("AXTextArea", "", "Write your prompt to Claude", "", "",
                                                             "", "", "Picnic plans", {"tiptap", "ProseMirror"});
    EXPECT_THAT(expectedID, MatchesRegex("claude:[0-9a-f]{1,16}"));
    EXPECT_EQ(first->product.surfaceID, expectedID);
    EXPECT_EQ(first->product.compose.draft, "What should I");
    const std::vector<AgentTranscriptMessageEvidence> expected = {
        {Speaker::user, "Plan a picnic for Saturday"}, {Speaker::agent, "Menu\n- Bread\n- Grapes"}};
    EXPECT_EQ(first->product.transcriptEvidence.provenValue(), expected);
    const auto placement = first->suggestionSurface.placementReadiness.placement();
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->caretRect, (SuggestionRect{436, 774, 0, 20}));
    EXPECT_EQ(snapshot(), (Snapshot{1, 1}));

    // The retained composer: no search, the generation kept, and a state read reads no transcript.
    host->clearRequests();
    const auto state = adapter.suggestionSurfaceState(root(), 2);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->surfaceID, expectedID);
    EXPECT_EQ(requests("window", "AXChildren"), 0u);
    EXPECT_EQ(requests("application", "AXChildren"), 0u);
    EXPECT_EQ(requests("conversation", "AXChildren"), 0u);
    EXPECT_EQ(snapshot(), (Snapshot{1, 1}));

    setString("window", "AXTitle", "Lunch plans");
    const auto renamed = adapter.surfaceContracts(root(), 3);
    ASSERT_TRUE(renamed);
    EXPECT_NE(renamed->product.surfaceID, expectedID);
    EXPECT_EQ(snapshot(), (Snapshot{2, 2}));

    // The other window comes to the front: the lease goes and its composer is found.
    setElement("application", "AXFocusedWindow", "window2");
    focusField("composer2");
    const auto other = adapter.injectionTarget(root(), 4);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->element, element("composer2"));
    EXPECT_EQ(other->surface.draft, "Another draft");
    EXPECT_EQ(snapshot(), (Snapshot{4, 4}));

    EXPECT_EQ(adapter.surfaceContracts(std::nullopt, 5), std::nullopt);
    EXPECT_EQ(snapshot(), (Snapshot{5, std::nullopt}));
}

TEST_F(ClaudeSurfaceTest, ACaretAwayFromTheEndRenewsTheLeaseButOffersNothing) {
    ASSERT_TRUE(adapter.surfaceContracts(root(), 1));
    host->modifyElement(processIdentifier, "composer", [](ax::SimulatedElement& composer) {
        ax::SimulatedTextField::of(composer)->setText("What should I", ax::Range{4, 0});
    });
    EXPECT_EQ(adapter.suggestionSurfaceState(root(), 2), std::nullopt);
    EXPECT_EQ(snapshot(), (Snapshot{1, 1}));
    const auto facts = adapter.facts(root(), 2, reader, false);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->selectedRange, (ClaudeTextRange{4, 0}));
    EXPECT_TRUE(facts->transcriptEvidence.is<ClaudeTranscriptEvidence::NotRead>());
}

TEST_F(ClaudeSurfaceTest, AnEmptyComposerIsASurfaceWithAnEmptyDraft) {
    loadFixture("Claude/claude-empty-composer.json");
    const auto contracts = adapter.surfaceContracts(root(), 1);
    ASSERT_TRUE(contracts);
    EXPECT_EQ(contracts->product.compose.draft, "");
    EXPECT_EQ(contracts->suggestionSurface.draft, "");
    EXPECT_TRUE(contracts->product.transcriptEvidence.is<ClaudeTranscriptEvidence::ProvenEmpty>());
    const auto facts = adapter.facts(root(), 1, reader, true);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->rawDraft, "\n");
    EXPECT_EQ(facts->draftRepresentation, ClaudeComposeDraftRepresentation::emptyEditorDecoration);
    const auto validation = adapter.surfaceValidationSnapshot(root(), 1, reader);
    ASSERT_TRUE(validation);
    EXPECT_EQ(validation->domClasses, (std::vector<std::string>{"tiptap", "ProseMirror", "ProseMirror-focused"}));
}

TEST_F(ClaudeSurfaceTest, TheFocusChainConfirmsTheComposerWithinElevenSteps) {
    const auto composer = element("composer");
    EXPECT_TRUE(Policy::focusedRouteConfirms(root(), composer, reader));
    // Focus on an element inside the composer still leads to it.
    setElement("application", "AXFocusedUIElement", "composerArea");
    EXPECT_TRUE(Policy::focusedRouteConfirms(root(), composer, reader));

    // A chain of unrelated elements that names the composer only as its 12th element.
    std::string previous = "application";
    for (int index = 1; index <= 11; ++index) {
        const auto id = add("window2", testing::simulatedElement("link" + std::to_string(index), {{"AXRole", "AXGroup"}}));
        setElement(previous, "AXFocusedUIElement", id);
        previous = id;
    }
    setElement(previous, "AXFocusedUIElement", "composer");
    remove("window", "AXFocusedUIElement");
    EXPECT_FALSE(Policy::focusedRouteConfirms(root(), composer, reader));
    // One step shorter, it is confirmed.
    setElement("link10", "AXFocusedUIElement", "composer");
    EXPECT_TRUE(Policy::focusedRouteConfirms(root(), composer, reader));
}

TEST(ClaudeLeasePolicyTest, MatchesTheSameComposerOnly) {
    const Identity retained{.role = "AXTextArea",
                            .subrole = "",
                            .description = "Write your prompt to Claude",
                            .title = "",
                            .placeholder = "Reply to Claude",
                            .identifier = "composer-1",
                            .help = "",
                            .domClasses = {"tiptap", "ProseMirror"}};
    auto current = retained;
    EXPECT_TRUE(Policy::semanticIdentityMatches(current, retained));
    current.identifier = "composer-2";
    EXPECT_FALSE(Policy::semanticIdentityMatches(current, retained));
    current.identifier = "";
    EXPECT_TRUE(Policy::semanticIdentityMatches(current, retained));
    current.placeholder = "How can I help?";
    EXPECT_FALSE(Policy::semanticIdentityMatches(current, retained));
    current = retained;
    current.domClasses = {"ProseMirror"};
    EXPECT_FALSE(Policy::semanticIdentityMatches(current, retained));
    current = retained;
    current.help = "Type here";
    EXPECT_TRUE(Policy::semanticIdentityMatches(current, retained));
}

}  // namespace
}  // namespace corvaline
