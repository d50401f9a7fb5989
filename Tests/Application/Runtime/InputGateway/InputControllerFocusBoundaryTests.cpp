// Keys behind an unresolved focus boundary, on virtual time: they wait in order, and after a
// second the boundary fails closed.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include "Application/UI/State/AppState.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

constexpr int32_t process = 320'001;

class InputControllerFocusBoundaryTest : public FakeSourceControllerTest {
protected:
    InputControllerFocusBoundaryTest() {
        start().result();
        router->log.clear();
    }

    KeystrokeEvent keyAfter(std::string characters, HostFocusBoundaryCaptureFence::Snapshot snapshot) {
        return key(std::move(characters), {}, process, snapshot);
    }
};

TEST_F(InputControllerFocusBoundaryTest, AResolvedSnapshotPassesAtOnce) {
    const auto before = HostFocusBoundaryCaptureFence::snapshot(process);
    source->emit(keyAfter("a", before));
    executor.runUntilIdle();
    EXPECT_THAT(router->log, ElementsAre("handle a"));
}

TEST_F(InputControllerFocusBoundaryTest, PointerEventsGoToTheRouterInStreamOrder) {
    source->emit(key("a", {}, process));
    source->emit(PhysicalInputEvent::pointer(PointerEventObservation(PointerEventPhase::down, process,
                                                                     PointerEventButton::primary, false, 1, 1, 1, 1,
                                                                     std::nullopt, std::nullopt, std::nullopt)));
    source->emit(key("b", {}, process));
    executor.runUntilIdle();
    EXPECT_THAT(router->log, ElementsAre("handle a", "pointer down g1", "handle b"));
}

TEST_F(InputControllerFocusBoundaryTest, AKeyWaitsForItsBoundaryAndGoesBeforeLaterKeys) {
    const auto boundary = HostFocusBoundaryCaptureFence::recordBoundary(process);
    source->emit(keyAfter("a", boundary));
    source->emit(key("b", {}, process));
    executor.runUntilIdle();
    executor.advance(500ms);
    EXPECT_TRUE(router->log.empty()) << "b waits behind a";

    controller->markFocusBoundaryResolved(boundary.globalGeneration);
    executor.advance(5ms);
    EXPECT_THAT(router->log, ElementsAre("handle a", "handle b"));
    EXPECT_TRUE(router->resets.empty());
}

TEST_F(InputControllerFocusBoundaryTest, ABoundaryUnresolvedForASecondFailsClosed) {
    gate->activatePublisher("P");
    gate->updateTarget(process, "P");
    gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    ASSERT_TRUE(gate->hasVisibleAcceptance(process));

    const auto older = HostFocusBoundaryCaptureFence::recordBoundary(process);
    const auto boundary = HostFocusBoundaryCaptureFence::recordBoundary(process);
    source->emit(keyAfter("a", boundary));
    source->emit(keyAfter("b", older));
    source->emit(keyAfter("c", boundary));
    executor.runUntilIdle();
    executor.advance(995ms);
    EXPECT_TRUE(router->log.empty());
    EXPECT_TRUE(gate->hasVisibleAcceptance(process));

    executor.advance(10ms);
    // The gate is cleared, the active runtime reset, and the key that waited dropped; keys whose
    // boundaries are no newer pass at once.
    EXPECT_THAT(router->log, ElementsAre("resetActive focusBoundaryRuntimeResolutionTimedOut", "handle b", "handle c"));
    EXPECT_EQ(router->resets[0].context.kind, RuntimeResetKind::targetUnavailable());
    EXPECT_FALSE(gate->hasVisibleAcceptance(process));
    EXPECT_EQ(controller->focusBoundaryRuntimeOrder().resolvedThroughGlobalGeneration, boundary.globalGeneration);
}

TEST_F(InputControllerFocusBoundaryTest, AWaitCancelledByStopDiscardsTheKeyWithoutAReset) {
    const auto boundary = HostFocusBoundaryCaptureFence::recordBoundary(process);
    source->emit(keyAfter("a", boundary));
    executor.runUntilIdle();
    stop();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_TRUE(router->handled.empty());
    EXPECT_THAT(router->resetReasons(), ElementsAre("inputStopped"));
}

TEST(InputControllerFocusBoundaryOrder, MarkingAndDiscardingKeepTheResolvedPrefixContiguous) {
    InputController::FocusBoundaryRuntimeOrder order{.resolvedThroughGlobalGeneration = 10, .resolvedOutOfOrderGenerations = {}};
    order.markResolved(9);
    order.markResolved(13);
    order.markResolved(12);
    EXPECT_EQ(order.resolvedThroughGlobalGeneration, 10u);
    EXPECT_FALSE(order.isResolved({.globalGeneration = 12, .processGeneration = 0})) << "11 is still open";
    order.markResolved(11);
    EXPECT_EQ(order.resolvedThroughGlobalGeneration, 13u);
    EXPECT_TRUE(order.resolvedOutOfOrderGenerations.empty());

    order.markResolved(16);
    order.markResolved(18);
    order.markResolved(20);
    order.discardThrough({.globalGeneration = 17, .processGeneration = 0});
    EXPECT_EQ(order.resolvedThroughGlobalGeneration, 18u) << "17 joins the 18 above it";
    EXPECT_EQ(order.resolvedOutOfOrderGenerations, std::set<uint64_t>{20});
    order.discardThrough({.globalGeneration = 5, .processGeneration = 0});
    EXPECT_EQ(order.resolvedThroughGlobalGeneration, 18u);
}

TEST(InputControllerTargets, AKeysBundleOrProcessIsCompletedFromTheFrontOnlyWhenTheyAgree) {
    using Identity = InputController::RuntimeTargetIdentity;
    const std::optional<std::string> none;
    struct Case {
        std::optional<std::string> keyBundle;
        std::optional<int32_t> keyProcess;
        std::optional<std::string> frontBundle;
        std::optional<int32_t> frontProcess;
        Identity expected;
    };
    const std::vector<Case> cases{
        {"a", 1, "b", 2, {"a", 1}},
        {"a", std::nullopt, " a\n", 2, {"a", 2}},
        {"a", std::nullopt, "b", 2, {"a", std::nullopt}},
        {"a", std::nullopt, none, 2, {"a", std::nullopt}},
        {none, 1, "b", 1, {"b", 1}},
        {"  ", 1, "b", 2, {none, 1}},
        {none, std::nullopt, "b", 2, {"b", 2}},
        {none, std::nullopt, "", std::nullopt, {none, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InputController::runtimeTargetIdentity(c.keyBundle, c.keyProcess, c.frontBundle, c.frontProcess),
                  c.expected)
            << c.keyBundle.value_or("nil") << " " << c.keyProcess.value_or(0);
    }
}

}  // namespace
}  // namespace corvaline::testing
