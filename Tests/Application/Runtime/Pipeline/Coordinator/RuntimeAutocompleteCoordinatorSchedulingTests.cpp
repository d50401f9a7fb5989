// The one pending refresh of an app: merging, replacing, holding back and dropping requests, and
// the delays they wait, on virtual time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Pipeline/Coordinator/CoordinatorTestSupport.h"

namespace corvaline::coordinator_testing {
namespace CORVALINE_FILE_LOCAL {

using Reason = RuntimeSurfaceProofRefreshReason;

class RuntimeAutocompleteCoordinatorScheduling : public CoordinatorTest {};

TEST_F(RuntimeAutocompleteCoordinatorScheduling, TwoTextMutationsMergeAndRunOnce) {
    proven();
    schedule(Purpose::textMutation());
    EXPECT_EQ(coordinator->pendingRefresh()->id, 1u);
    EXPECT_EQ(coordinator->pendingRefresh()->generation, 2u) << "the generation advances before it is taken";
    schedule(Purpose::textMutation());
    EXPECT_EQ(coordinator->pendingRefresh()->id, 1u);
    EXPECT_EQ(coordinator->nextPendingRefreshId(), 2u);
    settle();
    EXPECT_EQ(surfaceReads, 1);
    EXPECT_EQ(pipeline->refreshes.size(), 1u);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_FALSE(coordinator->pendingRefresh());
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, TypingOutranksAnAcceptanceRefreshAndAbsorbsOne) {
    proven();
    {
        SCOPED_TRACE("a text mutation replaces a waiting acceptance refresh");
        schedule(Purpose::acceptance(), "tabAccepted");
        const uint64_t generation = coordinator->refreshGeneration();
        schedule(Purpose::textMutation());
        ASSERT_TRUE(coordinator->pendingRefresh());
        EXPECT_EQ(coordinator->pendingRefresh()->purpose, Purpose::textMutation());
        EXPECT_EQ(coordinator->pendingRefresh()->id, 2u);
        EXPECT_EQ(coordinator->pendingRefresh()->delayNanoseconds, 0u);
        EXPECT_EQ(coordinator->refreshGeneration(), generation + 1);
        settle();
        EXPECT_EQ(surfaceReads, 1);
        EXPECT_EQ(completions, (std::vector<std::pair<int32_t, std::string>>{{process, "textMutation"}}));
    }
    {
        SCOPED_TRACE("an acceptance refresh merges into a waiting text mutation");
        schedule(Purpose::textMutation());
        const auto id = coordinator->pendingRefresh()->id;
        schedule(Purpose::acceptance(), "tabAccepted");
        EXPECT_EQ(coordinator->pendingRefresh()->id, id);
        EXPECT_EQ(coordinator->pendingRefresh()->purpose, Purpose::textMutation());
        settle();
        EXPECT_EQ(surfaceReads, 2);
    }
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, ASurfaceProofForAnotherReasonReplacesAWaitingOne) {
    proven();
    auto viewport = request(Purpose::surfaceProof(), "viewport");
    viewport.surfaceProofReason = Reason::viewportChanged;
    schedule(viewport);
    EXPECT_EQ(coordinator->pendingRefresh()->delayNanoseconds, defaultDelay);
    auto caret = request(Purpose::surfaceProof(), "caret");
    caret.surfaceProofReason = Reason::caretMoved;
    schedule(caret);
    EXPECT_EQ(coordinator->pendingRefresh()->id, 2u);
    EXPECT_EQ(coordinator->pendingRefresh()->surfaceProofReason, Reason::caretMoved);
    settle();
    EXPECT_EQ(surfaceReads, 1);
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, AnEqualRankRequestMergesUnlessItWouldRunSooner) {
    proven();
    schedule(Purpose::retry(), "retry");
    schedule(Purpose::textSettlement(false), "settle");
    EXPECT_EQ(coordinator->pendingRefresh()->id, 1u) << "the same delay merges";
    schedule(Purpose::textSettlement(false), "settle", Timing::typingFlow);
    EXPECT_EQ(coordinator->pendingRefresh()->id, 2u) << "a sooner one replaces it";
    EXPECT_EQ(coordinator->pendingRefresh()->delayNanoseconds, 0u);
    settle();
    EXPECT_EQ(surfaceReads, 1);
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, PlacementSettlementsWaitLongerAsTheirEpisodeGoesOn) {
    // Each run ends at once (no root), so the episode is the scheduler's alone.
    rootAvailable = false;
    std::vector<uint64_t> delays;
    for (int attempt = 1; attempt <= 14; ++attempt) {
        schedule(Purpose::placementSettlement(false), "placement");
        delays.push_back(coordinator->pendingRefresh()->delayNanoseconds);
        if (attempt == 2) {
            SCOPED_TRACE("a request made while one waits merges and leaves the episode alone");
            schedule(Purpose::placementSettlement(false), "placement");
            EXPECT_EQ(coordinator->pendingRefresh()->delayNanoseconds, defaultDelay);
            EXPECT_EQ(coordinator->displaySettlementRetryState()->attempt, 2);
        }
        settle();
        ASSERT_FALSE(coordinator->pendingRefresh());
    }
    for (size_t i = 0; i < delays.size(); ++i) {
        const int attempt = static_cast<int>(i) + 1;
        const uint64_t expected = attempt <= 4 ? defaultDelay : attempt <= 12 ? 3 * defaultDelay
                                                                              : 6 * defaultDelay;
        EXPECT_EQ(delays[i], expected) << "attempt " << attempt;
    }
    schedule(Purpose::placementSettlement(true), "placement");
    EXPECT_EQ(coordinator->pendingRefresh()->delayNanoseconds, defaultDelay) << "a new episode starts over";
    EXPECT_EQ(coordinator->displaySettlementRetryState()->attempt, 1);
    schedule(Purpose::textMutation());
    EXPECT_FALSE(coordinator->displaySettlementRetryState()) << "any other purpose ends the episode";
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, DelaysFollowPurposeTimingAndRetryState) {
    const struct {
        const char* what;
        Purpose purpose;
        Timing timing;
        bool carriesRetryState;
        uint64_t delay;
    } cases[] = {
        {"text mutation", Purpose::textMutation(), Timing::normal, false, 0},
        {"acceptance", Purpose::acceptance(), Timing::normal, false, 0},
        {"full-context recovery", Purpose::fullContextRecovery(), Timing::normal, false, 0},
        {"surface proof", Purpose::surfaceProof(), Timing::normal, false, defaultDelay},
        {"surface proof in typing flow", Purpose::surfaceProof(), Timing::typingFlow, false, 0},
        {"text settlement", Purpose::textSettlement(true), Timing::normal, false, defaultDelay},
        {"retry in typing flow", Purpose::retry(), Timing::typingFlow, false, 0},
        {"a read typing overtook, in typing flow", Purpose::textMutation(), Timing::typingFlow, true, defaultDelay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        coordinator->cancelPendingRefresh();
        auto next = request(c.purpose);
        next.timing = c.timing;
        if (c.carriesRetryState) next.hostTextMutationReadRetryState = RuntimeHostTextMutationReadRetryState{.capturedGeneration = 3, .attempt = 1};
        schedule(next);
        ASSERT_TRUE(coordinator->pendingRefresh());
        EXPECT_EQ(coordinator->pendingRefresh()->delayNanoseconds, c.delay);
    }
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, ARecoveryRequestWaitsBehindAViewportReread) {
    proven();
    pipeline->obligation = AutocompleteFullContextRecoveryObligation{.id = 7, .surfaceID = surfaceID};
    auto viewport = request(Purpose::surfaceProof(), "surfaceProofRefreshViewportChanged");
    viewport.surfaceProofReason = Reason::viewportChanged;
    viewport.readIntent = Intent::surfaceOnly;
    schedule(viewport);
    auto recovery = request(Purpose::fullContextRecovery(), "recovery");
    recovery.fullContextRecoveryObligation = pipeline->obligation;
    schedule(recovery);
    EXPECT_EQ(coordinator->pendingRefresh()->id, 1u);
    EXPECT_EQ(coordinator->pendingRefresh()->purpose, Purpose::surfaceProof());
    EXPECT_FALSE(coordinator->pendingRefresh()->fullContextRecoveryObligation) << "the recovery request is dropped";
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, AFirstAcquisitionHoldsTypingBackAndCancellationDropsWhatItHeld) {
    const struct {
        const char* what;
        bool cancel;
    } cases[] = {{"the held request runs after the acquisition", false}, {"cancelled", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        contractsReads = 0;
        pipeline->updates.clear();
        holdContractsReads = true;
        schedule(Purpose::textMutation());
        run();
        ASSERT_EQ(contractsReads, 1);
        ASSERT_TRUE(coordinator->pendingRefresh()->isExecuting);
        schedule(Purpose::textMutation(), "textMutation2");
        ASSERT_TRUE(coordinator->pendingRefresh()->deferredRefresh) << "held back, not replacing the acquisition";
        if (c.cancel) coordinator->cancelPendingRefresh();
        releaseContractsRead();
        settle();
        if (c.cancel) {
            EXPECT_EQ(contractsReads, 1);
            EXPECT_TRUE(pipeline->updates.empty()) << "the cancelled run applies nothing";
        } else {
            // The acquisition defers its model-bearing update to the request that read newer text.
            EXPECT_EQ(contractsReads, 2);
            EXPECT_EQ(pipeline->updates.size(), 1u);
        }
        EXPECT_FALSE(coordinator->pendingRefresh());
    }
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, AnAcceptanceReplacesAnExecutingAcquisition) {
    holdContractsReads = true;
    schedule(Purpose::textMutation());
    run();
    ASSERT_TRUE(coordinator->pendingRefresh()->isExecuting);
    schedule(Purpose::acceptance(), "tabAccepted");
    EXPECT_FALSE(coordinator->pendingRefresh()->deferredRefresh);
    EXPECT_EQ(coordinator->pendingRefresh()->purpose, Purpose::acceptance());
    EXPECT_FALSE(coordinator->pendingRefresh()->isExecuting);
    releaseContractsRead();
    settle();
    EXPECT_EQ(contractsReads, 2);
    EXPECT_EQ(pipeline->updates.size(), 1u) << "only the current run applies";
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, SurfaceProofRereadsSkipWaitOrPreemptThePendingRefresh) {
    using Kind = SurfaceProofPendingRefreshDecision::Kind;
    PendingRuntimeAutocompleteRefresh pending;
    pending.processIdentifier = process;
    const struct {
        Reason reason;
        std::optional<Reason> pendingReason;
        bool sameProcess;
        bool executing;
        Kind kind;
        const char* text;
    } cases[] = {
        {Reason::appSwitch, Reason::appSwitch, true, false, Kind::skip, "sameProcessAppSwitchSurfaceProofPending"},
        {Reason::appSwitch, Reason::mouseFocusChanged, true, false, Kind::preempt, "appSwitchSameProcessFocusPendingRefresh"},
        {Reason::appSwitch, std::nullopt, true, false, Kind::preempt, "appSwitchSameProcessNonFocusPendingRefresh"},
        {Reason::appSwitch, std::nullopt, false, false, Kind::preempt, "appSwitchDifferentProcess"},
        {Reason::mouseFocusChanged, Reason::appSwitch, true, false, Kind::preempt, "mouseFocusSameProcessAppOrFocusPendingRefresh"},
        {Reason::mouseFocusChanged, Reason::caretMoved, true, false, Kind::preempt, "mouseFocusSameProcessNonFocusPendingRefresh"},
        {Reason::mouseFocusChanged, std::nullopt, false, false, Kind::preempt, "mouseFocusDifferentProcessPendingRefresh"},
        {Reason::viewportChanged, std::nullopt, true, true, Kind::deferAfterPending, "viewportChangedAfterReadMayHaveStarted"},
        {Reason::viewportChanged, std::nullopt, true, false, Kind::skip, "pendingRefreshWillReadAfterViewportChange"},
        {Reason::viewportChanged, std::nullopt, false, false, Kind::preempt, "viewportChangedDifferentProcess"},
        {Reason::hostTextSettled, std::nullopt, true, true, Kind::deferAfterPending, "hostTextSettledAfterReadMayHaveStarted"},
        {Reason::hostTextSettled, std::nullopt, true, false, Kind::preempt, "hostTextSettledRequiresAuthoritativeRead"},
        {Reason::hostTextSettled, std::nullopt, false, false, Kind::preempt, "hostTextSettledDifferentProcess"},
        {Reason::caretMoved, std::nullopt, false, true, Kind::skip, "conservativePendingRefreshSkip"},
        {Reason::nonTextKeyCommand, std::nullopt, true, false, Kind::skip, "conservativePendingRefreshSkip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        pending.surfaceProofReason = c.pendingReason;
        pending.isExecuting = c.executing;
        const auto decision = coordinator->surfaceProofPendingRefreshDecision(pending, c.sameProcess ? process : process + 1, c.reason);
        EXPECT_EQ(decision, (SurfaceProofPendingRefreshDecision{.kind = c.kind, .reason = c.text}));
    }
    pending.fullContextRecoveryObligation = AutocompleteFullContextRecoveryObligation{.id = 1, .surfaceID = surfaceID};
    EXPECT_EQ(coordinator->surfaceProofPendingRefreshDecision(pending, process, Reason::caretMoved),
              (SurfaceProofPendingRefreshDecision{.kind = Kind::preempt, .reason = "caretMovedPreemptsTrailingFullContextRecovery"}));
}

TEST_F(RuntimeAutocompleteCoordinatorScheduling, AReproofDeferredBehindARunningReadRunsInTypingFlowAfterIt) {
    proven();
    holdContractsReads = true;
    pipeline->scope = AutocompleteReadScope::fullContext;
    schedule(Purpose::textMutation());
    run();
    ASSERT_TRUE(coordinator->pendingRefresh()->isExecuting);
    coordinator->deferSurfaceProofRefreshAfterPending(coordinator->pendingRefresh()->id, process, Reason::hostTextSettled,
                                                      "hostTextSettledAfterReadMayHaveStarted");
    const auto& held = coordinator->pendingRefresh()->deferredRefresh;
    ASSERT_TRUE(held);
    EXPECT_EQ(held->reason, "surfaceProofRefreshHostTextSettled");
    EXPECT_EQ(held->timing, Timing::typingFlow);
    EXPECT_EQ(held->readIntent, Intent::surfaceOnly);
    releaseContractsRead();
    run();
    EXPECT_EQ(surfaceReads, 1) << "read right after the run ahead of it, without waiting";
    EXPECT_FALSE(coordinator->pendingRefresh());

    SCOPED_TRACE("a held request is dropped when its process is no longer served");
    holdContractsReads = true;
    surfaceReads = 0;
    schedule(Purpose::textMutation());
    run();
    coordinator->deferSurfaceProofRefreshAfterPending(coordinator->pendingRefresh()->id, process, Reason::viewportChanged, "");
    active = process + 1;
    releaseContractsRead();
    settle();
    EXPECT_EQ(surfaceReads, 0);
    EXPECT_FALSE(coordinator->pendingRefresh());
}

}  // namespace
}  // namespace corvaline::coordinator_testing
