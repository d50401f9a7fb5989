// Pointer gestures on virtual time: focus boundaries opened by clicks, drags paired with their
// host deliveries, external pointer-ups and lost pointer capture. Host deliveries are fed
// through the monitor callbacks directly, so both orders can be shown.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"

#include "Platform/Desktop/Workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using Phase = PointerEventPhase;
using namespace std::chrono_literals;

constexpr int32_t host = 340'001;

class InputControllerPointerTest : public FakeSourceControllerTest {
protected:
    InputControllerPointerTest() {
        start().result();
        router->log.clear();
        router->resets.clear();
    }
    ~InputControllerPointerTest() override { router->releaseResets(); }

    // The tap opens a boundary with every pointer-down; keys captured after it carry it.
    HostFocusBoundaryCaptureFence::Snapshot click() { return HostFocusBoundaryCaptureFence::recordBoundary(host); }
    // The tap saw the event (the pointer provider registers it) and the stream carries it.
    void capture(const PointerEventObservation& observation) {
        source->pointerProvider(replayOf(observation));
        source->emit(PhysicalInputEvent::pointer(observation));
    }
    bool hasResetStarting(const std::string& prefix) const {
        return std::any_of(router->resets.begin(), router->resets.end(),
                           [&](const auto& reset) { return reset.context.diagnosticReason.starts_with(prefix); });
    }
    uint64_t resolvedThrough() const { return controller->focusBoundaryRuntimeOrder().resolvedThroughGlobalGeneration; }
};

TEST_F(InputControllerPointerTest, AKeyAfterAClickWaitsForTheHostAndTheMouseFocusReset) {
    router->holdResets = true;
    const auto boundary = click();
    capture(pointerEvent(Phase::down, host, 1, 11, boundary));
    source->emit(key("a", {}, host, boundary));
    executor.runUntilIdle();
    executor.advance(50ms);
    EXPECT_THAT(router->log, ElementsAre("pointer down g1")) << "the host has not had the click";

    controller->observeHostDeliveredPointerBoundary(11);
    executor.advance(10ms);
    EXPECT_EQ(resolvedThrough(), boundary.globalGeneration);
    EXPECT_THAT(router->log, ElementsAre("pointer down g1", "resetActive mouseFocusChangedPretypingSurfaceAcquisition:" + slackBundleId))
        << "the key waits for the reset to finish";
    EXPECT_EQ(router->resets.back().context.kind,
              RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::mouseFocusChanged()));

    router->releaseResets();
    executor.runUntilIdle();
    EXPECT_THAT(router->log, Contains("handle a"));
    ASSERT_FALSE(router->handled.empty());
    // The key came after the click's boundary: it was processed only once the reset was done.
    const auto done = std::find(router->log.begin(), router->log.end(), "resetActive done");
    const auto handled = std::find(router->log.begin(), router->log.end(), "handle a");
    EXPECT_LT(done, handled);
}

TEST_F(InputControllerPointerTest, AHostDeliverySeenBeforeTheCapturedDownStartsItsBoundaryAsDelivered) {
    const auto boundary = click();
    controller->observeHostDeliveredPointerBoundary(21);
    capture(pointerEvent(Phase::down, host, 2, 21, boundary));
    executor.runUntilIdle();
    EXPECT_EQ(resolvedThrough(), boundary.globalGeneration);
    EXPECT_TRUE(hasResetStarting("mouseFocusChangedPretypingSurfaceAcquisition:"));
    ASSERT_FALSE(router->refreshes.empty());
    const auto& refresh = router->refreshes.back();
    EXPECT_EQ(refresh.reason(), RuntimeSurfaceProofRefreshReason::mouseFocusChanged);
    EXPECT_EQ(refresh.origin(), RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(2));
    EXPECT_TRUE(refresh.isPretypingSurfaceAcquisition());
}

