#include "Tests/Apps/Teams/TeamsTestSupport.h"

#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Kind = TeamsTranscriptMessageKind;
using ProductEvidence = SurfaceContextEvidence<std::vector<TeamsTranscriptMessageEvidence>>;
using Identity = TeamsNativeMacSurfaceSemanticIdentity;
using Candidate = TeamsFocusedEditableFinder::FocusedEditableCandidate;

class TeamsSurfaceAdapterTest : public testing::TeamsSurfaceTest {
protected:
    static std::string composerSurfaceID(std::string_view title = "Chat | Design review | Microsoft Teams") {
        return TeamsSurfaceIdentity::surfaceID("5127", "AXTextArea", "Type a message", "new-message-input", title);
    }

    // Requests that only a search of the tree makes.
    size_t finderRequests() const { return requests("application", "AXChildren") + requests("window", "AXChildren"); }

    // Chat-pane reads: identifiers asked of anything but the composer.
    size_t chatPaneRequests() const {
        return host->requestCount("AXDOMIdentifier") - requests("compose", "AXDOMIdentifier");
    }

    void moveCaret(int64_t location, int64_t length = 0) {
        setValue("AXSelectedTextRange", ax::Value::range({location, length}));
    }

    SurfaceCandidateLeaseValidationSnapshot lease() const { return adapter.retainedSurfaceCandidateLeaseSnapshot(); }
};

TEST_F(TeamsSurfaceAdapterTest, AQuotedReplySplitsDraftAndPrefixAndCarriesTheChatNewestFirst) {
    launch("quoted-reply-compose.json");
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 7);
    ASSERT_TRUE(contracts);
    const auto& product = contracts->product;
    EXPECT_EQ(product.surfaceID, composerSurfaceID());
    EXPECT_EQ(product.surfaceID.rfind("teams:", 0), 0u);
    EXPECT_EQ(product.revisionId, 7u);
    EXPECT_EQ(product.compose, (TeamsComposeSnapshot{.draft = "Yes ok",
                                                     .windowTitle = "Chat | Design review | Microsoft Teams",
                                                     .quotedPrefixEvidence = TeamsQuotedPrefixEvidence{"Grace: Ship?"}}));

    // Newest first; the control message is the host's; a content without author has no author
    // fragments; the empty-key containers are walked through.
    const std::vector<TeamsTranscriptMessageEvidence> messages{
        {Kind::authored, {}, {"Shipping it now"}, 1},
        {Kind::authored, {"Ada Lovelace"}, {"Yes, ", "all green"}, 2},
        {Kind::hostControl, {}, {"Ada Lovelace added Alan Turing to the chat."}, 3},
        {Kind::authored, {"Grace Hopper"}, {"Did the build pass?"}, 4},
    };
    EXPECT_EQ(product.contextEvidence, ProductEvidence::proven(messages, {}));

    const auto& surface = contracts->suggestionSurface;
    EXPECT_EQ(surface.surfaceID, product.surfaceID);
    EXPECT_EQ(surface.draft, "Yes ok");
    EXPECT_TRUE(surface.canInject);
    EXPECT_EQ(surface.proofKind, SuggestionSurfaceProofKind::live);
    EXPECT_EQ(surface.placement(), (SuggestionPlacement{.composeFrame = {300, 800, 800, 60},
                                                        .caretRect = {360, 818, 1, 20},
                                                        .remainingInlineWidth = 1100 - 361,
                                                        .lineHeight = 20,
                                                        .fontName = "Helvetica",
                                                        .fontSize = 14}));
    // The composer's own focus reads false: the application's focus chain ends in it.
    EXPECT_EQ(reader.boolAttribute("AXFocused", element("compose"), 0.02f), false);
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));

    // The raw caret at 18 is the draft's end.
    const auto read = adapter.liveComposeRead(optionalRoot(), 8, reader, std::nullopt);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->facts.rawDraft, "Grace: Ship?Yes ok");
    EXPECT_EQ(read->facts.selectedRange, (TeamsTextRange{18, 0}));
    EXPECT_EQ(read->facts.draftSelection, (TeamsTextRange{6, 0}));
    EXPECT_EQ(read->facts.placeholder, "Type a message");
    EXPECT_EQ(read->candidate.element, element("compose"));

    // The lease-free read gives the same and keeps the frames.
    const auto snapshot = adapter.surfaceValidationSnapshot(optionalRoot(), 7, reader);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->product, product);
    ASSERT_EQ(snapshot->contextText.size(), 4u);
    EXPECT_EQ(snapshot->contextText[0].frame, (SuggestionRect{320, 380, 600, 24}));
    EXPECT_EQ(snapshot->contextText[2].kind, Kind::hostControl);
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));
}

