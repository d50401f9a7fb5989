#include "InputEvents/Implementation/EventPostAuthorizationState.h"

#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Tests/Main/SpinWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using Reason = EventPostAccessRevocationReason;
using Status = EventPostAccessStatus;
using Change = EventPostAccessChange;
using testing::spinUntil;

// A state over a scripted access answer and image validator, on virtual time.
class EventPostAuthorizationStateTest : public ::testing::Test {
protected:
    EventPostAuthorizationStateTest()
        : state(std::make_shared<EventPostAuthorizationState>(
              [this] {
                  ++preflightCalls;
                  if (preflightHookArmed.exchange(false)) duringPreflight();
                  return access.load();
              },
              [this] { return imageValid.load(); }, std::vector<std::string>{})) {}

    void monitor() {
        state->startMonitoring([this](const Change& change) { changes.push_back(change); });
    }

    std::optional<int> decide() {
        return state->authorizedCaptureDecision([] { return 7; });
    }

    std::shared_ptr<EventPostReplayAuthorization> acquireReplay() {
        auto generation = state->authorizeReplayGeneration();
        if (!generation) return nullptr;
        return std::make_shared<EventPostReplayAuthorization>(
            state, generation->captureSessionGeneration, generation->commitLease);
    }

    TestExecutor executor;  // first: the state's queue runs on it
    std::atomic<bool> access{true};
    std::atomic<bool> imageValid{true};
    std::atomic<int> preflightCalls{0};
    // Runs inside the next preflight only.
    std::function<void()> duringPreflight;
    std::atomic<bool> preflightHookArmed{false};
    std::vector<Change> changes;
    std::shared_ptr<EventPostAuthorizationState> state;
};

TEST_F(EventPostAuthorizationStateTest, NothingIsAuthorizedBeforeTheFirstSession) {
    EXPECT_FALSE(decide());
    EXPECT_FALSE(state->isCaptureAuthorized());
    EXPECT_FALSE(state->authorizeReplayGeneration());
    EXPECT_EQ(state->captureSessionGenerationForTesting(), 0u);
}

TEST_F(EventPostAuthorizationStateTest, ASessionAuthorizesDecisionsWithoutAskingTheSystemEachTime) {
    EXPECT_EQ(state->beginCaptureSession(), Status::available());
    EXPECT_EQ(state->captureSessionGenerationForTesting(), 1u);
    int before = preflightCalls;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(decide(), 7);
    EXPECT_TRUE(state->isCaptureAuthorized());
    EXPECT_EQ(preflightCalls, before);
    // A session reports no change; the caller has the status.
    executor.runUntilIdle();
    EXPECT_TRUE(changes.empty());
}