TEST_F(InputControllerPointerTest, BoundariesResolvingOutOfOrderAreMarkedInOrder) {
    const auto first = click();
    const auto second = click();
    capture(pointerEvent(Phase::down, host, 3, 31, first));
    capture(pointerEvent(Phase::up, host, 3, 31));
    capture(pointerEvent(Phase::down, host, 4, 32, second));
    executor.runUntilIdle();

    controller->observeHostDeliveredPointerBoundary(32);
    EXPECT_LT(resolvedThrough(), first.globalGeneration);
    EXPECT_EQ(controller->focusBoundaryRuntimeOrder().resolvedOutOfOrderGenerations,
              std::set<uint64_t>{second.globalGeneration});
    controller->observeHostDeliveredPointerBoundary(31);
    EXPECT_EQ(resolvedThrough(), second.globalGeneration);
    EXPECT_TRUE(controller->focusBoundaryRuntimeOrder().resolvedOutOfOrderGenerations.empty());
}

TEST_F(InputControllerPointerTest, ADragResolvesItsBoundaryWithoutAMouseFocusReset) {
    const auto boundary = click();
    capture(pointerEvent(Phase::down, host, 5, 41, boundary));
    capture(pointerEvent(Phase::dragged, host, 5, 42));
    executor.runUntilIdle();
    controller->observeHostDeliveredPointerBoundary(41);
    executor.runUntilIdle();
    EXPECT_EQ(resolvedThrough(), boundary.globalGeneration);
    EXPECT_FALSE(hasResetStarting("mouseFocus"));
    EXPECT_TRUE(hasResetStarting("pointerDragInvalidatedSurfaceProjection"));
}

TEST_F(InputControllerPointerTest, ADragIsToldOnceBothHalvesAreKnownAndResetsOncePerGesture) {
    capture(pointerEvent(Phase::down, host, 6, 50));
    capture(pointerEvent(Phase::dragged, host, 6, 51));
    executor.runUntilIdle();
    EXPECT_THAT(router->log, Not(Contains("hostDrag 51"))) << "the host has not had it";
    controller->handlePointerDragHostDelivery(51);
    EXPECT_EQ(std::count(router->log.begin(), router->log.end(), "hostDrag 51"), 1);

    // The second half first this time: the host's report, then the stream.
    source->pointerProvider(replayOf(pointerEvent(Phase::dragged, host, 6, 52)));
    controller->handlePointerDragHostDelivery(52);
    EXPECT_EQ(std::count(router->log.begin(), router->log.end(), "hostDrag 52"), 1) << "told as soon as the host has it";
    source->emit(PhysicalInputEvent::pointer(pointerEvent(Phase::dragged, host, 6, 52)));
    executor.runUntilIdle();
    EXPECT_EQ(controller->pendingPointerDragDeliveryCount(), 0u);

    const auto drags = std::count_if(router->resets.begin(), router->resets.end(), [](const auto& reset) {
        return reset.context.diagnosticReason == "pointerDragInvalidatedSurfaceProjection";
    });
    EXPECT_EQ(drags, 1) << "one reset per dragging gesture";
    EXPECT_EQ(router->resets[0].context.kind, RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::pointerDrag(6)));
}

TEST_F(InputControllerPointerTest, ATerminatedDragNumberNeverReachesTheRouter) {
    source->pointerProvider(replayOf(pointerEvent(Phase::down, host, 7, 60)));
    source->pointerProvider(replayOf(pointerEvent(Phase::dragged, host, 7, 61)));
    source->pointerProvider(replayOf(pointerEvent(Phase::up, host, 7, 63)));
    // The host has the pointer-up: the gesture is over, and its drags must not be delivered.
    controller->handlePointerUpHostDelivery(63);
    EXPECT_TRUE(controller->pointerDragDeliveryCaptureRegistry().isTerminated(61));
    controller->handlePointerDragHostDelivery(61);
    EXPECT_THAT(router->log, Not(Contains("hostDrag 61")));
}

TEST_F(InputControllerPointerTest, AnExternalPointerUpIsPassedWhenTheHostHasItOrAfter250Milliseconds) {
    capture(pointerEvent(Phase::down, host, 8, 70));
    capture(pointerEvent(Phase::dragged, host, 8, 71));
    capture(pointerEvent(Phase::up, host, 8, 72));
    executor.runUntilIdle();
    EXPECT_THAT(router->log, Not(Contains("pointer up g8")));
    controller->handlePointerUpHostDelivery(72);
    executor.runUntilIdle();
    EXPECT_THAT(router->log, Contains("pointer up g8"));

    capture(pointerEvent(Phase::down, host, 9, 80));
    capture(pointerEvent(Phase::dragged, host, 9, 81));
    capture(pointerEvent(Phase::up, host, 9, 82));
    executor.runUntilIdle();
    executor.advance(249ms);
    EXPECT_THAT(router->log, Not(Contains("pointer up g9")));
    executor.advance(1ms);
    EXPECT_THAT(router->log, Contains("pointer up g9"));
    EXPECT_TRUE(controller->pointerDragDeliveryCaptureRegistry().isTerminated(81)) << "the gesture was terminated";
}

