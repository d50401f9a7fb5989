// The input controller on the simulated desktop with the real input monitor: keys typed through
// the HID source pass the real tap and reach a recording router in order. The tap thread is
// real; every wait on it is bounded.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"

#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Application/UI/State/AppState.h"
#include "InputEvents/Implementation/EventPostAuthorizationState.h"
#include "InputEvents/Implementation/InputMonitor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using eventservices::EventType;
using eventservices::SimulatedHIDSource;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

constexpr uint64_t commandFlag = KeyboardModifierFlags::command.rawValue;
constexpr uint64_t shiftFlag = KeyboardModifierFlags::shift.rawValue;

int32_t freshDesktopProcess() {
    static std::atomic<int32_t> next{310'000};
    return next.fetch_add(1);
}

class InputControllerDesktopTest : public ::testing::Test {
protected:
    InputControllerDesktopTest() {
        desktop.reset();
        desktop.launch(desktop::RunningApplication{.processIdentifier = slack, .bundleIdentifier = slackBundleId, .localizedName = "Slack"});
        desktop.activate(slack);
        executor.runUntilIdle();
    }
    ~InputControllerDesktopTest() override {
        if (controller->isRunning()) runToEnd(executor, [this] { return controller->stop(); });
        EXPECT_TRUE(system.waitUntilIdle());
        desktop.reset();
    }

    void start(bool userPaused = false) {
        runToEnd(executor, [this, userPaused] {
            return controller->start(InputStartPreflightReport{.frontmostBundleId = slackBundleId}, appState, userPaused);
        }).result();
    }
    // Presses and releases one key with flags.
    void press(uint16_t keyCode, uint64_t flags, std::u16string_view characters) {
        ASSERT_TRUE(SimulatedHIDSource::keyDown(keyCode, flags, characters));
        ASSERT_TRUE(SimulatedHIDSource::keyUp(keyCode, flags, characters));
        settle();
    }
    void settle() {
        ASSERT_TRUE(system.waitUntilIdle());
        executor.runUntilIdle();
    }
    std::vector<int64_t> keyDownsReaching(int32_t process) const {
        std::vector<int64_t> codes;
        for (const auto& event : system.deliveredEvents(process)) {
            if (event.type() == EventType::keyDown) codes.push_back(event.integerField(eventservices::EventField::keyCode));
        }
        return codes;
    }

    TestExecutor executor;
    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    eventservices::SimulatedInputSystem& system = eventservices::SimulatedInputSystem::shared();
    const int32_t slack = freshDesktopProcess();
    std::shared_ptr<EventPostAuthorizationState> authorization = std::make_shared<EventPostAuthorizationState>(
        [] { return true; }, [] { return true; }, std::vector<std::string>{});
    std::shared_ptr<InputMonitor> monitor = std::make_shared<InputMonitor>(authorization);
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::shared_ptr<InputController> controller =
        InputController::make(monitor, router, gate, [] { return InputEventAccessProbeReport{}; });
};

TEST_F(InputControllerDesktopTest, TypedTextReachesTheRouterInOrderWithSuggestionOpportunities) {
    start();
    ASSERT_EQ(router->refreshes.size(), 1u);
    EXPECT_EQ(router->refreshes[0].reason(), RuntimeSurfaceProofRefreshReason::appSwitch);
    EXPECT_EQ(router->refreshes[0].targetProcessIdentifier(), slack);
    router->log.clear();

    ASSERT_TRUE(SimulatedHIDSource::typeText(u"Hi"));
    settle();
    EXPECT_THAT(router->log, ElementsAre("handle H", "handle i"));
    for (const auto& entry : router->handled) {
        EXPECT_EQ(entry.targetBundleId, slackBundleId);
        EXPECT_EQ(entry.event.targetProcessIdentifier, slack);
        ASSERT_TRUE(entry.opportunity) << entry.event.characters.value_or("?");
        EXPECT_EQ(entry.opportunity->physicalInputTimestampUptimeNanoseconds, entry.event.sourceTimestampUptimeNanoseconds);
    }
    EXPECT_NE(router->handled[0].opportunity->id, router->handled[1].opportunity->id);
    EXPECT_EQ(router->idleCancellations, 2);
    EXPECT_THAT(keyDownsReaching(slack), ElementsAre(4, 34)) << "the app got both keys";

    // Command-V is a text mutation: routed, with an opportunity.
    press(9, commandFlag, u"v");
    ASSERT_EQ(router->handled.size(), 3u);
    EXPECT_EQ(router->handled[2].event.characters, "v");
    EXPECT_TRUE(router->handled[2].opportunity);
}

TEST_F(InputControllerDesktopTest, CommandKeysBecomeRefreshesOrResetsInsteadOfText) {
    start();
    router->log.clear();

    // Zoom in: a refresh, with no adapter activation outside a focus boundary.
    press(24, commandFlag | shiftFlag, u"+");
    ASSERT_EQ(router->refreshes.size(), 2u);
    const auto& zoom = router->refreshes[1];
    EXPECT_EQ(zoom.reason(), RuntimeSurfaceProofRefreshReason::nonTextKeyCommand);
    EXPECT_FALSE(zoom.allowsAdapterActivation());
    EXPECT_FALSE(zoom.isPretypingSurfaceAcquisition());
    EXPECT_FALSE(zoom.idleModelPreparationToken());
    EXPECT_TRUE(zoom.origin().is<RuntimeSurfaceProofRefreshOrigin::Independent>());
    EXPECT_EQ(zoom.targetBundleId(), slackBundleId);
    EXPECT_EQ(zoom.targetProcessIdentifier(), slack);

    // After a focus boundary's active reset the next command may activate an adapter.
    controller->resume();
    executor.runUntilIdle();
    const size_t refreshesBefore = router->refreshes.size();
    press(24, commandFlag | shiftFlag, u"+");
    ASSERT_EQ(router->refreshes.size(), refreshesBefore + 1);
    EXPECT_TRUE(router->refreshes.back().allowsAdapterActivation());
    EXPECT_TRUE(router->handled.empty());

    // Copy cannot leave a suggestion valid: a reset, not a key.
    press(8, commandFlag, u"c");
    EXPECT_TRUE(router->handled.empty());
    EXPECT_EQ(router->resetReasons().back(), "eventInvalidatedSuggestionAcceptability");
    EXPECT_EQ(router->resets.back().context.kind, RuntimeResetKind::other());
}

TEST_F(InputControllerDesktopTest, AKeyThatMayMoveTheFocusSchedulesAnAcquisitionEightyMillisecondsLater) {
    start();
    const size_t before = router->refreshes.size();
    const uint64_t modelGeneration = LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration();
    press(13, commandFlag, u"w");
    EXPECT_EQ(router->resetReasons().back(), "eventInvalidatedSuggestionAcceptability");
    EXPECT_EQ(router->refreshes.size(), before);

    executor.advance(79ms);
    EXPECT_EQ(router->refreshes.size(), before);
    executor.advance(1ms);
    ASSERT_EQ(router->refreshes.size(), before + 1);
    const auto& acquisition = router->refreshes.back();
    EXPECT_EQ(acquisition.reason(), RuntimeSurfaceProofRefreshReason::nonTextKeyCommand);
    EXPECT_TRUE(acquisition.isPretypingSurfaceAcquisition());
    EXPECT_TRUE(acquisition.allowsAdapterActivation());
    ASSERT_TRUE(acquisition.idleModelPreparationToken());
    EXPECT_EQ(acquisition.idleModelPreparationToken()->interactiveCancellationGeneration, modelGeneration);

    // A key typed before the delay ends makes the acquisition stale.
    press(13, commandFlag, u"w");
    ASSERT_TRUE(SimulatedHIDSource::typeText(u"a"));
    settle();
    executor.advance(100ms);
    EXPECT_EQ(router->refreshes.size(), before + 1);
}

TEST_F(InputControllerDesktopTest, AnUnsupportedAppInFrontGetsItsKeysWithoutTheRouter) {
    start();
    const int32_t editor = freshDesktopProcess();
    desktop.launch(desktop::RunningApplication{.processIdentifier = editor, .bundleIdentifier = "com.example.editor"});
    router->resets.clear();
    desktop.activate(editor);
    executor.runUntilIdle();
    EXPECT_EQ(router->resetReasons(),
              (std::vector<std::string>{"appSwitchObserved", "frontmostUnsupported:appSwitch:com.example.editor"}));
    EXPECT_FALSE(controller->frontmostSupportState()->supported());

    ASSERT_TRUE(SimulatedHIDSource::typeText(u"ab"));
    settle();
    EXPECT_TRUE(router->handled.empty());
    EXPECT_EQ(router->resets.size(), 2u);
    EXPECT_THAT(keyDownsReaching(editor), ElementsAre(0, 11));

    // Back in Slack: read before the first key, and typing reaches the router again.
    const size_t refreshes = router->refreshes.size();
    desktop.activate(slack);
    executor.runUntilIdle();
    EXPECT_TRUE(controller->frontmostSupportState()->supported());
    ASSERT_EQ(router->refreshes.size(), refreshes + 1);
    EXPECT_EQ(router->refreshes.back().reason(), RuntimeSurfaceProofRefreshReason::appSwitch);
    EXPECT_EQ(router->refreshes.back().targetProcessIdentifier(), slack);
    ASSERT_TRUE(SimulatedHIDSource::typeText(u"c"));
    settle();
    EXPECT_EQ(router->handledCharacters(), std::vector<std::string>{"c"});
}

TEST_F(InputControllerDesktopTest, AKeyTypedAfterAClickIsHandledOnceTheHostHasTheClick) {
    start();
    router->log.clear();
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDown, {20, 20}));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseUp, {20, 20}));
    ASSERT_TRUE(SimulatedHIDSource::typeText(u"a"));
    settle();
    executor.advance(10ms);
    ASSERT_GE(router->log.size(), 4u);
    EXPECT_EQ(router->log[0].substr(0, 12), "pointer down");
    EXPECT_EQ(router->log.back(), "handle a");
    const auto reset = std::find(router->log.begin(), router->log.end(),
                                 "resetActive mouseFocusChangedPretypingSurfaceAcquisition:" + slackBundleId);
    const auto handled = std::find(router->log.begin(), router->log.end(), "handle a");
    EXPECT_LT(reset, handled) << "the click's focus reset comes before the key";
    EXPECT_TRUE(controller->pendingPointerFocusBoundaries().empty());
}

TEST_F(InputControllerDesktopTest, WhilePausedKeysReachTheAppButNotTheRouter) {
    start(true);
    EXPECT_EQ(appState->modeLabel().value(), "Autocomplete Paused");
    EXPECT_EQ(router->refreshes.size(), 0u);
    ASSERT_TRUE(SimulatedHIDSource::typeText(u"ab"));
    settle();
    EXPECT_TRUE(router->handled.empty());
    EXPECT_THAT(keyDownsReaching(slack), ElementsAre(0, 11));
}

}  // namespace
}  // namespace corvaline::testing
