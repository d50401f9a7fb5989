#include "Apps/Slack/Extraction/SlackNativeMacSurfaceAdapter.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Identity = SlackNativeMacSurfaceSemanticIdentity;
using Key = Identity::StableKey;
using Observation = SurfaceContextEvidence<SlackContextObservation>;

TEST(SlackSurfaceIdentityTest, TheIdentifierHashesTheTrimmedNodeIdentifierRoleDescriptionAndTitle) {
    EXPECT_EQ(SlackSurfaceIdentity::surfaceID(std::nullopt, "AXTextArea", "", ""), "slack:8ad7f6fd18f7b17f");
    EXPECT_EQ(SlackSurfaceIdentity::surfaceID("", "AXTextArea", "", ""), "slack:8ad7f6fd18f7b17f");
    const auto plain = SlackSurfaceIdentity::surfaceID("412", "AXTextArea", "Message #general", "general");
    EXPECT_EQ(SlackSurfaceIdentity::surfaceID("  412\n", "AXTextArea", "Message #general", "general"), plain);
    EXPECT_NE(SlackSurfaceIdentity::surfaceID("412", "AXTextArea", "Message #general", "random"), plain);
    EXPECT_NE(SlackSurfaceIdentity::surfaceID("413", "AXTextArea", "Message #general", "general"), plain);
}

TEST(SlackSurfaceIdentityTest, CurrentnessIsACollapsedCaretAtTheEndOfTheDraft) {
    struct Case {
        std::string rawDraft;
        SlackComposeTextRange range;
        bool collapsedAtEnd;
    };
    const std::vector<Case> cases{
        {"", {0, 0}, true},
        {"ab", {2, 0}, true},
        {"ab", {2, 1}, false},
        {"ab", {1, 0}, false},
        {"\n\n", {0, 0}, true},
        {"\n\n", {1, 0}, false},
        {"\n\n", {2, 0}, true},
        {"\r\n", {0, 0}, false},
        {"\r\n", {2, 0}, true},
        {"a\n", {2, 0}, true},
        {"\n", {1, 1}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.rawDraft) + " at " + std::to_string(test.range.location));
        const auto draft = SlackComposeCurrentness::slackDraft(test.rawDraft);
        EXPECT_EQ(SlackComposeCurrentness::isCollapsedAtDraftEnd(test.range, test.rawDraft, draft), test.collapsedAtEnd);
    }
    // A carriage return before a line feed is one character, and neither of the two.
    EXPECT_EQ(SlackComposeCurrentness::slackDraft("\r\n"), "\r\n");
    EXPECT_EQ(SlackComposeCurrentness::slackDraft("\n\r\n"), "\n\r\n");
    EXPECT_EQ(SlackComposeCurrentness::slackDraft("\n\r"), "");
    EXPECT_EQ(SlackComposeCurrentness::slackDraft("\n\n"), "");
}

TEST(SlackSurfaceIdentityTest, TheStableKeyPrefersTheNodeIdentifierThenTheDescription) {
    using Candidate = SlackFocusedEditableFinder::FocusedEditableCandidate;
    const auto identity = [](std::string role, std::string description, std::optional<std::string> nodeID) {
        return SlackNativeMacSurfaceLeasePolicy::semanticIdentity(Candidate{.element = AXUIElement::application(0),
                                                                            .role = role,
                                                                            .description = description,
                                                                            .frame = {0, 0, 1, 1},
                                                                            .chromeAXNodeID = nodeID});
    };
    EXPECT_EQ(identity("AXTextArea", " Message \n", " 412 "),
              (Identity{.role = "AXTextArea", .description = "Message", .stableKey = Key::chromeAXNodeID("412")}));
    EXPECT_EQ(identity("AXTextArea", " Message ", "  "),
              (Identity{.role = "AXTextArea", .description = "Message", .stableKey = Key::description("Message")}));
    EXPECT_EQ(identity("AXTextArea", "", std::nullopt),
              (Identity{.role = "AXTextArea", .description = "", .stableKey = Key::focusedRoleOnly()}));
    EXPECT_EQ(identity("AXTextArea", "", std::nullopt), identity(" AXTextArea", "\n", std::nullopt));
    EXPECT_EQ(identity(" \n", "Message", "412"), std::nullopt);
}

