#include <gtest/gtest.h>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Active = AutocompleteSession::ActiveSuggestion;
using Plan = AutocompleteSession::DisplayPlan;
using testing::captureFor;

Active withLedger(std::vector<std::string> units) {
    Active active;
    active.appendAuthorizedUnits(units, "test", 1);
    return active;
}

TEST(AutocompleteDisplayPlanTest, AcceptedTextJoinsLeadingUnits) {
    const Plan plan{.acceptanceUnits = {"a", " b"}};
    EXPECT_EQ(plan.acceptedText(0), "");
    EXPECT_EQ(plan.acceptedText(1), "a");
    EXPECT_EQ(plan.acceptedText(2), "a b");
    EXPECT_EQ(plan.acceptedText(3), std::nullopt);
    EXPECT_EQ(plan.acceptedText(-1), std::nullopt);
}

TEST(AutocompleteDisplayPlanTest, ExactlyMatchesOnlyTheHandoffPlanOfferingItsNextUnit) {
    const Plan plan{.displayID = 4,
                    .surfaceID = "notes:1",
                    .revisionId = 9,
                    .expectedDraft = "Hi",
                    .suggestionText = " there you",
                    .acceptanceUnits = {" there", " you"},
                    .requiredInlineWidth = 12,
                    .acceptedUnitCount = 1};
    const auto handoff = [&](int64_t nextCount, std::string unit, uint64_t displayID = 4) {
        return *SuggestionDisplayPlan::make(displayID, "notes:1", 9, "Hi", " there you", {" there", " you"}, 12,
                                            captureFor(displayID, "notes:1", 9, nextCount, unit,
                                                       SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof));
    };
    EXPECT_TRUE(plan.exactlyMatches(handoff(2, " you")));
    // The right text with a count one too high.
    EXPECT_FALSE(plan.exactlyMatches(*SuggestionDisplayPlan::make(
        4, "notes:1", 9, "Hi", " there you", {" there", " you"}, 12, captureFor(4, "notes:1", 9, 3, " you"))));
    EXPECT_FALSE(plan.exactlyMatches(handoff(1, " there")));
    EXPECT_FALSE(plan.exactlyMatches(handoff(2, " you", 5)));

    Plan finished = plan;
    finished.acceptedUnitCount = 2;
    EXPECT_FALSE(finished.exactlyMatches(handoff(2, " you")));
}

TEST(AutocompleteAuthorizationLedgerTest, ConsumesAcrossEntriesAndRefusesWithoutChange) {
    Active active = withLedger({"Hello", " world"});
    EXPECT_EQ(active.authorizedVisibleSuggestionText.value(), "Hello world");

    EXPECT_TRUE(active.consumeAuthorizedPrefix("Hel"));
    EXPECT_EQ(active.remainingAuthorizedText(), "lo world");
    EXPECT_TRUE(active.consumeAuthorizedPrefix("lo w"));
    EXPECT_EQ(active.remainingAuthorizedText(), "orld");
    EXPECT_EQ(active.remainingAuthorizedAcceptanceUnits(), (std::vector<std::string>{"orld"}));
    EXPECT_EQ(active.nextAuthorizedAcceptanceUnit(), "orld");
    EXPECT_EQ(active.authorizedVisibleSuggestionText.value(), "orld");

    const Active before = active;
    EXPECT_FALSE(active.consumeAuthorizedPrefix("x"));
    EXPECT_EQ(active, before);
    EXPECT_TRUE(active.consumeAuthorizedPrefix(""));
    EXPECT_EQ(active, before);

    EXPECT_TRUE(active.consumeAuthorizedPrefix("orld"));
    EXPECT_EQ(active.nextAuthorizedAcceptanceUnit(), std::nullopt);
    EXPECT_EQ(active.authorizedVisibleSuggestionText.value(), std::nullopt);
}

TEST(AutocompleteAuthorizationLedgerTest, RestoresExactlyWhatWasConsumed) {
    Active active = withLedger({"Hello", " world"});
    ASSERT_TRUE(active.consumeAuthorizedPrefix("Hello w"));
    EXPECT_TRUE(active.restoreAuthorizedSuffix(" w"));
    EXPECT_EQ(active.remainingAuthorizedText(), " world");
    EXPECT_EQ(active.authorizedVisibleSuggestionText.value(), " world");
    EXPECT_FALSE(active.restoreAuthorizedSuffix("zz"));
    EXPECT_TRUE(active.restoreAuthorizedSuffix("Hello"));
    EXPECT_EQ(active.remainingAuthorizedText(), "Hello world");
}

