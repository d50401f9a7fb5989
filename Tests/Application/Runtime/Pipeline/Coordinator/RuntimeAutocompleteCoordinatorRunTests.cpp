// Runs of due refreshes: which reader each road calls and how often, what reaches the pipeline,
// and how reads and commits that typing overtook are retried, on virtual time.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Pipeline/Coordinator/CoordinatorTestSupport.h"

namespace corvaline::coordinator_testing {
namespace CORVALINE_FILE_LOCAL {

using Fence = HostTextMutationCaptureFence;
using Result = RuntimeAutocompletePipelineMutationResult;

class RuntimeAutocompleteCoordinatorRun : public CoordinatorTest {
protected:
    std::optional<int64_t> pendingRetryAttempt() const {
        const auto& pending = coordinator->pendingRefresh();
        if (!pending || !pending->hostTextMutationReadRetryState) return std::nullopt;
        return pending->hostTextMutationReadRetryState->attempt;
    }
};

TEST_F(RuntimeAutocompleteCoordinatorRun, AFullReadEndsInOneUpdateCarryingItsCommitFence) {
    typeSettledKey();
    schedule(Purpose::textMutation());
    settle();
    EXPECT_EQ(contractsReads, 1);
    EXPECT_EQ(surfaceReads, 0);
    ASSERT_EQ(pipeline->updates.size(), 1u);
    const auto& update = pipeline->updates[0];
    EXPECT_EQ(update.surface.revisionId, lastRevisionId);
    EXPECT_EQ(update.commitFence, (RuntimeHostTextMutationCommitFence{.processIdentifier = process, .snapshot = Fence::snapshot(process)}));
    EXPECT_FALSE(update.interaction) << "no earlier proof to compare with";
    EXPECT_EQ(completions, (std::vector<std::pair<int32_t, std::string>>{{process, "textMutation"}}));
}

TEST_F(RuntimeAutocompleteCoordinatorRun, ASurfaceOnlyReadPassesTextPlacementAndGeometryAndRereadsAnUnplacedSurface) {
    proven();
    pipeline->placementDecisions = {command(Action::retry)};
    schedule(Purpose::textMutation());
    run();
    EXPECT_EQ(pipeline->calls, (std::vector<std::string>{"textMutationSurfaceReadDecision", "placementReadinessDecision",
                                                         "refreshSurface"}))
        << "applied before it is placed, without the geometry question";
    ASSERT_TRUE(coordinator->pendingRefresh());
    EXPECT_EQ(coordinator->pendingRefresh()->reason, "surfaceOnlyPlacementNotReadyRetry");
    EXPECT_EQ(coordinator->pendingRefresh()->purpose, Purpose::placementSettlement(false));
    // Applied as the typing that read it would apply it.
    EXPECT_EQ(pipeline->refreshes[0].policy, StableWritingProjectionRefreshPolicy::useIfProven);
    EXPECT_TRUE(completions.empty()) << "a plan that reads again is not an applied run";

    pipeline->calls.clear();
    settle();
    EXPECT_EQ(surfaceReads, 2);
    EXPECT_EQ(contractsReads, 0);
    EXPECT_EQ(pipeline->calls, (std::vector<std::string>{"textMutationSurfaceReadDecision", "placementReadinessDecision",
                                                         "geometryStabilityDecision", "refreshSurface"}));
    EXPECT_EQ(pipeline->refreshes[1].policy, StableWritingProjectionRefreshPolicy::suspendIfFrameBacked);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_FALSE(coordinator->displaySettlementRetryState()) << "a settled placement ends the episode";
}

TEST_F(RuntimeAutocompleteCoordinatorRun, EachRoadReadsOnlyWhatItNeeds) {
    const struct {
        const char* what;
        bool proven;
        AutocompleteReadScope preferred;
        Intent intent;
        int contracts, surfaces;
    } cases[] = {
        {"typing under a surface-only preference", true, AutocompleteReadScope::surfaceOnly, Intent::pipelinePreferred, 0, 1},
        {"typing under a full-context preference", true, AutocompleteReadScope::fullContext, Intent::pipelinePreferred, 1, 0},
        {"an explicit full read", true, AutocompleteReadScope::surfaceOnly, Intent::fullContext, 1, 0},
        {"a surface-only intent without any proof yet", false, AutocompleteReadScope::surfaceOnly, Intent::surfaceOnly, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        contractsReads = surfaceReads = 0;
        pipeline->surfaceProof = c.proven ? std::optional(surface(draft, 1)) : std::nullopt;
        pipeline->scope = c.preferred;
        auto next = request(Purpose::textMutation(), "textMutation");
        next.readIntent = c.intent;
        schedule(next);
        settle();
        EXPECT_EQ(contractsReads, c.contracts);
        EXPECT_EQ(surfaceReads, c.surfaces);
    }
}

TEST_F(RuntimeAutocompleteCoordinatorRun, AReadUnderAnUnresolvedFenceCallsNoReaderAndIsRetriedThreeTimesPerGeneration) {
    proven();
    Fence::State::recordMutation(process);  // captured 1, not yet delivered
    schedule(Purpose::textMutation());
    std::vector<std::optional<int64_t>> attempts;
    run();
    for (int i = 0; i < 5 && coordinator->pendingRefresh(); ++i) {
        attempts.push_back(pendingRetryAttempt());
        EXPECT_EQ(coordinator->pendingRefresh()->reason, "hostTextMutationReadRetry");
        EXPECT_EQ(coordinator->pendingRefresh()->delayNanoseconds, defaultDelay);
        executor.advanceToNextTimer();
    }
    EXPECT_EQ(attempts, (std::vector<std::optional<int64_t>>{1, 2, 3}));
    EXPECT_FALSE(coordinator->pendingRefresh()) << "given up after the fourth overtaking";
    EXPECT_EQ(reads(), 0);
    EXPECT_TRUE(pipeline->refreshes.empty());

    SCOPED_TRACE("a newer typing generation starts over");
    Fence::recordHostDelivery(1, process);
    Fence::recordRuntimeResolution(1, process);
    Fence::State::recordMutation(process);
    schedule(Purpose::textMutation());
    run();
    EXPECT_EQ(pendingRetryAttempt(), 1);
}

TEST_F(RuntimeAutocompleteCoordinatorRun, AKeyTypedDuringEachReadIsRetriedUnderItsOwnGeneration) {
    proven();
    duringRead = [this] { typeSettledKey(); };
    schedule(Purpose::textMutation());
    run();
    EXPECT_EQ(surfaceReads, 1);
    EXPECT_EQ(pendingRetryAttempt(), 1);
    EXPECT_EQ(coordinator->pendingRefresh()->hostTextMutationReadRetryState->capturedGeneration, Fence::latestGeneration(process));
    executor.advanceToNextTimer();
    EXPECT_EQ(surfaceReads, 2);
    EXPECT_EQ(pendingRetryAttempt(), 1) << "each key is a newer generation";
    duringRead = nullptr;
    settle();
    EXPECT_EQ(surfaceReads, 3);
    EXPECT_EQ(pipeline->refreshes.size(), 1u);
}

TEST_F(RuntimeAutocompleteCoordinatorRun, ACommitTypingOvertookIsRetried) {
    proven();
    pipeline->refreshResults = {Result::staleHostTextMutationFence};
    typeSettledKey();
    schedule(Purpose::textMutation());
    run();
    EXPECT_EQ(coordinator->pendingRefresh()->reason, "hostTextMutationCommitRetry");
    EXPECT_EQ(pendingRetryAttempt(), 1);
    settle();
    EXPECT_EQ(pipeline->refreshes.size(), 2u);
    EXPECT_EQ(completions.size(), 1u);
}

TEST_F(RuntimeAutocompleteCoordinatorRun, TheFullReadCarriesOutItsPlanBeforeItUpdates) {
    const std::optional<Command> none;
    const struct {
        const char* what;
        std::deque<std::optional<Command>> text, placement, geometry;
        uint64_t proofRevision;
        std::vector<std::string> calls;
        bool updates;
        std::optional<std::string> retryReason;
        std::optional<Purpose> retryPurpose;
    } cases[] = {
        {"all three proceed", {}, {}, {}, 1, {"textMutationSurfaceReadDecision", "placementReadinessDecision", "geometryStabilityDecision", "update"}, true, std::nullopt, std::nullopt},
        {"stale text is read again without the later questions", {command(Action::retry)}, {}, {}, 1, {"textMutationSurfaceReadDecision"}, false, "textMutationStaleRetry", Purpose::textSettlement(true)},
        {"an unplaced surface is applied, then read again", {}, {command(Action::retry)}, {}, 1, {"textMutationSurfaceReadDecision", "placementReadinessDecision", "update"}, true, "placementNotReadyRetry", Purpose::placementSettlement(true)},
        {"unstable geometry holds what is shown", {}, {}, {command(Action::holdCurrent)}, 1, {"textMutationSurfaceReadDecision", "placementReadinessDecision", "geometryStabilityDecision"}, false, std::nullopt, std::nullopt},
        {"a surface older than the proof is held without asking", {}, {}, {}, 10, {}, false, std::nullopt, std::nullopt},
        {"a decision typing overtook is retried for the typing", {none}, {}, {}, 1, {"textMutationSurfaceReadDecision"}, false, "contractsSurfaceDecisionHostTextMutationCommitRetry", Purpose::textMutation()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        coordinator->cancelPendingRefresh();
        typeSettledKey();
        proven(AutocompleteReadScope::fullContext);
        pipeline->calls.clear();
        pipeline->textDecisions = c.text;
        pipeline->placementDecisions = c.placement;
        pipeline->geometryDecisions = c.geometry;
        pipeline->surfaceProof->revisionId = c.proofRevision;
        lastRevisionId = 1;  // the read is revision 2
        schedule(Purpose::textMutation());
        run();
        EXPECT_EQ(pipeline->calls, c.calls);
        ASSERT_EQ(coordinator->pendingRefresh().has_value(), c.retryReason.has_value());
        if (c.retryReason) {
            EXPECT_EQ(coordinator->pendingRefresh()->reason, *c.retryReason);
            EXPECT_EQ(coordinator->pendingRefresh()->purpose, *c.retryPurpose);
        }
        if (c.updates) {
            ASSERT_FALSE(pipeline->updates.empty());
            EXPECT_FALSE(pipeline->updates.back().interaction) << "the read text equals the proof's";
        }
    }
}

TEST_F(RuntimeAutocompleteCoordinatorRun, AFirstSurfaceIsAcquiredAtMostFourTimesAndOnlyForTypingProofOrRecovery) {
    const struct {
        const char* what;
        Purpose purpose;
        int reads;
    } cases[] = {
        {"typing", Purpose::textMutation(), 4},
        {"surface proof", Purpose::surfaceProof(), 4},
        {"acceptance", Purpose::acceptance(), 1},
        {"placement settlement", Purpose::placementSettlement(true), 1},
        {"text settlement", Purpose::textSettlement(false), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        contractsReads = 0;
        pipeline->calls.clear();
        for (int i = 0; i < 6; ++i) contractsScript.push_back(Coordinator::ContractsReadResult::unavailable(true, "noFocusedField"));
        schedule(c.purpose, "request");
        settle();
        contractsScript.clear();
        EXPECT_EQ(contractsReads, c.reads);
        EXPECT_EQ(pipeline->calls, (std::vector<std::string>{"surfaceReadMissingDecision"}))
            << "once the retries are spent the pipeline decides on the missing surface";
        EXPECT_FALSE(coordinator->pendingRefresh());
    }
}

TEST_F(RuntimeAutocompleteCoordinatorRun, ARunEndsWithoutReadingOrRetryingOnceItsPremiseIsGone) {
    {
        SCOPED_TRACE("the obligation it was to meet is gone");
        pipeline->obligation = AutocompleteFullContextRecoveryObligation{.id = 4, .surfaceID = surfaceID};
        auto recovery = request(Purpose::fullContextRecovery(), "recovery");
        recovery.fullContextRecoveryObligation = pipeline->obligation;
        schedule(recovery);
        pipeline->obligation = AutocompleteFullContextRecoveryObligation{.id = 5, .surfaceID = surfaceID};
        settle();
        EXPECT_EQ(reads(), 0);
        EXPECT_FALSE(coordinator->pendingRefresh());
    }
    {
        SCOPED_TRACE("the host observation went stale during the read");
        proven();
        duringRead = [this] { hostObservationIsCurrent = false; };
        schedule(Purpose::textMutation());
        settle();
        EXPECT_EQ(surfaceReads, 1);
        EXPECT_TRUE(pipeline->refreshes.empty());
        EXPECT_FALSE(coordinator->pendingRefresh()) << "no retry";
        duringRead = nullptr;
        hostObservationIsCurrent = true;
    }
    {
        SCOPED_TRACE("the process is no longer served");
        active = std::nullopt;
        const int before = reads();
        schedule(Purpose::textMutation());
        settle();
        EXPECT_EQ(reads(), before);
        EXPECT_TRUE(resets.empty()) << "a run that lost currentness resets nothing";
        active = process;
    }
    {
        SCOPED_TRACE("the root is missing");
        rootAvailable = false;
        schedule(Purpose::textMutation());
        settle();
        EXPECT_EQ(resets, (std::vector<std::pair<std::optional<std::string>, std::string>>{
                              {std::string(surfaceID), "notesRefreshRootMissing"}}));
    }
}

TEST_F(RuntimeAutocompleteCoordinatorRun, TheSurfaceForAcceptanceReadsOnlyWhenTheProofCannotServe) {
    const struct {
        const char* what;
        SuggestionSurfaceState proof;
        bool unresolvedFence;
        int reads;
        std::optional<uint64_t> revision;
    } cases[] = {
        {"a live, placed proof", surface("Hello", 1), false, 0, 1},
        {"a projected proof, even unplaced", surface("Hello", 2, SuggestionPlacementReadiness::retryableUnavailable(), SuggestionSurfaceProofKind::projected),
         false, 0, 2},
        {"a live proof without a placement", surface("Hello", 3, SuggestionPlacementReadiness::retryableUnavailable()), false, 1,
         101},
        {"typing still on its way to the host", surface("Hello", 4, SuggestionPlacementReadiness::retryableUnavailable()), true,
         0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        process = freshProcess();
        active = process;
        surfaceReads = 0;
        lastRevisionId = 100;
        if (c.unresolvedFence) Fence::State::recordMutation(process);
        pipeline->surfaceProof = c.proof;
        const std::optional<SuggestionSurfaceState> forAcceptance = coordinator->suggestionSurfaceForAcceptance(process);
        EXPECT_EQ(surfaceReads, c.reads);
        EXPECT_EQ(forAcceptance ? std::optional(forAcceptance->revisionId) : std::nullopt, c.revision);
    }
    pipeline->surfaceProof.reset();
    hostObservationIsCurrent = false;
    EXPECT_FALSE(coordinator->suggestionSurfaceForAcceptance(process));
    hostObservationIsCurrent = true;
    active = process + 1;
    EXPECT_FALSE(coordinator->suggestionSurfaceForAcceptance(process)) << "another process is served";
}

TEST_F(RuntimeAutocompleteCoordinatorRun, TextChangesAreReportedOnlyForANewerRevisionOfOneSurfaceWithOtherBytes) {
    const SuggestionSurfaceState before = surface("Hello", 5);
    auto other = surface("Hello!", 6);
    other.surfaceID = "mail:compose";
    const struct {
        const char* what;
        std::optional<SuggestionSurfaceState> before;
        SuggestionSurfaceState after;
        bool reported;
    } cases[] = {
        {"a byte more", before, surface("Hello!", 6), true},
        {"the same bytes", before, surface("Hello", 6), false},
        {"canonically equal but other bytes", before, surface("Hello\xCC\x81", 6), true},
        {"an older revision", before, surface("Hello!", 4), false},
        {"the same revision", before, surface("Hello!", 5), false},
        {"another surface", before, other, false},
        {"no earlier proof", std::nullopt, surface("Hello!", 6), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto interaction = Coordinator::surfaceTextChangeInteraction(c.before, c.after);
        EXPECT_EQ(interaction.has_value(), c.reported);
        if (interaction) {
            EXPECT_EQ(*interaction, SuggestionInteraction::surfaceTextChanged(*c.before, c.after));
        }
    }
}

}  // namespace
}  // namespace corvaline::coordinator_testing