TEST_F(TeamsSurfaceAdapterTest, AKeystrokeReadTakesTheLeaseWithoutSearchingOrReadingTheChatPane) {
    launch("quoted-reply-compose.json");
    ASSERT_TRUE(adapter.surfaceContracts(optionalRoot(), 1));
    host->clearRequests();
    setValue("AXValue", ax::Value::string("Grace: Ship?Yes ok!"));
    setAttribute("paragraph-text", "AXValue", ax::Value::string("Yes ok!"));

    const auto state = adapter.suggestionSurfaceState(optionalRoot(), 2);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->draft, "Yes ok!");
    EXPECT_EQ(state->surfaceID, composerSurfaceID());
    EXPECT_EQ(finderRequests(), 0u);
    EXPECT_EQ(chatPaneRequests(), 0u);
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));

    // The lease-free state read searches, and still reads no chat pane.
    host->clearRequests();
    auto expected = *state;
    expected.revisionId = 3;
    EXPECT_EQ(adapter.suggestionSurfaceState(optionalRoot(), 3, reader), expected);
    EXPECT_GT(requests("application", "AXFocusedUIElement"), 0u);
    EXPECT_EQ(chatPaneRequests(), 0u);
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));
}

TEST_F(TeamsSurfaceAdapterTest, GenerationsFollowDropsNewLeasesAndSurfaceChanges) {
    launch("chat-compose.json");
    EXPECT_FALSE(adapter.suggestionSurfaceState(std::nullopt, 1));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{0, std::nullopt}));

    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 2));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));

    // Another window title is another surface of the same composer: committed one higher.
    setTitle("Chat | Release");
    const auto renamed = adapter.suggestionSurfaceState(optionalRoot(), 3);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->surfaceID, composerSurfaceID("Chat | Release"));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{2, 2}));

    // The same identifier changing between the first reads and the terminal check of a leased
    // read: the lease goes, the same call searches afresh and commits a new one.
    titlesInTurn({"Chat | Release", "Chat | Design review | Microsoft Teams"});
    const auto moved = adapter.suggestionSurfaceState(optionalRoot(), 4);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->surfaceID, composerSurfaceID("Chat | Release"));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{4, 4}));

    // On the fresh road the same change yields nothing and leaves no lease.
    EXPECT_FALSE(adapter.suggestionSurfaceState(std::nullopt, 5));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{5, std::nullopt}));
    titlesInTurn({"Chat | Release", "Chat | Design review | Microsoft Teams"});
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 6));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{5, std::nullopt}));
}

TEST_F(TeamsSurfaceAdapterTest, FocusLeavingTheLeasedComposerDropsTheLeaseAndSearchesAfresh) {
    launch("quoted-reply-compose.json");
    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    setAttribute("application", "AXFocusedUIElement", ax::Value::element(element("chat-list")));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 2));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{2, std::nullopt}));

    // A search needs the application's own focus or the composer's; the window's route alone
    // only renews a held lease.
    setAttribute("window", "AXFocusedUIElement", ax::Value::element(element("paragraph")));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 3));
    setAttribute("application", "AXFocusedUIElement", ax::Value::element(element("compose")));
    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 4));
    EXPECT_TRUE(TeamsNativeMacSurfaceLeasePolicy::focusedRouteConfirms(root(), element("compose"), reader));
    setAttribute("application", "AXFocusedUIElement", ax::Value::element(element("chat-list")));
    // From the window: its focused element lies inside the composer.
    EXPECT_TRUE(TeamsNativeMacSurfaceLeasePolicy::focusedRouteConfirms(root(), element("compose"), reader));
    removeAttribute("window", "AXFocusedUIElement");
    EXPECT_FALSE(TeamsNativeMacSurfaceLeasePolicy::focusedRouteConfirms(root(), element("compose"), reader));
}

TEST_F(TeamsSurfaceAdapterTest, AComposerOutsideTheFocusedWindowYieldsNothingOnBothRoads) {
    launch("chat-compose.json");
    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    setAttribute("compose", "AXWindow", ax::Value::element(element("web-area")));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 2));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{2, std::nullopt}));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 3));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{2, std::nullopt}));
}

TEST_F(TeamsSurfaceAdapterTest, TheCaretMustSitAtTheDraftEndWithinFourUnitsAfterAQuotedPrefix) {
    launch("quoted-reply-compose.json");
    struct Case {
        int64_t location;
        int64_t length;
        bool offered;
    };
    // Raw offsets: the draft "Yes ok" runs from 12 to 18.
    for (const auto& [location, length, offered] : {Case{18, 0, true}, Case{14, 0, true}, Case{13, 0, false},
                                                    Case{17, 1, false}}) {
        moveCaret(location, length);
        EXPECT_EQ(adapter.suggestionSurfaceState(optionalRoot(), 1).has_value(), offered) << location << "+" << length;
        // The read itself succeeds: the lease stays.
        EXPECT_EQ(lease().activeLeaseGeneration, std::optional<uint64_t>(1));
    }

    // Without a quoted prefix only the very end is.
    launch("chat-compose.json");
    TeamsNativeMacSurfaceAdapter fresh;
    EXPECT_TRUE(fresh.suggestionSurfaceState(optionalRoot(), 1));
    moveCaret(9);
    EXPECT_FALSE(fresh.suggestionSurfaceState(optionalRoot(), 2));
    EXPECT_TRUE(fresh.liveComposeRead(optionalRoot(), 2, reader, std::nullopt));
}