TEST_F(InputControllerPointerTest, AWaitEndedByCancellationDoesNotPassThePointerUp) {
    capture(pointerEvent(Phase::down, host, 10, 90));
    capture(pointerEvent(Phase::dragged, host, 10, 91));
    capture(pointerEvent(Phase::up, host, 10, 92));
    executor.runUntilIdle();
    stop();
    EXPECT_FALSE(controller->isRunning()) << "the stop did not wait for the host";
    EXPECT_THAT(router->log, Not(Contains("pointer up g10")));
    controller->handlePointerUpHostDelivery(92);
    executor.advance(300ms);
    EXPECT_THAT(router->log, Not(Contains("pointer up g10")));
}

TEST_F(InputControllerPointerTest, LostCaptureClosesBoundariesOnlyAfterTheResetAndTheirHostDeliveries) {
    router->holdResets = true;
    const auto boundary = click();
    capture(pointerEvent(Phase::down, host, 11, 100, boundary));
    executor.runUntilIdle();
    source->emit(PhysicalInputEvent::pointerCaptureCancelled(PointerCaptureCancellationObservation{
        .sequence = 1, .gestureIdentifier = 11, .focusBoundaryCut = boundary, .reason = {}}));
    source->emit(key("a", {}, host, boundary));
    executor.runUntilIdle();
    EXPECT_TRUE(hasResetStarting("pointerCaptureContinuityLost"));
    EXPECT_EQ(controller->pendingPointerCaptureRecoveryCount(), 1u);

    router->releaseResets();
    executor.runUntilIdle();
    EXPECT_EQ(controller->pendingPointerCaptureRecoveryCount(), 1u) << "the host has not had the click yet";
    EXPECT_LT(resolvedThrough(), boundary.globalGeneration);
    EXPECT_TRUE(router->handled.empty());

    // The host delivery settles the boundary with its own reset; then the cut closes.
    controller->observeHostDeliveredPointerBoundary(100);
    executor.runUntilIdle();
    router->releaseResets();
    executor.advance(10ms);
    EXPECT_EQ(controller->pendingPointerCaptureRecoveryCount(), 0u);
    EXPECT_EQ(resolvedThrough(), boundary.globalGeneration);
    EXPECT_TRUE(controller->pendingPointerFocusBoundaries().empty());
    router->releaseResets();
    executor.runUntilIdle();
    EXPECT_EQ(router->handledCharacters(), std::vector<std::string>{"a"});
}

TEST_F(InputControllerPointerTest, AClickOnThisApplicationResolvesAsSoonAsItIsRouted) {
    const auto boundary = click();
    capture(pointerEvent(Phase::down, desktop::CurrentApplication::processIdentifier(), 13, 110, boundary));
    executor.runUntilIdle();
    EXPECT_EQ(resolvedThrough(), boundary.globalGeneration);
    EXPECT_FALSE(hasResetStarting("mouseFocus"));
}

TEST_F(InputControllerPointerTest, RememberedNumbersKeepTheirCaps) {
    for (int64_t number = 1; number <= 40; ++number) controller->observeHostDeliveredPointerBoundary(1000 + number);
    // The oldest unmatched numbers are forgotten: a down with one of them starts undelivered.
    const auto boundary = click();
    capture(pointerEvent(Phase::down, host, 12, 1001, boundary));
    executor.runUntilIdle();
    ASSERT_EQ(controller->pendingPointerFocusBoundaries().size(), 1u);
    EXPECT_FALSE(controller->pendingPointerFocusBoundaries()[0].hostDeliveryObserved);
    controller->observeHostDeliveredPointerBoundary(1001);
    EXPECT_EQ(resolvedThrough(), boundary.globalGeneration);
}

}  // namespace
}  // namespace corvaline::testing
