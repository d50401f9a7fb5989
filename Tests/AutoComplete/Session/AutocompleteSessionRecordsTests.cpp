#include <gtest/gtest.h>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Session/AutocompleteModelRequest.h"
#include "AutoComplete/Session/AutocompleteSessionConfiguration.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::handoffPlan;

TEST(AutocompleteSessionConfigurationTest, ClampsBuiltPoliciesAndUnitsButKeepsAGivenPolicy) {
    for (int64_t tokens : {0, -4}) {
        const AutocompleteSessionConfiguration configuration(tokens, 0);
        EXPECT_EQ(configuration.defaultGenerationPolicy().maxChunkTokens, 1);
        EXPECT_EQ(configuration.maxVisibleAcceptanceUnits(), 1);
    }
    const AutocompleteGenerationPolicy given{.maxChunkTokens = -2};
    const AutocompleteSessionConfiguration configuration(5, 4, given);
    EXPECT_EQ(configuration.defaultGenerationPolicy(), given);
    EXPECT_EQ(configuration.maxVisibleAcceptanceUnits(), 4);
    EXPECT_EQ(configuration.surfaceSettlementPolicy(), AutocompleteSurfaceSettlementPolicy::premium());
    EXPECT_EQ(AutocompleteSessionConfiguration::defaultGenerationPolicy(0).maxChunkTokens, 1);

    const AutocompleteSurfaceSettlementPolicy premium = AutocompleteSurfaceSettlementPolicy::premium();
    EXPECT_EQ(premium.minimumRetryDelayNanoseconds(), 35'000'000u);
    EXPECT_EQ(premium.viewportFullContextRecoveryQuietPeriodNanoseconds(), 180'000'000u);
    EXPECT_EQ(premium.firstSurfaceAcquisitionRetryLimit(), 3);
    EXPECT_EQ(premium.textMutationLaggingReadRetryLimit(), 12);
    EXPECT_EQ(premium.missingTextMutationReadRecoveryRetryLimit(), 8);
    EXPECT_EQ(premium.placementReadinessRetryLimit(), 24);
    EXPECT_EQ(premium.geometryStabilityRetryLimit(), 4);
    EXPECT_EQ(premium.postResolutionStaleReadRetryLimit(), 4);
}

TEST(AutocompleteSessionUpdateTest, TabCaptureFollowsTheDisplayWhenAbsentAndCountsAreNeverNegative) {
    const SuggestionDisplayPlan plan = handoffPlan(1, "s", 1, "Hi", {" there"});
    const auto made = [](AutocompleteDisplayUpdate display, int64_t count = 0) {
        return AutocompleteSessionUpdate::make({.display = std::move(display),
                                                .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                                .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                                .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                                .newlyOfferedAcceptanceUnitCount = count});
    };
    EXPECT_EQ(made(AutocompleteDisplayUpdate::show(plan)).tabCapture, AutocompleteTabCaptureUpdate::unavailable());
    EXPECT_EQ(made(AutocompleteDisplayUpdate::clear()).tabCapture, AutocompleteTabCaptureUpdate::unavailable());
    EXPECT_EQ(made(AutocompleteDisplayUpdate::unchanged()).tabCapture, AutocompleteTabCaptureUpdate::unchanged());
    EXPECT_EQ(made(AutocompleteDisplayUpdate::unchanged(), -3).newlyOfferedAcceptanceUnitCount, 0);
    EXPECT_EQ(made(AutocompleteDisplayUpdate::unchanged(), 2).newlyOfferedAcceptanceUnitCount, 2);
}