TEST_F(EventPostAuthorizationStateTest, SessionGenerationsWrapToOne) {
    state->setCaptureSessionGenerationForTesting(std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(state->beginCaptureSession(), Status::available());
    EXPECT_EQ(state->captureSessionGenerationForTesting(), 1u);
}

TEST_F(EventPostAuthorizationStateTest, ADeniedSessionReportsWhyAndCaptureStaysOff) {
    access = false;
    EXPECT_EQ(state->beginCaptureSession(), Status::denied(Reason::systemAccessDenied));
    EXPECT_FALSE(decide());
    imageValid = false;
    EXPECT_EQ(state->beginCaptureSession(), Status::denied(Reason::processImageChanged));
    imageValid = true;
    access = true;
    // Sticky: the image that changed never validates again.
    EXPECT_EQ(state->beginCaptureSession(), Status::denied(Reason::processImageChanged));
}

// The access answer changes while the timer runs: one report per change, on the queue.
TEST_F(EventPostAuthorizationStateTest, TimerTicksReportDenialOnceAndRestorationWithoutReopening) {
    monitor();
    ASSERT_EQ(state->beginCaptureSession(), Status::available());
    uint64_t session = state->captureSessionGenerationForTesting();

    executor.advance(999ms);
    EXPECT_EQ(preflightCalls, 1);  // only the session's own evaluation so far
    executor.advance(1ms);
    EXPECT_EQ(preflightCalls, 2);
    EXPECT_TRUE(changes.empty());

    access = false;
    executor.advance(1s);
    EXPECT_EQ(changes, (std::vector<Change>{Change::revoked(Reason::systemAccessDenied)}));
    EXPECT_EQ(state->captureSessionGenerationForTesting(), session + 1);
    EXPECT_FALSE(decide());
    executor.advance(1s);  // the same denial again
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(state->captureSessionGenerationForTesting(), session + 1);
    EXPECT_EQ(preflightCalls, 4);

    access = true;
    executor.advance(1s);
    EXPECT_EQ(changes.back(), Change::restorationAvailable());
    EXPECT_EQ(changes.size(), 2u);
    // Restored access does not reopen the revoked session.
    EXPECT_FALSE(decide());
    EXPECT_FALSE(state->isCaptureAuthorized());
    EXPECT_FALSE(state->authorizeReplayGeneration());
    executor.advance(1s);
    EXPECT_EQ(changes.size(), 2u);

    EXPECT_EQ(state->beginCaptureSession(), Status::available());
    EXPECT_EQ(decide(), 7);
}

TEST_F(EventPostAuthorizationStateTest, AnImageChangeAfterADenialIsReportedAndStaysForGood) {
    monitor();
    state->beginCaptureSession();
    access = false;
    executor.advance(1s);
    uint64_t afterDenial = state->captureSessionGenerationForTesting();
    imageValid = false;
    executor.advance(1s);
    EXPECT_EQ(changes, (std::vector<Change>{Change::revoked(Reason::systemAccessDenied),
                                            Change::revoked(Reason::processImageChanged)}));
    EXPECT_EQ(state->captureSessionGenerationForTesting(), afterDenial + 1);

    // The file is put back and access returns: nothing is restored.
    imageValid = true;
    access = true;
    executor.advance(3s);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(state->refreshStatus(), Status::denied(Reason::processImageChanged));
    EXPECT_EQ(state->beginCaptureSession(), Status::denied(Reason::processImageChanged));
    EXPECT_FALSE(decide());
}

TEST_F(EventPostAuthorizationStateTest, ACaptureDecisionFindsAChangedImageItselfAndReportsItOnce) {
    monitor();
    state->beginCaptureSession();
    int before = preflightCalls;
    imageValid = false;
    EXPECT_FALSE(decide());
    EXPECT_FALSE(decide());
    EXPECT_FALSE(state->isCaptureAuthorized());
    EXPECT_EQ(preflightCalls, before);
    EXPECT_TRUE(changes.empty());  // delivered on the queue, not on the tap thread
    executor.runUntilIdle();
    EXPECT_EQ(changes, (std::vector<Change>{Change::revoked(Reason::processImageChanged)}));
}

TEST_F(EventPostAuthorizationStateTest, TheChangeHandlerRunsWithoutTheStatesLocks) {
    bool authorizedInHandler = true;
    state->startMonitoring([&](const Change&) {
        authorizedInHandler = state->isCaptureAuthorized();
        state->refreshStatus();
    });
    state->beginCaptureSession();
    access = false;
    state->refreshStatus();
    executor.runUntilIdle();
    EXPECT_FALSE(authorizedInHandler);
}

TEST_F(EventPostAuthorizationStateTest, StartingTwiceKeepsOneTimerAndTheNewHandler) {
    std::vector<Change> first;
    state->startMonitoring([&](const Change& change) { first.push_back(change); });
    monitor();
    state->beginCaptureSession();
    int before = preflightCalls;
    executor.advance(1s);
    EXPECT_EQ(preflightCalls, before + 1);
    access = false;
    executor.advance(1s);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(EventPostAuthorizationStateTest, StoppingRevokesEvenWithoutMonitoringAndStopsTheTimer) {
    state->beginCaptureSession();
    state->stopMonitoring();
    EXPECT_FALSE(decide());

    monitor();
    state->stopMonitoring();
    int before = preflightCalls;
    executor.advance(5s);
    EXPECT_EQ(preflightCalls, before);
}

TEST_F(EventPostAuthorizationStateTest, ANotificationMadeBeforeAStopOrRestartIsDropped) {
    monitor();
    state->beginCaptureSession();
    access = false;
    state->refreshStatus();  // queued
    state->stopMonitoring();
    executor.runUntilIdle();
    EXPECT_TRUE(changes.empty());

    monitor();
    access = true;
    ASSERT_EQ(state->beginCaptureSession(), Status::available());
    access = false;
    state->refreshStatus();
    state->stopMonitoring();
    monitor();  // a new monitoring period
    executor.runUntilIdle();
    EXPECT_TRUE(changes.empty());
}

// A status query whose evaluation overlaps the start of a new session neither reports access
// nor applies its result.
TEST_F(EventPostAuthorizationStateTest, AStatusQueryOverlappingANewSessionAppliesNothing) {
    monitor();
    access = false;
    state->beginCaptureSession();
    access = true;
    std::thread starter;
    Status begun = Status::denied(Reason::systemAccessDenied);
    duringPreflight = [&] {
        uint64_t before = state->captureSessionGenerationForTesting();
        starter = std::thread([&] { begun = state->beginCaptureSession(); });
        // The new session's generation is taken before it waits for this evaluation to end.
        EXPECT_TRUE(spinUntil([&] { return state->captureSessionGenerationForTesting() != before; },
                              "the new session has taken its generation"));
    };
    preflightHookArmed = true;
    EXPECT_EQ(state->refreshStatus(), Status::denied(Reason::systemAccessDenied));
    starter.join();
    EXPECT_EQ(begun, Status::available());
    executor.runUntilIdle();
    EXPECT_TRUE(changes.empty());  // no restoration from the stale evaluation
    EXPECT_EQ(decide(), 7);
}

// MARK: Replay authorization

TEST_F(EventPostAuthorizationStateTest, AReplayAuthorizationServesWhileCurrentAndOnlyOnce) {
    state->beginCaptureSession();
    auto authorization = acquireReplay();
    ASSERT_TRUE(authorization);
    EXPECT_EQ(authorization->captureSessionGeneration(), state->captureSessionGenerationForTesting());
    EXPECT_EQ(authorization->stateIdentifier(), state->stateIdentifier());
    int posts = 0;
    EXPECT_TRUE(state->withReplayCommit(*authorization, [&] { ++posts; }));
    authorization->commitLease()->finish();
    EXPECT_FALSE(state->withReplayCommit(*authorization, [&] { ++posts; }));
    EXPECT_EQ(posts, 1);
}

TEST_F(EventPostAuthorizationStateTest, AReplayAuthorizationFromAnotherSessionOrStateIsDenied) {
    state->beginCaptureSession();
    auto old = acquireReplay();
    ASSERT_TRUE(old);
    uint64_t oldSession = old->captureSessionGeneration();
    old.reset();  // finishes its lease, so the revocation can go ahead
    state->revokeCaptureSession();
    state->beginCaptureSession();
    auto fresh = state->authorizeReplayGeneration();
    ASSERT_TRUE(fresh);
    EventPostReplayAuthorization stale(state, oldSession, fresh->commitLease);
    EXPECT_FALSE(state->withReplayCommit(stale, [] { ADD_FAILURE() << "posted for an old session"; }));

    auto other = std::make_shared<EventPostAuthorizationState>([] { return true; }, [] { return true; },
                                                               std::vector<std::string>{});
    other->beginCaptureSession();
    auto foreignGeneration = other->authorizeReplayGeneration();
    ASSERT_TRUE(foreignGeneration);
    EventPostReplayAuthorization foreign(other, state->captureSessionGenerationForTesting(),
                                         foreignGeneration->commitLease);
    EXPECT_NE(foreign.stateIdentifier(), state->stateIdentifier());
    EXPECT_FALSE(state->withReplayCommit(foreign, [] { ADD_FAILURE() << "posted for another state"; }));
}

TEST_F(EventPostAuthorizationStateTest, AReplayAuthorizationIsRefusedAndReportedWhenAccessIsGone) {
    monitor();
    state->beginCaptureSession();
    access = false;
    EXPECT_FALSE(state->authorizeReplayGeneration());
    executor.runUntilIdle();
    EXPECT_EQ(changes, (std::vector<Change>{Change::revoked(Reason::systemAccessDenied)}));

    access = true;
    state->refreshStatus();
    state->beginCaptureSession();
    imageValid = false;
    EXPECT_FALSE(state->authorizeReplayGeneration());
    executor.runUntilIdle();
    EXPECT_EQ(changes.back(), Change::revoked(Reason::processImageChanged));
}

TEST_F(EventPostAuthorizationStateTest, ALeaseDroppedUnusedDoesNotHoldUpChanges) {
    state->beginCaptureSession();
    state->authorizeReplayGeneration();  // the pair is dropped at once
    state->revokeCaptureSession();       // would wait forever for an unfinished lease
    EXPECT_FALSE(decide());
}

// The tap thread keeps deciding while a replay is in flight and a stop revokes the session:
// the revocation waits for the replay, and from then on every decision is refused.
TEST_F(EventPostAuthorizationStateTest, ARevocationWaitsForTheReplayInFlightThenStopsCapture) {
    state->beginCaptureSession();
    auto authorization = acquireReplay();
    ASSERT_TRUE(authorization);

    std::atomic<bool> tapStop{false};
    std::atomic<int> authorizedDecisions{0};
    std::atomic<bool> lastDecisionRefused{false};
    std::thread tap([&] {
        while (!tapStop) {
            if (!decide()) {
                lastDecisionRefused = true;
                return;
            }
            ++authorizedDecisions;
        }
    });
    ASSERT_TRUE(spinUntil([&] { return authorizedDecisions >= 10; }, "the tap thread has made ten decisions"));

    std::atomic<bool> revoked{false};
    std::thread stopper([&] {
        state->revokeCaptureSession();
        revoked = true;
    });
    ASSERT_TRUE(spinUntil([&] { return state->hasWaitingExclusiveChangeForTesting(); },
                          "the revocation waits for the replay"));
    EXPECT_FALSE(revoked);
    // Still current: the revocation has not been applied while the authorization is held.
    EXPECT_TRUE(state->withReplayCommit(*authorization, [] {}));
    EXPECT_FALSE(revoked);

    authorization.reset();
    stopper.join();
    EXPECT_TRUE(revoked);
    tap.join();
    EXPECT_TRUE(lastDecisionRefused);
    EXPECT_FALSE(decide());
}

}  // namespace
}  // namespace corvaline
