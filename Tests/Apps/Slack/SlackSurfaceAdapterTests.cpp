#include "Tests/Apps/Slack/SlackTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Author = SlackContextAuthorEvidence;
using ProductEvidence = SurfaceContextEvidence<SlackContextObservationEvidence>;

class SlackSurfaceAdapterTest : public testing::SlackSurfaceTest {
protected:
    static constexpr std::string_view channelTitle = "general (Channel) - Acme - Slack";

    static std::string channelSurfaceID(std::string_view title = channelTitle) {
        return SlackSurfaceIdentity::surfaceID("412", "AXTextArea", "Message #general", title);
    }

    // Requests that only a search of the tree makes.
    size_t finderRequests() const {
        size_t count = 0;
        for (const auto id : {"application", "window"}) {
            count += requests(id, "AXFocusedUIElement") + requests(id, "AXChildren");
        }
        return count;
    }

    SurfaceCandidateLeaseValidationSnapshot lease() const { return adapter.retainedSurfaceCandidateLeaseSnapshot(); }
};

TEST_F(SlackSurfaceAdapterTest, ContractsCarryTheRankedConversationTheUserAndThePlacement) {
    launch("channel-compose.json");
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 7);
    ASSERT_TRUE(contracts);
    const auto& product = contracts->product;
    EXPECT_EQ(product.surfaceID, channelSurfaceID());
    EXPECT_EQ(product.surfaceID.rfind("slack:", 0), 0u);
    EXPECT_EQ(product.revisionId, 7u);
    EXPECT_EQ(product.compose, (ComposeSnapshot{.draft = "Thanks for the upd",
                                                .hostEvidence = {.description = "Message #general",
                                                                 .windowTitle = std::string(channelTitle)}}));

    const auto* proven = product.contextEvidence.as<ProductEvidence::Proven>();
    ASSERT_TRUE(proven);
    // Top to bottom; the compact messages inherit the sender of the nearest named one above; the
    // link's text is a fragment, the image gives none; timestamps, the day divider and the
    // foreword are no messages.
    const std::vector<SlackContextBlockEvidence> blocks{
        {{"Did the deploy finish? See ", "the run"}, Author::explicit_({"Grace Hopper"}), 4},
        {{"Also the docs build"}, Author::compactContinuation({"Grace Hopper"}), 3},
        {{"and the changelog"}, Author::compactContinuation({"Grace Hopper"}), 2},
        {{"Checking now"}, Author::explicit_({"Ada Lovelace"}), 1},
    };
    EXPECT_EQ(proven->value.blocks, blocks);
    EXPECT_EQ(proven->value.currentUserIdentity, SlackCurrentUserIdentityEvidence::displayLabel({"User: Ada Lovelace"}));

    const auto& surface = contracts->suggestionSurface;
    EXPECT_EQ(surface.surfaceID, product.surfaceID);
    EXPECT_EQ(surface.draft, "Thanks for the upd");
    EXPECT_TRUE(surface.canInject);
    EXPECT_EQ(surface.proofKind, SuggestionSurfaceProofKind::live);
    EXPECT_EQ(surface.placement(),
              (SuggestionPlacement{.composeFrame = {120, 700, 840, 60},
                                   .caretRect = {276, 720, 1, 20},
                                   .remainingInlineWidth = 960 - 277,
                                   .lineHeight = 20,
                                   .fontName = "Helvetica",
                                   .fontSize = 15}));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));

    // The lease-free read of the same window reads the same and keeps the block frames.
    const auto snapshot = adapter.surfaceValidationSnapshot(optionalRoot(), 7, reader);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->product, product);
    ASSERT_EQ(snapshot->contextText.size(), 4u);
    EXPECT_EQ(snapshot->contextText[0].frame, (SuggestionRect{160, 322, 600, 24}));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));
}

TEST_F(SlackSurfaceAdapterTest, AKeystrokeReadTakesTheLeaseWithoutSearchingOrReadingTheConversation) {
    launch("channel-compose.json");
    ASSERT_TRUE(adapter.surfaceContracts(optionalRoot(), 1));
    host->clearRequests();
    setValue("AXValue", ax::Value::string("Thanks for the update"));

    const auto state = adapter.suggestionSurfaceState(optionalRoot(), 2);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->draft, "Thanks for the update");
    EXPECT_EQ(state->surfaceID, channelSurfaceID());
    EXPECT_EQ(finderRequests(), 0u);
    EXPECT_EQ(host->requestCount("AXDOMClassList"), 0u);
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));

    // The lease-free state read searches, and still reads no conversation.
    host->clearRequests();
    auto expected = *state;
    expected.revisionId = 3;
    EXPECT_EQ(adapter.suggestionSurfaceState(optionalRoot(), 3, reader), expected);
    EXPECT_GT(finderRequests(), 0u);
    EXPECT_EQ(host->requestCount("AXDOMClassList"), 0u);
}