TEST(AutocompleteAuthorizationLedgerTest, FailedRestoreLeavesTheLedgerAsItWas) {
    Active active = withLedger({"Hello", " world"});
    ASSERT_TRUE(active.consumeAuthorizedPrefix("Hello wor"));
    const Active before = active;
    // The last entry gives back " wor" before the first entry's "Hello" fails to end "xx".
    EXPECT_FALSE(active.restoreAuthorizedSuffix("xx wor"));
    EXPECT_EQ(active, before);
    EXPECT_EQ(active.remainingAuthorizedText(), "ld");
    // More than was ever consumed: both entries would be emptied, then text is left over.
    EXPECT_FALSE(active.restoreAuthorizedSuffix(">Hello wor"));
    EXPECT_EQ(active, before);
}

TEST(AutocompleteAuthorizationLedgerTest, RenderedUnitsOnlyExtendTheLedger) {
    Active active;
    EXPECT_TRUE(active.authorizeRenderedUnits({"Hello", " world"}, 1));
    EXPECT_EQ(active.remainingAuthorizedAcceptanceUnits(), (std::vector<std::string>{"Hello", " world"}));
    EXPECT_TRUE(active.authorizeRenderedUnits({"Hello"}, 2));
    EXPECT_EQ(active.authorizationLedger.size(), 2u);

    const Active before = active;
    EXPECT_FALSE(active.authorizeRenderedUnits({"Hello", " there"}, 3));
    EXPECT_EQ(active, before);
    EXPECT_FALSE(active.authorizeRenderedUnits({}, 3));
    EXPECT_FALSE(active.authorizeRenderedUnits({"Hello", ""}, 3));
    EXPECT_EQ(active, before);

    EXPECT_TRUE(active.authorizeRenderedUnits({"Hello", " world", "!"}, 4));
    EXPECT_EQ(active.authorizedVisibleSuggestionText.value(), "Hello world!");

    // Appending refuses a list holding an empty unit as a whole.
    active.appendAuthorizedUnits({"?", ""}, "test", 5);
    EXPECT_EQ(active.remainingAuthorizedText(), "Hello world!");
}

TEST(AutocompleteAuthorizationLedgerTest, VisibleTextAssignmentAlwaysReconcilesToTheLedger) {
    Active active;
    active.setAuthorizedVisibleSuggestionText("anything");
    EXPECT_EQ(active.authorizedVisibleSuggestionText.value(), std::nullopt);
    active = withLedger({"Hi"});
    active.setAuthorizedVisibleSuggestionText(std::nullopt);
    EXPECT_EQ(active.authorizedVisibleSuggestionText.value(), "Hi");
    EXPECT_FALSE(active.isReconcilingAuthorizationText);

    // An entry whose consumed text is not its prefix still counts in full.
    active.authorizationLedger.front().consumedPrefix = "x";
    EXPECT_EQ(active.remainingAuthorizedText(), "Hi");
}

TEST(AutocompleteAuthorizationLedgerTest, ExhaustedProgressivePrefixNeedsEveryCondition) {
    Active active;
    active.chunk0.modelState = AutocompleteSession::Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
    EXPECT_TRUE(active.exhaustedProgressivePrefixWithoutAnchor());

    Active withText = active;
    withText.chunk0.text = "x";
    Active withChunk1 = active;
    withChunk1.chunk1.text = "";
    Active withLedgerText = active;
    withLedgerText.appendAuthorizedUnits({"x"}, "test", 1);
    Active anchored = active;
    anchored.chunk0.modelState = AutocompleteSession::Chunk0ModelState::completed();
    Active topUpPending = active;
    topUpPending.chunk1.modelState = AutocompleteSession::Chunk1ModelState::provenPrefixWithoutCompletedAnchor();
    for (const Active& other : {withText, withChunk1, withLedgerText, anchored, topUpPending}) {
        EXPECT_FALSE(other.exhaustedProgressivePrefixWithoutAnchor());
    }
}

}  // namespace
}  // namespace corvaline