TEST(AutocompleteSessionUpdateTest, FixedShapesDifferInCachePolicyAndReadScope) {
    struct Shape {
        AutocompleteSessionUpdate update;
        AutocompleteDisplayUpdate display;
        AutocompleteModelSchedulingPolicy scheduling;
        AutocompleteCancellationCachePolicy cache;
        AutocompleteReadScope scope;
        AutocompleteTabCaptureUpdate tabCapture;
    };
    using enum AutocompleteModelSchedulingPolicy;
    using enum AutocompleteCancellationCachePolicy;
    using enum AutocompleteReadScope;
    const Shape shapes[] = {
        {AutocompleteSessionUpdate::unchanged(), AutocompleteDisplayUpdate::unchanged(), preserveActiveRequest,
         invalidateCache, surfaceOnly, AutocompleteTabCaptureUpdate::unchanged()},
        {AutocompleteSessionUpdate::clear(), AutocompleteDisplayUpdate::clear(), cancelActiveRequest, preserveCache,
         surfaceOnly, AutocompleteTabCaptureUpdate::unavailable()},
        {AutocompleteSessionUpdate::clearHard(), AutocompleteDisplayUpdate::clear(), cancelActiveRequest,
         invalidateCache, fullContext, AutocompleteTabCaptureUpdate::unavailable()},
    };
    for (const Shape& shape : shapes) {
        EXPECT_EQ(shape.update.display, shape.display);
        EXPECT_EQ(shape.update.modelRequest, std::nullopt);
        EXPECT_EQ(shape.update.modelSchedulingPolicy, shape.scheduling);
        EXPECT_EQ(shape.update.cancellationCachePolicy, shape.cache);
        EXPECT_EQ(shape.update.surfaceProof, std::nullopt);
        EXPECT_EQ(shape.update.clearSurfaceID, std::nullopt);
        EXPECT_EQ(shape.update.requiredReadScope, shape.scope);
        EXPECT_EQ(shape.update.tabCapture, shape.tabCapture);
        EXPECT_EQ(shape.update.exactPhysicalAcceptanceSettlement, AutocompleteExactPhysicalAcceptanceSettlement::unchanged());
        EXPECT_EQ(shape.update.routingOutcome, AutocompleteSessionRoutingOutcome::standard);
        EXPECT_EQ(shape.update.newlyOfferedAcceptanceUnitCount, 0);
        EXPECT_TRUE(shape.update.decisions.empty());
    }
    EXPECT_EQ(autocompleteCancellationCachePolicy("preserveCache"), preserveCache);
    EXPECT_EQ(autocompleteReadScope("fullContext"), fullContext);
    EXPECT_EQ(autocompleteSessionRoutingOutcome("surfaceOnlyDraftDiverged"),
              AutocompleteSessionRoutingOutcome::surfaceOnlyDraftDiverged);
    EXPECT_EQ(autocompleteReadScope("FullContext"), std::nullopt);
}

TEST(AutocompleteSessionDecisionTest, NeverRunsOrStoresItsFieldMap) {
    bool ran = false;
    const AutocompleteSessionDecision decision("model.initialRequest", [&ran] {
        ran = true;
        return AutocompleteSessionDecision::Fields{{"draft", "secret"}};
    });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(decision.fields().empty());
    EXPECT_EQ(decision, AutocompleteSessionDecision("model.initialRequest"));
}

TEST(AutocompleteModelRequestTest, ClampsTokensAndComparesPromptsByBytesAndSurfacesAsStrings) {
    const AutocompleteModelRequest request =
        AutocompleteModelRequest::withMaxTokens(1, "notes:1", 2, std::nullopt, "caf\u00E9", "caf\u00E9", std::nullopt, 0);
    EXPECT_EQ(request.generationPolicy.maxChunkTokens, 1);
    EXPECT_EQ(request.maxTokens(), 1);

    AutocompleteModelRequest decomposed = request;
    decomposed.prompt = "cafe\u0301";
    EXPECT_NE(request, decomposed);

    AutocompleteModelRequest otherSurfaceForm = request;
    otherSurfaceForm.surfaceID = "notes:1";
    EXPECT_EQ(request, otherSurfaceForm);
    AutocompleteModelRequest canonicalSurface = request;
    canonicalSurface.surfaceID = "caf\u00E9";
    AutocompleteModelRequest decomposedSurface = request;
    decomposedSurface.surfaceID = "cafe\u0301";
    EXPECT_EQ(canonicalSurface, decomposedSurface);

    AutocompleteModelRequest noSuffix = request;
    noSuffix.requiredPromptSuffix.reset();
    EXPECT_NE(request, noSuffix);
}

TEST(SuggestionOpportunityTest, FreshIdentifiersAreDistinctUUIDs) {
    const SuggestionOpportunity::ID first;
    const SuggestionOpportunity::ID second;
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rawValue.size(), 36u);
    EXPECT_EQ(AutocompleteOpportunityID::physical(first), AutocompleteOpportunityID::physical(first));
    EXPECT_NE(AutocompleteOpportunityID::physical(first), AutocompleteOpportunityID::sessionGenerated(1));
}

}  // namespace
}  // namespace corvaline
