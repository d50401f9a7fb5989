// The coordinator's construction floors and the plain values its refresh requests are made of.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Tests/Application/Runtime/Pipeline/Coordinator/CoordinatorTestSupport.h"

namespace corvaline::coordinator_testing {
namespace CORVALINE_FILE_LOCAL {

using Policy = StableWritingProjectionRefreshPolicy;
using Reason = RuntimeSurfaceProofRefreshReason;
using Scope = AutocompleteReadScope;

constexpr uint64_t ms = 1'000'000;

std::shared_ptr<Coordinator> makeCoordinator(std::shared_ptr<FakeRuntimePipeline> pipeline, uint64_t delay, int64_t limit) {
    // Held here, since the coordinator holds its owner weakly.
    static const std::shared_ptr<TestCoordinatorOwner> owner = std::make_shared<TestCoordinatorOwner>();
    return Coordinator::make(Coordinator::Arguments{
        .app = std::make_shared<testing::TestRuntimeApp>(),
        .runtime = owner,
        .engine = std::move(pipeline),
        .diagnosticNamespace = "notes",
        .appBundleId = std::string("com.apple.Notes"),
        .defaultRefreshDelayNanoseconds = delay,
        .firstSurfaceAcquisitionRetryLimit = limit,
    });
}

TEST(RuntimeAutocompleteCoordinatorConstruction, RequestedTimingsAreRaisedToTheSettlementPolicyFloors) {
    TestExecutor executor;
    for (const uint64_t delay : {uint64_t{0}, 35 * ms - 1, 35 * ms, 50 * ms}) {
        SCOPED_TRACE(delay);
        auto coordinator = makeCoordinator(std::make_shared<FakeRuntimePipeline>(), delay, 3);
        EXPECT_EQ(coordinator->defaultRefreshDelayNanoseconds(), std::max(delay, 35 * ms));
    }
    for (const auto& [requested, expected] : {std::pair<int64_t, int64_t>{0, 3}, {2, 3}, {-1, 3}, {5, 5}}) {
        SCOPED_TRACE(requested);
        auto coordinator = makeCoordinator(std::make_shared<FakeRuntimePipeline>(), 35 * ms, requested);
        EXPECT_EQ(coordinator->firstSurfaceAcquisitionRetryLimit(), expected);
    }
    auto coordinator = makeCoordinator(std::make_shared<FakeRuntimePipeline>(), 0, 0);
    EXPECT_EQ(coordinator->viewportFullContextRecoveryQuietPeriodNanoseconds(), 180 * ms);
    EXPECT_EQ(coordinator->refreshGeneration(), 1u);
    EXPECT_EQ(coordinator->nextPendingRefreshId(), 1u);
    EXPECT_FALSE(coordinator->pendingRefresh().has_value());
    EXPECT_FALSE(coordinator->displaySettlementRetryState().has_value());
    EXPECT_EQ(coordinator->refreshEventName(".scheduled"), "runtimePipeline.notesRefresh.scheduled");
    EXPECT_EQ(coordinator->surfaceProofRefreshEventName(".pendingRefreshSkipped"),
              "runtimePipeline.notesSurfaceProofRefresh.pendingRefreshSkipped");
}

TEST(RuntimeAutocompleteCoordinatorConstruction, InstallsALeaseExpirationHandlerThatHoldsItWeakly) {
    TestExecutor executor;
    auto pipeline = std::make_shared<FakeRuntimePipeline>();
    auto coordinator = makeCoordinator(pipeline, 0, 0);
    ASSERT_EQ(pipeline->leaseExpirationHandlerInstallations, 1);
    ASSERT_TRUE(pipeline->leaseExpirationHandler);
    const WritingProjectionLeaseRevalidationRequirement requirement{.generation = 4, .surfaceID = "notes:compose"};
    pipeline->leaseExpirationHandler(requirement);
    std::weak_ptr<Coordinator> weak = coordinator;
    coordinator.reset();
    EXPECT_TRUE(weak.expired()) << "the pipeline's handler must not keep the coordinator alive";
    pipeline->leaseExpirationHandler(requirement);
}

TEST(RuntimeAutocompleteRefreshVocabulary, MergedReadIntentsReadAtLeastWhatEitherAsked) {
    const struct {
        Intent existing, incoming, merged;
    } cases[] = {
        {Intent::surfaceOnly, Intent::pipelinePreferred, Intent::pipelinePreferred},
        {Intent::surfaceOnly, Intent::surfaceOnly, Intent::surfaceOnly},
        {Intent::pipelinePreferred, Intent::fullContext, Intent::fullContext},
        {Intent::fullContext, Intent::surfaceOnly, Intent::fullContext},
        {Intent::pipelinePreferred, Intent::pipelinePreferred, Intent::pipelinePreferred},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(c.existing)) + "+" + std::string(name(c.incoming)));
        EXPECT_EQ(RuntimeAutocompleteRefreshMergePolicy::mergedReadIntent(c.existing, c.incoming), c.merged);
    }
}

