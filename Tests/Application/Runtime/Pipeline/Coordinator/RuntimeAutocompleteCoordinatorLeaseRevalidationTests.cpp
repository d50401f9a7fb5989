// Revalidating an expired writing-projection lease: the full-context refresh it schedules, the
// hold behind a running refresh, the rechecks after one yield, and the resets that fail it closed.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Pipeline/Coordinator/CoordinatorTestSupport.h"

namespace corvaline::coordinator_testing {
namespace CORVALINE_FILE_LOCAL {

using Resets = std::vector<std::pair<std::optional<std::string>, std::string>>;

class RuntimeAutocompleteCoordinatorLeaseRevalidation : public CoordinatorTest {
protected:
    // The pipeline retains `requirement` and hands it to the coordinator's handler.
    void expire(const WritingProjectionLeaseRevalidationRequirement& expired, bool retained = true) {
        if (retained) pipeline->requiredRevalidation = expired;
        pipeline->leaseExpirationHandler(expired);
    }

    const WritingProjectionLeaseRevalidationRequirement requirement{.generation = 7, .surfaceID = "notes:compose"};
};

TEST_F(RuntimeAutocompleteCoordinatorLeaseRevalidation, AnExpiryForTheActiveProcessSchedulesOneFullContextRefresh) {
    proven(AutocompleteReadScope::surfaceOnly);
    expire(requirement);
    ASSERT_TRUE(coordinator->pendingRefresh());
    const auto& pending = *coordinator->pendingRefresh();
    EXPECT_EQ(pending.reason, "stableWritingProjectionLeaseExpired");
    EXPECT_EQ(pending.purpose, Purpose::fullContextRecovery());
    EXPECT_EQ(pending.readIntent, Intent::fullContext);
    EXPECT_EQ(pending.writingProjectionLeaseRevalidationRequirement, requirement);
    ASSERT_TRUE(coordinator->pendingWritingProjectionLeaseRevalidation());
    EXPECT_EQ(coordinator->pendingWritingProjectionLeaseRevalidation()->processIdentifier, process);

    settle();
    EXPECT_EQ(contractsReads, 1) << "a full read even though the pipeline prefers surface-only ones";
    EXPECT_EQ(surfaceReads, 0);
    EXPECT_EQ(pipeline->updates.size(), 1u);
    EXPECT_FALSE(coordinator->pendingWritingProjectionLeaseRevalidation()) << "the applied read settled it";
    EXPECT_FALSE(coordinator->pendingRefresh());
    EXPECT_TRUE(resets.empty());
}

TEST_F(RuntimeAutocompleteCoordinatorLeaseRevalidation, AnExpiryTheProjectionNoLongerNeedsChangesNothing) {
    pipeline->requiredRevalidation = WritingProjectionLeaseRevalidationRequirement{.generation = 8, .surfaceID = "notes:compose"};
    expire(requirement, false);
    settle();
    EXPECT_FALSE(coordinator->pendingWritingProjectionLeaseRevalidation());
    EXPECT_FALSE(coordinator->writingProjectionLeaseActiveProcessRecheck());
    EXPECT_EQ(reads(), 0);
    EXPECT_TRUE(resets.empty());
}

TEST_F(RuntimeAutocompleteCoordinatorLeaseRevalidation, AnExpiryDuringARunningRefreshOfItsProcessIsHeldUntilItEnds) {
    holdContractsReads = true;
    pipeline->updateResults = {RuntimeAutocompletePipelineMutationResult::skipped};
    schedule(Purpose::textMutation());
    run();
    const uint64_t running = coordinator->pendingRefresh()->id;
    expire(requirement);
    EXPECT_EQ(coordinator->pendingRefresh()->id, running) << "not duplicated beside the running read";
    EXPECT_FALSE(coordinator->pendingRefresh()->deferredRefresh);
    EXPECT_TRUE(coordinator->pendingWritingProjectionLeaseRevalidation());

    releaseContractsRead();
    run();
    EXPECT_EQ(contractsReads, 2);
    EXPECT_EQ(completions, (std::vector<std::pair<int32_t, std::string>>{{process, "stableWritingProjectionLeaseExpired"}}));
    EXPECT_FALSE(coordinator->pendingWritingProjectionLeaseRevalidation());
}

TEST_F(RuntimeAutocompleteCoordinatorLeaseRevalidation, WithoutAnActiveProcessTheRecheckWaitsOneYieldThenResetsOrRevalidates) {
    SCOPED_TRACE("still no process: the surface is reset");
    active.reset();
    expire(requirement);
    ASSERT_TRUE(coordinator->writingProjectionLeaseActiveProcessRecheck());
    EXPECT_TRUE(resets.empty()) << "nothing before the yield";
    run();
    EXPECT_EQ(resets, (Resets{{std::string("notes:compose"), "stableWritingProjectionLeaseExpiredActiveProcessUnavailable"}}));
    EXPECT_FALSE(coordinator->writingProjectionLeaseActiveProcessRecheck());
    EXPECT_EQ(reads(), 0);

    SCOPED_TRACE("a process became active before the recheck: revalidated for it");
    resets.clear();
    expire(requirement);
    active = process;
    run();
    EXPECT_TRUE(resets.empty());
    EXPECT_EQ(contractsReads, 1);
    EXPECT_EQ(completions, (std::vector<std::pair<int32_t, std::string>>{{process, "stableWritingProjectionLeaseExpired"}}));

    SCOPED_TRACE("an expiry repeated before the recheck ran still resets once");
    resets.clear();
    active.reset();
    expire(requirement);
    expire(requirement);
    run();
    EXPECT_EQ(resets.size(), 1u);
}

TEST_F(RuntimeAutocompleteCoordinatorLeaseRevalidation, AResumeForAnotherProcessDropsTheRevalidationOnlyOnceItsProcessLeft) {
    holdContractsReads = true;
    schedule(Purpose::textMutation());
    run();
    expire(requirement);
    const int32_t other = process + 1;
    coordinator->resumePendingWritingProjectionLeaseRevalidationIfNeeded(other);
    EXPECT_TRUE(coordinator->pendingWritingProjectionLeaseRevalidation()) << "its process is still the active one";
    active = other;
    coordinator->resumePendingWritingProjectionLeaseRevalidationIfNeeded(other);
    EXPECT_FALSE(coordinator->pendingWritingProjectionLeaseRevalidation());
    releaseContractsRead();
    settle();
    EXPECT_EQ(contractsReads, 1) << "nothing revalidates a process no longer served";
    EXPECT_TRUE(resets.empty());
}

TEST_F(RuntimeAutocompleteCoordinatorLeaseRevalidation, AHostObservationThatIsNotCurrentIsRecheckedOnceThenReset) {
    hostObservationIsCurrent = false;
    expire(requirement);
    EXPECT_TRUE(coordinator->hasWritingProjectionLeaseHostObservationRecheck());
    EXPECT_FALSE(coordinator->pendingRefresh());
    run();
    EXPECT_EQ(resets, (Resets{{std::string("notes:compose"), "stableWritingProjectionLeaseExpiredHostObservationNotCurrent"}}));
    EXPECT_FALSE(coordinator->pendingWritingProjectionLeaseRevalidation());

    SCOPED_TRACE("current again by the recheck: revalidated");
    resets.clear();
    expire(requirement);
    hostObservationIsCurrent = true;
    run();
    EXPECT_TRUE(resets.empty());
    EXPECT_EQ(contractsReads, 1);
}

TEST_F(RuntimeAutocompleteCoordinatorLeaseRevalidation, ARepeatedExpiryKeepsTheFirstSurfaceCountAndANewOneStartsOver) {
    contractsScript = {Coordinator::ContractsReadResult::unavailable(true, "noField")};
    expire(requirement);
    run();
    ASSERT_TRUE(coordinator->pendingWritingProjectionLeaseRevalidation());
    EXPECT_EQ(coordinator->pendingWritingProjectionLeaseRevalidation()->firstSurfaceAcquisitionRetryCount, 1);

    expire(requirement);
    EXPECT_EQ(coordinator->pendingWritingProjectionLeaseRevalidation()->firstSurfaceAcquisitionRetryCount, 1);

    const WritingProjectionLeaseRevalidationRequirement next{.generation = 9, .surfaceID = "notes:compose"};
    expire(next);
    EXPECT_EQ(coordinator->pendingWritingProjectionLeaseRevalidation()->requirement, next);
    EXPECT_EQ(coordinator->pendingWritingProjectionLeaseRevalidation()->firstSurfaceAcquisitionRetryCount, 0);
}

TEST_F(RuntimeAutocompleteCoordinatorLeaseRevalidation, ExhaustedRetriesFailClosedWithAResetAndOwnershipReturnsWhileStillRequired) {
    SCOPED_TRACE("typing that never reaches the host");
    HostTextMutationCaptureFence::State::recordMutation(process);
    expire(requirement);
    settle();
    EXPECT_EQ(reads(), 0);
    EXPECT_EQ(resets, (Resets{{std::string("notes:compose"), "stableWritingProjectionLeaseHostTextMutationRetryFailedClosed"}}));
    EXPECT_FALSE(coordinator->pendingWritingProjectionLeaseRevalidation());

    SCOPED_TRACE("first surfaces that never come");
    const WritingProjectionLeaseRevalidationRequirement next{.generation = 9, .surfaceID = "notes:compose"};
    HostTextMutationCaptureFence::recordHostDelivery(1, process);
    HostTextMutationCaptureFence::recordRuntimeResolution(1, process);
    resets.clear();
    for (int i = 0; i < 4; ++i) contractsScript.push_back(Coordinator::ContractsReadResult::unavailable(true, "noField"));
    expire(next);
    settle();
    EXPECT_EQ(contractsReads, 4) << "the first read and three retries";
    EXPECT_EQ(resets, (Resets{{std::string("notes:compose"), "stableWritingProjectionLeaseFirstSurfaceAcquisitionRetryFailedClosed"}}));

    SCOPED_TRACE("a reset that leaves the requirement in place hands it to the process active after it");
    const WritingProjectionLeaseRevalidationRequirement last{.generation = 10, .surfaceID = "notes:compose"};
    resetSettlesRevalidation = false;
    duringReset = [this] { active = process; };
    resets.clear();
    contractsReads = 0;
    active.reset();
    expire(last);
    settle();
    EXPECT_EQ(resets.size(), 1u);
    EXPECT_EQ(contractsReads, 1);
    EXPECT_EQ(completions.back(), (std::pair<int32_t, std::string>{process, "stableWritingProjectionLeaseExpired"}));
    EXPECT_FALSE(pipeline->requiredRevalidation) << "revalidated by the full read";
}

}  // namespace
}  // namespace corvaline::coordinator_testing
