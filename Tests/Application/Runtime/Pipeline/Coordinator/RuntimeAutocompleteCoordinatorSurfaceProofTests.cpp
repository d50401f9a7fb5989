// Re-proving a visible surface: what the request does about the pending refresh and a pending
// text mutation, how many reads it makes, and how each of the pipeline's three stages ends it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Pipeline/Coordinator/CoordinatorTestSupport.h"

namespace corvaline::coordinator_testing {
namespace CORVALINE_FILE_LOCAL {

using Reason = RuntimeSurfaceProofRefreshReason;
using Policy = StableWritingProjectionRefreshPolicy;

class RuntimeAutocompleteCoordinatorSurfaceProof : public CoordinatorTest {
protected:
    // A refresh that waits out its delay: a surface proof for `reason`, or a retry.
    void waitingRefresh(std::optional<Reason> reason) {
        auto waiting = request(reason ? Purpose::surfaceProof() : Purpose::retry(), "waiting");
        waiting.surfaceProofReason = reason;
        schedule(waiting);
        ASSERT_TRUE(coordinator->pendingRefresh());
        ASSERT_GT(coordinator->pendingRefresh()->delayNanoseconds, 0u);
    }
    // A full read that stays open.
    void executingRefresh() {
        holdContractsReads = true;
        pipeline->scope = AutocompleteReadScope::fullContext;
        schedule(Purpose::textMutation());
        run();
        ASSERT_TRUE(coordinator->pendingRefresh() && coordinator->pendingRefresh()->isExecuting);
    }
};

TEST_F(RuntimeAutocompleteCoordinatorSurfaceProof, TheRequestSkipsDefersOrPreemptsThePendingRefresh) {
    enum class Pending { waitingAppSwitch,
                         waitingFocus,
                         waitingRetry,
                         waitingObligation,
                         executing };
    enum class Outcome { skip,
                         deferBehind,
                         preempt };
    const struct {
        const char* what;
        Pending pending;
        Reason reason;
        Outcome outcome;
    } cases[] = {
        {"an app switch over one of the same process", Pending::waitingAppSwitch, Reason::appSwitch, Outcome::skip},
        {"an app switch over a focus change", Pending::waitingFocus, Reason::appSwitch, Outcome::preempt},
        {"an app switch over anything else", Pending::waitingRetry, Reason::appSwitch, Outcome::preempt},
        {"a viewport change behind a running read", Pending::executing, Reason::viewportChanged, Outcome::deferBehind},
        {"a viewport change before a waiting read", Pending::waitingRetry, Reason::viewportChanged, Outcome::skip},
        {"settled host text before a waiting read", Pending::waitingRetry, Reason::hostTextSettled, Outcome::preempt},
        {"a caret move", Pending::waitingRetry, Reason::caretMoved, Outcome::skip},
        {"a command key", Pending::waitingFocus, Reason::nonTextKeyCommand, Outcome::skip},
        {"a caret move over an open obligation", Pending::waitingObligation, Reason::caretMoved, Outcome::preempt},
        {"a command key over an open obligation", Pending::waitingObligation, Reason::nonTextKeyCommand, Outcome::preempt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        coordinator->cancelPendingRefresh();
        if (heldContractsRead) releaseContractsRead();
        run();
        holdContractsReads = false;
        proven();
        pipeline->refreshes.clear();
        switch (c.pending) {
            case Pending::waitingAppSwitch: waitingRefresh(Reason::appSwitch); break;
            case Pending::waitingFocus: waitingRefresh(Reason::mouseFocusChanged); break;
            case Pending::waitingRetry: waitingRefresh(std::nullopt); break;
            case Pending::waitingObligation: {
                pipeline->obligation = AutocompleteFullContextRecoveryObligation{.id = 3, .surfaceID = surfaceID};
                auto recovery = request(Purpose::retry(), "recovery");
                recovery.fullContextRecoveryObligation = pipeline->obligation;
                schedule(recovery);
                break;
            }
            case Pending::executing: executingRefresh(); break;
        }
        const uint64_t pendingId = coordinator->pendingRefresh()->id;
        contractsReads = surfaceReads = 0;
        reprove(c.reason);
        switch (c.outcome) {
            case Outcome::skip:
                EXPECT_EQ(reads(), 0);
                ASSERT_TRUE(coordinator->pendingRefresh());
                EXPECT_EQ(coordinator->pendingRefresh()->id, pendingId);
                EXPECT_FALSE(coordinator->pendingRefresh()->deferredRefresh);
                break;
            case Outcome::deferBehind:
                EXPECT_EQ(surfaceReads, 0) << "nothing read until the running read ends";
                ASSERT_TRUE(coordinator->pendingRefresh() && coordinator->pendingRefresh()->deferredRefresh);
                EXPECT_EQ(coordinator->pendingRefresh()->deferredRefresh->surfaceProofReason, c.reason);
                break;
            case Outcome::preempt:
                EXPECT_EQ(surfaceReads, 1);
                EXPECT_EQ(pipeline->refreshes.size(), 1u);
                EXPECT_FALSE(coordinator->pendingRefresh() && coordinator->pendingRefresh()->id == pendingId);
                break;
        }
        pipeline->obligation.reset();
    }
}

TEST_F(RuntimeAutocompleteCoordinatorSurfaceProof, APendingTextMutationHoldsTheRequestBackUnlessTheTextSettledOrFocusPreempted) {
    const struct {
        const char* what;
        bool pending;
        Reason reason;
        int surfaceReads;
    } cases[] = {
        {"a caret move", false, Reason::caretMoved, 0},
        {"an app switch without a refresh to preempt", false, Reason::appSwitch, 0},
        {"settled host text", false, Reason::hostTextSettled, 1},
        {"an app switch that preempted", true, Reason::appSwitch, 1},
        {"a pointer focus change that preempted", true, Reason::mouseFocusChanged, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        coordinator->cancelPendingRefresh();
        proven();
        pipeline->defersSurfaceProofRefresh = true;
        pipeline->calls.clear();
        if (c.pending) waitingRefresh(std::nullopt);
        surfaceReads = 0;
        reprove(c.reason);
        EXPECT_EQ(surfaceReads, c.surfaceReads);
        const bool begun = !pipeline->calls.empty() && pipeline->calls.front() == "beginSurfaceProofRefresh";
        EXPECT_EQ(begun, c.surfaceReads == 1);
    }
}

TEST_F(RuntimeAutocompleteCoordinatorSurfaceProof, AProvenSurfaceIsReadOnceAndAppliedUnderTheReasonsPolicy) {
    proven();
    reprove(Reason::caretMoved);
    EXPECT_EQ(surfaceReads, 1);
    EXPECT_EQ(contractsReads, 0);
    EXPECT_EQ(pipeline->calls, (std::vector<std::string>{"beginSurfaceProofRefresh", "textMutationSurfaceReadDecision",
                                                         "placementReadinessDecision", "geometryStabilityDecision",
                                                         "refreshSurface"}));
    ASSERT_EQ(pipeline->refreshes.size(), 1u);
    EXPECT_EQ(pipeline->refreshes[0].surface.revisionId, lastRevisionId);
    EXPECT_EQ(pipeline->refreshes[0].policy, Policy::invalidate);
    EXPECT_FALSE(coordinator->pendingRefresh()) << "a surface-only preference asks for nothing more";

    reprove(Reason::viewportChanged);
    ASSERT_EQ(pipeline->refreshes.size(), 2u);
    EXPECT_EQ(pipeline->refreshes[1].policy, Policy::suspendIfFrameBacked) << "scrolling keeps a frame-backed projection";

    SCOPED_TRACE("an older revision of the current surface is ignored");
    pipeline->surfaceProof = surface(draft, lastRevisionId + 50);
    pipeline->calls.clear();
    reprove(Reason::caretMoved);
    EXPECT_EQ(surfaceReads, 3);
    EXPECT_EQ(pipeline->calls, (std::vector<std::string>{"beginSurfaceProofRefresh"}));
    EXPECT_FALSE(coordinator->pendingRefresh());

    SCOPED_TRACE("a request no longer wanted reads nothing");
    reprove(Reason::caretMoved, [] { return false; });
    hostObservationIsCurrent = false;
    reprove(Reason::caretMoved);
    EXPECT_EQ(surfaceReads, 3);
}

TEST_F(RuntimeAutocompleteCoordinatorSurfaceProof, EachStageEndsTheProofItsOwnWay) {
    enum Stage { text,
                 placement,
                 geometry };
    const struct {
        const char* what;
        Stage stage;
        Action action;
        std::vector<std::string> calls;
        bool applied;
        std::optional<std::string> retryReason;
        std::optional<Purpose> retryPurpose;
    } cases[] = {
        {"stale text reads again", text, Action::retry, {"textMutationSurfaceReadDecision"}, false, "surfaceProofTextMutationStaleRetry", Purpose::textSettlement(false)},
        {"an unplaced surface is applied, then read again", placement, Action::retry, {"textMutationSurfaceReadDecision", "placementReadinessDecision", "refreshSurface"}, true, "surfaceProofPlacementNotReadyRetry", Purpose::placementSettlement(true)},
        {"unstable geometry reads again", geometry, Action::retry, {"textMutationSurfaceReadDecision", "placementReadinessDecision", "geometryStabilityDecision"}, false, "surfaceProofGeometryUnstableRetry", Purpose::geometrySettlement(true)},
        {"the display is held", text, Action::holdCurrent, {"textMutationSurfaceReadDecision"}, false, std::nullopt, std::nullopt},
        {"the proof is unavailable", placement, Action::surfaceProofUnavailable, {"textMutationSurfaceReadDecision", "placementReadinessDecision"}, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        coordinator->cancelPendingRefresh();
        proven();
        pipeline->calls.clear();
        pipeline->refreshes.clear();
        auto& script = c.stage == text        ? pipeline->textDecisions
                       : c.stage == placement ? pipeline->placementDecisions
                                              : pipeline->geometryDecisions;
        script = {command(c.action)};
        reprove(Reason::caretMoved);
        pipeline->calls.erase(pipeline->calls.begin());  // beginSurfaceProofRefresh
        EXPECT_EQ(pipeline->calls, c.calls);
        EXPECT_EQ(pipeline->refreshes.size(), c.applied ? 1u : 0u);
        const auto& pending = coordinator->pendingRefresh();
        ASSERT_EQ(pending.has_value(), c.retryReason.has_value());
        if (!pending) continue;
        EXPECT_EQ(pending->reason, *c.retryReason);
        EXPECT_EQ(pending->purpose, *c.retryPurpose);
        EXPECT_EQ(pending->readIntent, Intent::surfaceOnly);
        EXPECT_EQ(pending->surfaceProofReason, Reason::caretMoved);
    }
}

TEST_F(RuntimeAutocompleteCoordinatorSurfaceProof, AMissingSurfaceFollowsThePipelinesDecision) {
    proven();
    const uint64_t revision = pipeline->surfaceProof->revisionId;

    SCOPED_TRACE("unavailable while the session asked for the full context: one full read");
    surfaceScript = {std::nullopt};
    pipeline->missingDecisions = {command(Action::surfaceProofUnavailable)};
    pipeline->duringDecision = [this](const std::string& decision) {
        if (decision == "surfaceReadMissingDecision") ++pipeline->readRequestGeneration;
    };
    pipeline->scope = AutocompleteReadScope::fullContext;
    reprove(Reason::caretMoved);
    EXPECT_EQ(surfaceReads, 1);
    EXPECT_EQ(contractsReads, 1);
    EXPECT_EQ(pipeline->updates.size(), 1u);

    SCOPED_TRACE("unavailable without a new request: nothing more");
    pipeline->duringDecision = nullptr;
    pipeline->surfaceProof = surface(draft, revision);
    surfaceScript = {std::nullopt};
    pipeline->missingDecisions = {command(Action::surfaceProofUnavailable)};
    reprove(Reason::caretMoved);
    EXPECT_EQ(contractsReads, 1);
    EXPECT_FALSE(coordinator->pendingRefresh());

    SCOPED_TRACE("retry: a text settlement under the pipeline's preference");
    surfaceScript = {std::nullopt};
    pipeline->missingDecisions = {command(Action::retry)};
    reprove(Reason::caretMoved);
    ASSERT_TRUE(coordinator->pendingRefresh());
    EXPECT_EQ(coordinator->pendingRefresh()->reason, "surfaceProofRefreshSurfaceMissingRetry");
    EXPECT_EQ(coordinator->pendingRefresh()->purpose, Purpose::textSettlement(false));
    EXPECT_EQ(coordinator->pendingRefresh()->timing, Timing::normal);
    EXPECT_EQ(coordinator->pendingRefresh()->readIntent, Intent::pipelinePreferred);
}

TEST_F(RuntimeAutocompleteCoordinatorSurfaceProof, WithoutAProofTheFirstSurfaceIsAcquiredAndWithoutARootTheRuntimeResets) {
    reprove(Reason::appSwitch);
    EXPECT_EQ(contractsReads, 1);
    EXPECT_EQ(surfaceReads, 0);
    EXPECT_EQ(pipeline->updates.size(), 1u);

    proven();
    rootAvailable = false;
    reprove(Reason::mouseFocusChanged);
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(resets, (std::vector<std::pair<std::optional<std::string>, std::string>>{
                          {std::string(surfaceID), "surfaceProofRefreshRootMissing"}}));
}

TEST_F(RuntimeAutocompleteCoordinatorSurfaceProof, TypingThatOvertakesTheReadOrTheApplyIsRetriedUnderItsGeneration) {
    proven();
    duringRead = [this] { HostTextMutationCaptureFence::State::recordMutation(process); };
    reprove(Reason::caretMoved);
    EXPECT_TRUE(pipeline->refreshes.empty());
    ASSERT_TRUE(coordinator->pendingRefresh());
    EXPECT_EQ(coordinator->pendingRefresh()->reason, "surfaceProofHostTextMutationReadRetry");
    EXPECT_EQ(coordinator->pendingRefresh()->purpose, Purpose::surfaceProof());
    ASSERT_TRUE(coordinator->pendingRefresh()->hostTextMutationReadRetryState);
    EXPECT_EQ(coordinator->pendingRefresh()->hostTextMutationReadRetryState->attempt, 1);
}

}  // namespace
}  // namespace corvaline::coordinator_testing