class SlackSurfaceBuildersTest : public ::testing::Test {
protected:
    static SlackComposeFacts facts(std::string rawDraft, SlackComposeTextRange range) {
        return SlackComposeFacts{.surfaceID = " slack:1f ",
                                 .revisionId = 9,
                                 .role = "AXTextArea",
                                 .description = " Message #general ",
                                 .windowTitle = "general",
                                 .rawDraft = std::move(rawDraft),
                                 .selectedRange = range,
                                 .ghostPlacementArea = std::nullopt,
                                 .contextEvidence = Observation::notRead()};
    }
};

TEST_F(SlackSurfaceBuildersTest, BuildersOfferTheSlackDraftAtItsEnd) {
    for (const auto& [location, offered] : std::vector<std::pair<int64_t, bool>>{{0, true}, {1, false}, {2, true}}) {
        SCOPED_TRACE(location);
        const auto read = facts("\n\n", {location, 0});
        const auto state = SlackSuggestionSurfaceStateBuilder::build(read);
        const auto contract = SlackSurfaceProductContractBuilder::build(read);
        ASSERT_EQ(state.has_value(), offered);
        ASSERT_EQ(contract.has_value(), offered);
        if (!offered) continue;
        EXPECT_EQ(state->draft, "");
        EXPECT_EQ(state->surfaceID, "slack:1f");
        EXPECT_EQ(state->placementReadiness, SuggestionPlacementReadiness::retryableUnavailable());
        EXPECT_EQ(contract->compose.draft, "");
        // The description stands as read.
        EXPECT_EQ(contract->compose.hostEvidence.description, " Message #general ");
    }
    auto blank = facts("ab", {2, 0});
    blank.surfaceID = " \n";
    EXPECT_FALSE(SlackSuggestionSurfaceStateBuilder::build(blank));
    EXPECT_FALSE(SlackSurfaceProductContractBuilder::build(blank));
}

TEST_F(SlackSurfaceBuildersTest, TheContractDropsBlockFramesAndKeepsTheEvidenceCase) {
    auto read = facts("ab", {2, 0});
    const SlackContextObservation observation{
        .blocks = {{.rawTextFragments = {"hi"},
                    .authorEvidence = SlackContextAuthorEvidence::explicit_({"Grace"}),
                    .frame = {1, 2, 3, 4},
                    .proximityRank = 1}},
        .currentUserIdentity = SlackCurrentUserIdentityEvidence::unresolved()};
    read.contextEvidence = Observation::partial(observation, SurfaceContextReadProof{},
                                                SurfaceContextOmission::leadingFactsOutsideReadCapacity);
    const auto contract = SlackSurfaceProductContractBuilder::build(read);
    ASSERT_TRUE(contract);
    using ProductEvidence = SurfaceContextEvidence<SlackContextObservationEvidence>;
    EXPECT_EQ(contract->contextEvidence,
              ProductEvidence::partial(
                  SlackContextObservationEvidence{
                      .blocks = {{{"hi"}, SlackContextAuthorEvidence::explicit_({"Grace"}), 1}},
                      .currentUserIdentity = SlackCurrentUserIdentityEvidence::unresolved()},
                  SurfaceContextReadProof{}, SurfaceContextOmission::leadingFactsOutsideReadCapacity));

    // A proven empty conversation still carries the current user; unread stays unread.
    using Blocks = SlackComposeFactExtractor::BlockEvidence;
    const auto user = SlackCurrentUserIdentityEvidence::displayLabel({"User: Ada"});
    EXPECT_EQ(SlackComposeFactExtractor::observationEvidence(Blocks::provenEmpty({}), user),
              Observation::proven(SlackContextObservation{.blocks = {}, .currentUserIdentity = user}, {}));
    EXPECT_EQ(SlackComposeFactExtractor::observationEvidence(Blocks::notRead(), user), Observation::notRead());
}

}  // namespace
}  // namespace corvaline
