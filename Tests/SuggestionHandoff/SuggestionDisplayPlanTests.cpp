#include "SuggestionHandoff/SuggestionDisplayPlan.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/HandoffFixtures.h"
#include "SuggestionHandoff/SuggestionAuthorizedInjection.h"
#include "SuggestionHandoff/SuggestionPhysicalDisplayClaim.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing_fixtures;

struct PlanCase {
    const char* label;
    std::string surfaceID = "slack:3f2a";
    std::string expectedDraft = "Thanks ";
    std::string suggestionText = "for the update";
    std::vector<std::string> units = {"for ", "the ", "update"};
    double width = 120;
    uint64_t tokenDisplayID = 3;
    uint64_t tokenRevision = 7;
    int64_t tokenUnit = 2;
    std::string tokenText = "the ";
    bool built;
};

class DisplayPlanMake : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DisplayPlanMake, RefusesPartsThatDisagree) {
    const PlanCase& c = GetParam();
    const auto nextToken = SuggestionAcceptanceToken::make(c.tokenDisplayID, "slack:3f2a", c.tokenRevision,
                                                           c.tokenUnit, c.tokenText);
    ASSERT_TRUE(nextToken.has_value());
    const auto plan = SuggestionDisplayPlan::make(3, c.surfaceID, 7, c.expectedDraft, c.suggestionText, c.units,
                                                  c.width, capture(*nextToken));
    EXPECT_EQ(plan.has_value(), c.built);
    if (plan) {
        EXPECT_EQ(plan->nextAcceptanceToken(), *nextToken);
        EXPECT_EQ(plan->acceptanceUnits(), c.units);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayPlanMake,
    ::testing::Values(PlanCase{.label = "valid", .built = true},
                      PlanCase{.label = "emptyExpectedDraft", .expectedDraft = "", .built = true},
                      PlanCase{.label = "zeroWidth", .width = 0, .built = true},
                      PlanCase{.label = "negativeZeroWidth", .width = -0.0, .built = true},
                      PlanCase{.label = "emptySurface", .surfaceID = "", .built = false},
                      PlanCase{.label = "emptySuggestion", .suggestionText = "", .built = false},
                      PlanCase{.label = "noUnits", .units = {}, .built = false},
                      PlanCase{.label = "emptyUnitThatStillJoins",
                               .units = {"for ", "", "the ", "update"},
                               .tokenUnit = 3,
                               .built = false},
                      PlanCase{.label = "unitsJoinToOtherText", .units = {"for ", "the ", "updat"}, .built = false},
                      PlanCase{.label = "unitsLongerThanText", .units = {"for ", "the ", "updates"}, .built = false},
                      PlanCase{.label = "unitsEqualOnlyAfterNormalization",
                               .suggestionText = "for the caf\u00E9",
                               .units = {"for ", "the ", "cafe\u0301"},
                               .built = false},
                      PlanCase{.label = "negativeWidth", .width = -0.5, .built = false},
                      PlanCase{.label = "infiniteWidth", .width = std::numeric_limits<double>::infinity(), .built = false},
                      PlanCase{.label = "nanWidth", .width = std::nan(""), .built = false},
                      PlanCase{.label = "tokenOfOtherDisplay", .tokenDisplayID = 4, .built = false},
                      PlanCase{.label = "tokenOfOtherRevision", .tokenRevision = 8, .built = false},
                      PlanCase{.label = "tokenNamesUnitPastTheEnd", .tokenUnit = 4, .tokenText = "update", .built = false},
                      PlanCase{.label = "tokenTextIsOtherUnit", .tokenUnit = 2, .tokenText = "for ", .built = false},
                      PlanCase{.label = "tokenNamesLastUnit", .tokenUnit = 3, .tokenText = "update", .built = true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SuggestionDisplayPlan, TokenForAnotherSurfaceIsRefused) {
    EXPECT_FALSE(SuggestionDisplayPlan::make(3, "slack:3f2a", 7, "", "ate", {"ate"}, 10,
                                             capture(token(3, 1, "ate", "slack:3f2b"))));
}

TEST(SuggestionDisplayPlan, DispatchReadinessDoesNotTakePartInEquality) {
    EXPECT_EQ(plan(SuggestionAcceptanceDispatchReadiness::ready),
              plan(SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof));
    const auto otherWidth = SuggestionDisplayPlan::make(3, "slack:3f2a", 7, "Thanks for the upd", "ate so much",
                                                        {"ate ", "so much"}, 81, capture(token(3, 1, "ate ")));
    EXPECT_NE(plan(), *otherWidth);
    const auto otherUnits = SuggestionDisplayPlan::make(3, "slack:3f2a", 7, "Thanks for the upd", "ate so much",
                                                        {"ate ", "so ", "much"}, 80, capture(token(3, 1, "ate ")));
    EXPECT_NE(plan(), *otherUnits);
}

TEST(SuggestionAcceptanceToken, RefusesEmptyPartsAndUnitsBelowOne) {
    EXPECT_TRUE(SuggestionAcceptanceToken::make(1, "slack:3f2a", 7, 1, "a"));
    EXPECT_FALSE(SuggestionAcceptanceToken::make(1, "", 7, 1, "a"));
    EXPECT_FALSE(SuggestionAcceptanceToken::make(1, "slack:3f2a", 7, 0, "a"));
    EXPECT_FALSE(SuggestionAcceptanceToken::make(1, "slack:3f2a", 7, -1, "a"));
    EXPECT_FALSE(SuggestionAcceptanceToken::make(1, "slack:3f2a", 7, 1, ""));
}

TEST(SuggestionAcceptanceToken, TextComparesAsBytes) {
    EXPECT_NE(token(1, 1, "caf\u00E9"), token(1, 1, "cafe\u0301"));
    EXPECT_NE(token(1, 1, "a"), token(1, 2, "a"));
    EXPECT_EQ(token(1, 1, "a"), token(1, 1, "a"));
}

TEST(SuggestionAuthorizedInjection, TextToInjectMustBeTheTailOfTheAcceptedText) {
    EXPECT_TRUE(SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 2, "ab", "b"));
    EXPECT_TRUE(SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 1, "ab", "ab"));
    EXPECT_FALSE(SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 1, "ab", "a"));
    EXPECT_FALSE(SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 1, "caf\u00E9", "e\u0301"));
    EXPECT_FALSE(SuggestionAuthorizedInjection::make(3, "", 7, 1, "ab", "b"));
    EXPECT_FALSE(SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 0, "ab", "b"));
    EXPECT_FALSE(SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 1, "", ""));
    EXPECT_FALSE(SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 1, "ab", ""));

    const auto injection = SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 2, "ab", "b");
    EXPECT_EQ(injection->acceptedText(), "ab");
    EXPECT_EQ(injection->textToInject(), "b");
    EXPECT_NE(*injection, *SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 1, "ab", "b"));
}

TEST(SuggestionPhysicalDisplayClaim, UnrestrictedClaimCarriesNothing) {
    const auto claim = SuggestionPhysicalDisplayClaim::unrestricted();
    EXPECT_EQ(claim.generation, 0u);
    EXPECT_EQ(claim.acceptanceEpoch, 0u);
    EXPECT_EQ(claim.targetProcessIdentifier, std::nullopt);
    EXPECT_EQ(claim.visibleAcceptanceToken, std::nullopt);
    SuggestionPhysicalDisplayClaim gated = claim;
    gated.visibleAcceptanceToken = token(3, 1, "ate ");
    EXPECT_NE(claim, gated);
}

}  // namespace
}  // namespace corvaline