TEST_F(TeamsSurfaceAdapterTest, AMissingChatPaneStillGivesContracts) {
    launch("chat-compose.json");
    removeAttribute("chat-list", "AXDOMIdentifier");
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 1);
    ASSERT_TRUE(contracts);
    EXPECT_EQ(contracts->product.contextEvidence,
              ProductEvidence::unavailable({.reason = SurfaceContextUnavailableReason::sourceMissing}));
    EXPECT_EQ(contracts->product.compose.draft, "Looks good");
    EXPECT_FALSE(contracts->product.compose.quotedPrefixEvidence);

    // Without a placement the surface is still offered, to be placed later.
    removeAttribute("compose", "AXSelectedTextMarkerRange");
    const auto state = adapter.suggestionSurfaceState(optionalRoot(), 2);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->placement());
}

Candidate candidate(std::optional<std::string> nodeID, std::string domIdentifier, std::string placeholder,
                    std::string description = "Type a message", std::string role = "AXTextArea") {
    return Candidate{.element = AXUIElement::application(1),
                     .role = std::move(role),
                     .description = std::move(description),
                     .title = "",
                     .placeholder = std::move(placeholder),
                     .domIdentifier = std::move(domIdentifier),
                     .chromeAXNodeID = std::move(nodeID),
                     .frame = {0, 0, 10, 10}};
}

TEST(TeamsSurfaceIdentityTest, LeaseKeysFollowTheirPrecedence) {
    using Key = Identity::StableKey;
    struct Case {
        Candidate candidate;
        std::optional<Identity> identity;
    };
    const std::vector<Case> cases{
        {candidate(" 5127 ", "input", "Type"), Identity{"AXTextArea", Key::chromeAXNodeID("5127")}},
        {candidate(" ", " input ", "Type"), Identity{"AXTextArea", Key::domIdentifier("input")}},
        {candidate(std::nullopt, "", " Type a message\n"), Identity{"AXTextArea", Key::placeholder("Type a message")}},
        {candidate(std::nullopt, " ", "\t"), Identity{"AXTextArea", Key::focusedRoleOnly()}},
        {candidate("5127", "input", "Type", "desc", " \n"), std::nullopt},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(TeamsNativeMacSurfaceLeasePolicy::semanticIdentity(item.candidate), item.identity);
    }

    // The description keys no lease but names the surface.
    const auto first = candidate("5127", "input", "", "Chat with Grace");
    const auto second = candidate("5127", "input", "", "Chat with Ada");
    EXPECT_EQ(TeamsNativeMacSurfaceLeasePolicy::semanticIdentity(first),
              TeamsNativeMacSurfaceLeasePolicy::semanticIdentity(second));
    EXPECT_NE(TeamsSurfaceIdentity::surfaceID(first.chromeAXNodeID, first.role, first.description,
                                              first.domIdentifier, "Chat"),
              TeamsSurfaceIdentity::surfaceID(second.chromeAXNodeID, second.role, second.description,
                                              second.domIdentifier, "Chat"));
}

TEST(TeamsSurfaceIdentityTest, TheIdentifierHashesFivePartsEvenWhenAllAreEmpty) {
    EXPECT_EQ(TeamsSurfaceIdentity::surfaceID(std::nullopt, "", "", "", ""),
              "teams:" + SurfaceIdentityHash::stableHash("\x1F\x1F\x1F\x1F"));
    EXPECT_NE(TeamsSurfaceIdentity::surfaceID(std::nullopt, "", "", "", ""), "teams:cbf29ce484222325");
    // The node identifier is trimmed, the others taken as they are.
    EXPECT_EQ(TeamsSurfaceIdentity::surfaceID(" 7\n", "AXTextArea", "a", "b", "c"),
              "teams:" + SurfaceIdentityHash::stableHash("7\x1F"
                                                         "AXTextArea\x1F"
                                                         "a\x1F"
                                                         "b\x1F"
                                                         "c"));
    EXPECT_NE(TeamsSurfaceIdentity::surfaceID("7", "AXTextArea", " a", "b", "c"),
              TeamsSurfaceIdentity::surfaceID("7", "AXTextArea", "a", "b", "c"));
}

}  // namespace
}  // namespace corvaline