TEST(RuntimeAutocompleteRefreshVocabulary, TheEffectiveScopeIsFullContextUntilASurfaceWasProven) {
    for (const Intent intent : {Intent::pipelinePreferred, Intent::surfaceOnly, Intent::fullContext}) {
        SCOPED_TRACE(name(intent));
        EXPECT_EQ(effectiveScope(intent, Scope::surfaceOnly, false), Scope::fullContext);
    }
    EXPECT_EQ(effectiveScope(Intent::pipelinePreferred, Scope::surfaceOnly, true), Scope::surfaceOnly);
    EXPECT_EQ(effectiveScope(Intent::pipelinePreferred, Scope::fullContext, true), Scope::fullContext);
    EXPECT_EQ(effectiveScope(Intent::surfaceOnly, Scope::fullContext, true), Scope::surfaceOnly);
    EXPECT_EQ(effectiveScope(Intent::fullContext, Scope::surfaceOnly, true), Scope::fullContext);

    using Validation = RuntimeAutocompleteRefreshReadIntentValidation;
    EXPECT_EQ(Validation::effectiveScope(Scope::surfaceOnly, true, false), Scope::fullContext);
    EXPECT_EQ(Validation::effectiveScope(Scope::fullContext, true, true), Scope::surfaceOnly);
    EXPECT_EQ(Validation::effectiveScope(Scope::fullContext, false, true), Scope::fullContext);
}

TEST(RuntimeAutocompleteRefreshVocabulary, DisplaySettlementDelaysGrowWithTheEpisodeAndSaturate) {
    const uint64_t d = 35 * ms;
    const struct {
        int64_t attempt;
        uint64_t expected;
    } cases[] = {{1, d}, {4, d}, {5, 3 * d}, {12, 3 * d}, {13, 6 * d}, {0, 6 * d}, {-2, 6 * d}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_EQ(RuntimeAutocompleteRefreshDelayPolicy::displaySettlementDelay(c.attempt, Timing::normal, d), c.expected);
        EXPECT_EQ(RuntimeAutocompleteRefreshDelayPolicy::displaySettlementDelay(c.attempt, Timing::typingFlow, d), 0u);
    }
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(RuntimeAutocompleteRefreshDelayPolicy::displaySettlementDelay(5, Timing::normal, max / 3 + 1), max);
    EXPECT_EQ(RuntimeAutocompleteRefreshDelayPolicy::displaySettlementDelay(13, Timing::normal, max / 6 + 1), max);
    EXPECT_EQ(RuntimeAutocompleteRefreshDelayPolicy::displaySettlementDelay(13, Timing::normal, max / 6), max / 6 * 6);
    EXPECT_EQ(RuntimeAutocompleteRefreshDelayPolicy::displaySettlementDelay(2, Timing::normal, max), max);
}

TEST(RuntimeAutocompleteRefreshVocabulary, EachPurposeGivesTheSurfaceOnlyPolicyOfItsRow) {
    // Columns: no surface-proof reason, viewportChanged, another reason (each other reason is
    // checked).
    const struct {
        const char* what;
        Purpose purpose;
        Policy none, viewport, other;
    } rows[] = {
        {"text settlement preserving", Purpose::textSettlement(true), Policy::useIfProven, Policy::useIfProven,
         Policy::invalidate},
        {"text settlement", Purpose::textSettlement(false), Policy::invalidate, Policy::invalidate, Policy::invalidate},
        {"placement start", Purpose::placementSettlement(true), Policy::suspendIfFrameBacked,
         Policy::suspendIfFrameBacked, Policy::invalidate},
        {"placement continuation", Purpose::placementSettlement(false), Policy::suspendIfFrameBacked,
         Policy::suspendIfFrameBacked, Policy::invalidate},
        {"geometry start", Purpose::geometrySettlement(true), Policy::suspendIfFrameBacked, Policy::suspendIfFrameBacked,
         Policy::invalidate},
        {"geometry continuation", Purpose::geometrySettlement(false), Policy::suspendIfFrameBacked,
         Policy::suspendIfFrameBacked, Policy::invalidate},
        {"text mutation", Purpose::textMutation(), Policy::useIfProven, Policy::useIfProven, Policy::invalidate},
        {"surface proof", Purpose::surfaceProof(), Policy::invalidate, Policy::suspendIfFrameBacked, Policy::invalidate},
        {"acceptance", Purpose::acceptance(), Policy::invalidate, Policy::invalidate, Policy::invalidate},
        {"full-context recovery", Purpose::fullContextRecovery(), Policy::invalidate, Policy::invalidate,
         Policy::invalidate},
        {"retry", Purpose::retry(), Policy::invalidate, Policy::invalidate, Policy::invalidate},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.purpose.stableWritingProjectionRefreshPolicy(std::nullopt), row.none);
        EXPECT_EQ(row.purpose.stableWritingProjectionRefreshPolicy(Reason::viewportChanged), row.viewport);
        for (const Reason other : {Reason::appSwitch, Reason::mouseFocusChanged, Reason::caretMoved,
                                   Reason::nonTextKeyCommand, Reason::hostTextSettled}) {
            SCOPED_TRACE(name(other));
            EXPECT_EQ(row.purpose.stableWritingProjectionRefreshPolicy(other), row.other);
        }
    }
}