TEST_F(SlackSurfaceAdapterTest, ATitleThatChangesDuringTheReadYieldsNothingAndDropsTheLease) {
    launch("channel-compose.json");
    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    ASSERT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));

    // Every read pair sees another title after its first read: on the lease road and again on
    // the fresh road behind it.
    titlesInTurn({std::string(channelTitle), "random", std::string(channelTitle), "random"});
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 2));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{2, std::nullopt}));

    // The lease-free read takes the same two-phase rule.
    titlesInTurn({std::string(channelTitle), "random"});
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 3, reader));
    EXPECT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 4, reader));
}

TEST_F(SlackSurfaceAdapterTest, AFixtureCanScriptTheNextReadsOfAnAttribute) {
    processIdentifier = desktop.launchFromJSON(R"({
  "application": {"processIdentifier": 6402, "bundleIdentifier": "com.tinyspeck.slackmacgap", "name": "Slack"},
  "root": {"id": "application", "attributes": {"AXRole": "AXApplication"},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "random"},
                  "inTurn": {"AXTitle": ["general", {"error": "cannotComplete"}]}}]}})");
    host = desktop.accessibility();
    const auto title = [&] { return reader.stringAttributeResult("AXTitle", element("window"), 0.05f); };
    EXPECT_EQ(title(), AXStringReadResult::available("general"));
    EXPECT_EQ(title(), AXStringReadResult::failure());
    EXPECT_EQ(title(), AXStringReadResult::available("random"));
    EXPECT_EQ(title(), AXStringReadResult::available("random"));
}

TEST_F(SlackSurfaceAdapterTest, GenerationsChangeExactlyWhenTheComposerOrItsSurfaceChanges) {
    launch("channel-compose.json");
    EXPECT_FALSE(adapter.suggestionSurfaceState(std::nullopt, 1));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{0, std::nullopt}));

    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 2));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));

    // Another conversation in the same composer: the lease road commits a new surface.
    setTitle("random");
    host->clearRequests();
    const auto moved = adapter.suggestionSurfaceState(optionalRoot(), 3);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->surfaceID, channelSurfaceID("random"));
    EXPECT_EQ(finderRequests(), 0u);
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{2, 2}));

    // A copy shares the lease.
    const auto copy = adapter;
    EXPECT_FALSE(copy.suggestionSurfaceState(std::nullopt, 4));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{3, std::nullopt}));

    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 5));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{4, 4}));

    // Focus lost: the lease road fails at the focus test, the fresh road finds no composer.
    host->modifyElement(processIdentifier, "compose", [](ax::SimulatedElement& compose) {
        compose.faults.insert_or_assign("AXFocused", ax::SimulatedFault{.error = ax::noValue});
    });
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 6));
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{5, std::nullopt}));
}

TEST_F(SlackSurfaceAdapterTest, AComposerInsideAThreadRowReadsOnlyItsRowAboveIt) {
    launch("thread-compose.json");
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 1);
    ASSERT_TRUE(contracts);
    EXPECT_EQ(contracts->product.compose.draft, "On it");
    EXPECT_EQ(contracts->product.surfaceID, SlackSurfaceIdentity::surfaceID("977", "AXTextArea", "Reply in thread", "general"));
    const auto* proven = contracts->product.contextEvidence.as<ProductEvidence::Proven>();
    ASSERT_TRUE(proven);
    const std::vector<SlackContextBlockEvidence> blocks{
        {{"The run is green now"}, Author::explicit_({"Grace Hopper"}), 1}};
    EXPECT_EQ(proven->value.blocks, blocks);
    EXPECT_EQ(proven->value.currentUserIdentity, SlackCurrentUserIdentityEvidence::displayLabel({"User: Ada Lovelace"}));
}

TEST_F(SlackSurfaceAdapterTest, AnUnreadableConversationIsEvidenceNotAFailedRead) {
    launch("channel-compose.json");
    fail("body-3-text", "AXValue");
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 1);
    ASSERT_TRUE(contracts);
    EXPECT_EQ(contracts->product.contextEvidence,
              ProductEvidence::unavailable({.reason = SurfaceContextUnavailableReason::readFailed}));
    const auto snapshot = adapter.surfaceValidationSnapshot(optionalRoot(), 1, reader);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->contextText.empty());
}

TEST_F(SlackSurfaceAdapterTest, OnlyACollapsedCaretAtTheDraftEndIsOffered) {
    launch("channel-compose.json");
    setValue("AXSelectedTextRange", ax::Value::range({4, 0}));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    EXPECT_FALSE(adapter.surfaceContracts(optionalRoot(), 1));
    // The facts were read and committed all the same.
    EXPECT_EQ(lease(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));
    setValue("AXSelectedTextRange", ax::Value::range({17, 1}));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 2));
    setValue("AXSelectedTextRange", ax::Value::range({18, 0}));
    EXPECT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 3));
}

}  // namespace
}  // namespace corvaline
