// The registry of drags seen at the tap: what it records, what ends a gesture, and its caps.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"

#include "Application/Runtime/InputGateway/Gates/InputDispositionProviders.h"
#include "Application/Runtime/InputGateway/Gates/PointerDragDeliveryCaptureRegistry.h"

#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Phase = PointerEventPhase;
using Take = PointerDragDeliveryCaptureRegistry::TakeResult;

constexpr int32_t own = 1;
constexpr int32_t host = 370'001;

PointerEventReplay replay(Phase phase, std::optional<int32_t> process, uint64_t gesture, int64_t number) {
    return replayOf(pointerEvent(phase, process, gesture, number));
}

TEST(PointerDragDeliveryCaptureRegistry, RecordsDragsTowardOtherProcessesAndHandsEachOutOnce) {
    PointerDragDeliveryCaptureRegistry registry(own);
    registry.register_(replay(Phase::down, host, 1, 10));
    // The drag names no process: the press's target is used.
    registry.register_(replay(Phase::dragged, std::nullopt, 1, 11));
    registry.register_(replay(Phase::down, own, 2, 20));
    registry.register_(replay(Phase::dragged, own, 2, 21));
    registry.register_(replay(Phase::dragged, host, 0, 31));
    EXPECT_EQ(registry.capturedDragCount(), 1u) << "no drag inside this app, none without a gesture";

    auto taken = registry.takeDrag(11);
    ASSERT_TRUE(taken.is<Take::CapturedDrag>());
    EXPECT_EQ(taken.as<Take::CapturedDrag>()->observation.targetProcessIdentifier, host);
    EXPECT_TRUE(registry.takeDrag(11).is<Take::NotCaptured>());
}

TEST(PointerDragDeliveryCaptureRegistry, AHostDeliveredPointerUpEndsItsGesture) {
    PointerDragDeliveryCaptureRegistry registry(own);
    registry.register_(replay(Phase::down, host, 1, 10));
    registry.register_(replay(Phase::dragged, host, 1, 11));
    registry.register_(replay(Phase::up, host, 1, 12));
    EXPECT_FALSE(registry.terminateGestureOfPointerUp(99));
    EXPECT_TRUE(registry.terminateGestureOfPointerUp(12));
    EXPECT_TRUE(registry.takeDrag(11).is<Take::Terminated>());
    EXPECT_TRUE(registry.takeDrag(11).is<Take::Terminated>()) << "it stays terminated";
    // A drag registered again under the number is live again.
    registry.register_(replay(Phase::dragged, host, 1, 11));
    EXPECT_TRUE(registry.takeDrag(11).is<Take::CapturedDrag>());
}

TEST(PointerDragDeliveryCaptureRegistry, KeepsTheNewest64DragsAndForgetsOldTerminatedNumbers) {
    PointerDragDeliveryCaptureRegistry registry(own);
    registry.register_(replay(Phase::down, host, 1, 1));
    for (int64_t number = 100; number < 100 + 70; ++number) registry.register_(replay(Phase::dragged, host, 1, number));
    EXPECT_EQ(registry.capturedDragCount(), 64u);
    EXPECT_TRUE(registry.isTerminated(100)) << "the oldest are pushed out and must not be delivered";
    EXPECT_TRUE(registry.takeDrag(169).is<Take::CapturedDrag>());

    registry.terminateAllGestures();
    EXPECT_EQ(registry.capturedDragCount(), 0u);
    EXPECT_TRUE(registry.isTerminated(168));
    EXPECT_FALSE(registry.isTerminated(100)) << "at most 64 terminated numbers are remembered";
}

TEST(PointerDragDeliveryCaptureRegistry, TheDeliveryHandlerEndsDroppedGesturesAndTakesBackFailedDrags) {
    TestExecutor executor;
    auto source = std::make_shared<FakeEventSource>();
    auto registry = std::make_shared<PointerDragDeliveryCaptureRegistry>(own);
    auto handler = InputDispositionProviders::orderedInputDeliveryHandler(source, registry);
    registry->register_(replay(Phase::down, host, 1, 10));
    registry->register_(replay(Phase::dragged, host, 1, 11));
    registry->register_(replay(Phase::down, host, 2, 20));
    registry->register_(replay(Phase::dragged, host, 2, 21));

    source->pointerReplayResult = PointerEventReplayResult::failed;
    EXPECT_FALSE(handler(RuntimeOrderedInputDelivery::replayPointer(replay(Phase::dragged, host, 1, 11)), nullptr));
    EXPECT_TRUE(registry->isTerminated(11));
    EXPECT_FALSE(registry->isTerminated(21));

    source->pointerReplayResult = PointerEventReplayResult::discardedCancelledGesture;
    EXPECT_TRUE(handler(RuntimeOrderedInputDelivery::replayPointer(replay(Phase::up, host, 2, 22)), nullptr));
    EXPECT_TRUE(registry->isTerminated(21));
}

}  // namespace
}  // namespace corvaline::testing