TEST(RuntimeAutocompleteRefreshVocabulary, PurposesDescribeThemselvesAndRankByPriority) {
    const struct {
        Purpose purpose;
        const char* description;
        RuntimeAutocompleteRefreshPriority priority;
    } cases[] = {
        {Purpose::textSettlement(true), "textSettlement", RuntimeAutocompleteRefreshPriority::retry},
        {Purpose::textSettlement(false), "textSettlement", RuntimeAutocompleteRefreshPriority::retry},
        {Purpose::placementSettlement(true), "placementSettlementStart", RuntimeAutocompleteRefreshPriority::retry},
        {Purpose::placementSettlement(false), "placementSettlementContinuation", RuntimeAutocompleteRefreshPriority::retry},
        {Purpose::geometrySettlement(true), "geometrySettlementStart", RuntimeAutocompleteRefreshPriority::retry},
        {Purpose::geometrySettlement(false), "geometrySettlementContinuation", RuntimeAutocompleteRefreshPriority::retry},
        {Purpose::textMutation(), "textMutation", RuntimeAutocompleteRefreshPriority::textMutation},
        {Purpose::acceptance(), "acceptance", RuntimeAutocompleteRefreshPriority::acceptance},
        {Purpose::surfaceProof(), "surfaceProof", RuntimeAutocompleteRefreshPriority::surfaceProof},
        {Purpose::fullContextRecovery(), "fullContextRecovery", RuntimeAutocompleteRefreshPriority::retry},
        {Purpose::retry(), "retry", RuntimeAutocompleteRefreshPriority::retry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.purpose.diagnosticDescription(), c.description);
        EXPECT_EQ(priority(c.purpose), c.priority);
    }
    EXPECT_NE(Purpose::placementSettlement(true), Purpose::placementSettlement(false)) << "the flag takes part";
    EXPECT_NE(Purpose::placementSettlement(true), Purpose::geometrySettlement(true));
    EXPECT_LT(rawValue(RuntimeAutocompleteRefreshPriority::acceptance), rawValue(RuntimeAutocompleteRefreshPriority::textMutation));
}

TEST(RuntimeAutocompleteRefreshVocabulary, RawValuesParseOnlyTheirOwnRange) {
    for (int64_t raw = 0; raw <= 3; ++raw) {
        const auto parsed = runtimeAutocompleteRefreshPriority(raw);
        ASSERT_TRUE(parsed.has_value()) << raw;
        EXPECT_EQ(rawValue(*parsed), raw);
    }
    EXPECT_EQ(runtimeAutocompleteRefreshPriority(4), std::nullopt);
    EXPECT_EQ(runtimeAutocompleteRefreshPriority(-1), std::nullopt);

    for (const Intent intent : {Intent::pipelinePreferred, Intent::surfaceOnly, Intent::fullContext}) {
        EXPECT_EQ(runtimeAutocompleteRefreshReadIntent(name(intent)), intent);
    }
    for (const char* raw : {"full", "", "SurfaceOnly", "fullContext "}) {
        EXPECT_EQ(runtimeAutocompleteRefreshReadIntent(raw), std::nullopt) << raw;
    }
}

TEST(RuntimeAutocompleteRefreshVocabulary, RetryReasonsNameTheRetriedRefresh) {
    using Retry = HostTextMutationRetryReason;
    EXPECT_EQ(diagnosticDescription(Retry::hostRead), "hostTextMutationReadRetry");
    EXPECT_EQ(diagnosticDescription(Retry::hostCommit), "hostTextMutationCommitRetry");
    EXPECT_EQ(diagnosticDescription(Retry::surfaceProofRead), "surfaceProofHostTextMutationReadRetry");
    EXPECT_EQ(diagnosticDescription(Retry::surfaceApply), "surfaceApplyHostTextMutationCommitRetry");
    // Every commit retry but the host's own is named after its stage.
    for (const Retry reason : {Retry::surfaceProofMissingDecision, Retry::surfaceProofTextDecision,
                               Retry::surfaceProofPlacementDecision, Retry::surfaceProofGeometryDecision,
                               Retry::contractsMissingDecision, Retry::surfaceOnlyMissingDecision, Retry::surfaceDecision,
                               Retry::surfaceProofApply, Retry::contractsSurfaceDecision, Retry::surfaceApply}) {
        EXPECT_EQ(diagnosticDescription(reason), std::string(name(reason)) + "HostTextMutationCommitRetry");
    }
}

}  // namespace
}  // namespace corvaline::coordinator_testing
