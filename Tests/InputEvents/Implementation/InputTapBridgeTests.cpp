#include "InputEvents/Implementation/InputTapBridge.h"

#include "InputEvents/Models/CorvalineEventUserData.h"
#include "InputEvents/Models/InputMonitorError.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/EventServices/EventPosting.h"
#include "Platform/EventServices/EventTap.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include "Tests/InputEvents/Implementation/TapTestSupport.h"

#include <thread>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using eventservices::Event;
using eventservices::EventField;
using eventservices::EventType;
using eventservices::SimulatedHIDSource;
using testing::BridgeRecorder;
using testing::Gate;
using testing::waitLimit;
using Error = InputMonitorError::Case;

constexpr int32_t otherProcess = 4242;

std::optional<Error> startError(InputTapBridge& bridge) {
    try {
        bridge.start();
    } catch (const InputMonitorError& error) {
        return error.value();
    }
    return std::nullopt;
}

// Waits until every job queued on a thread so far has run.
bool drain(RunLoopThread& thread) {
    auto done = std::make_shared<Gate>();
    return thread.perform([done] { done->open(); }) && done->waitFor();
}

std::vector<int64_t> keyCodes(const std::vector<Event>& events) {
    std::vector<int64_t> codes;
    for (const auto& event : events) codes.push_back(event.integerField(EventField::keyCode));
    return codes;
}

class InputTapBridgeTest : public testing::TapTest {
protected:
    InputTapBridgeTest() { InputTapBridge::startupFailureQuarantine().resetForTesting(); }
};

TEST_F(InputTapBridgeTest, StartsATapOnItsOwnThreadAtTheHeadAndStopsIt) {
    auto bridge = makeBridge();
    BridgeRecorder recorder;
    recorder.install(*bridge);
    bridge->start();

    auto tap = bridge->eventTapForTesting();
    ASSERT_TRUE(tap);
    EXPECT_EQ(system.taps().front(), tap);
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_EQ(tap->servicingThread()->name(), "Corvaline.EventTap");
    EXPECT_EQ(InputTapBridge::eventMask(), 0x0E401CDEu);

    ASSERT_TRUE(SimulatedHIDSource::keyDown(4, 0, u"h"));
    ASSERT_EQ(recorder.keystrokes().size(), 1u);
    EXPECT_EQ(recorder.keystrokes()[0].characters, "h");
    EXPECT_EQ(keyCodes(delivered()), std::vector<int64_t>{4});

    // A second start touches nothing, not even the capture session.
    uint64_t session = authorization->captureSessionGenerationForTesting();
    EXPECT_EQ(startError(*bridge), Error::alreadyRunning);
    EXPECT_EQ(authorization->captureSessionGenerationForTesting(), session);

    std::weak_ptr<eventservices::EventTap> weakTap = tap;
    tap.reset();
    EXPECT_TRUE(bridge->stop());
    EXPECT_TRUE(weakTap.expired());
    EXPECT_FALSE(bridge->eventTapForTesting());
    ASSERT_TRUE(SimulatedHIDSource::keyDown(7));
    EXPECT_EQ(recorder.keystrokes().size(), 1u);
}

TEST_F(InputTapBridgeTest, AStartThatCannotCaptureSaysWhyAndLeavesNoTap) {
    struct Case {
        const char* situation;
        std::function<void()> arrange;
        Error expected;
    };
    const std::vector<Case> cases{
        {"posting denied", [this] { access = false; }, Error::eventPostAccessDenied},
        {"tap refused", [this] { system.setRefusesTapCreation(true); },
         Error::eventTapCreationFailed},
        {"source refused", [this] { system.setRefusesRunLoopSource(true); },
         Error::eventTapCreationFailed},
        // Last: an image change is sticky for the state.
        {"image changed", [this] { imageValid = false; }, Error::processImageChanged},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.situation);
        std::size_t tapsBefore = system.taps().size();
        testCase.arrange();
        auto bridge = makeBridge();
        EXPECT_EQ(startError(*bridge), testCase.expected);
        EXPECT_FALSE(bridge->eventTapForTesting());
        EXPECT_EQ(system.taps().size(), tapsBefore);
        EXPECT_TRUE(bridge->stop());
        system.setRefusesTapCreation(false);
        system.setRefusesRunLoopSource(false);
        access = true;
    }
    imageValid = true;
    EXPECT_EQ(startError(*makeBridge()), Error::processImageChanged);
}

TEST_F(InputTapBridgeTest, ATapTheSystemDisablesIsReenabledWithOneCancellationOfTheRightReason) {
    const std::vector<std::pair<EventType, PointerCaptureCancellationReason>> cases{
        {EventType::tapDisabledByTimeout, PointerCaptureCancellationReason::eventTapDisabledByTimeout},
        {EventType::tapDisabledByUserInput, PointerCaptureCancellationReason::eventTapDisabledByUserInput},
    };
    for (const auto& [notification, reason] : cases) {
        SCOPED_TRACE(name(reason));
        auto bridge = makeBridge();
        BridgeRecorder recorder;
        recorder.install(*bridge);
        bridge->start();
        auto tap = bridge->eventTapForTesting();

        ASSERT_TRUE(system.disableTap(*tap, notification));
        EXPECT_TRUE(tap->isEnabled());
        EXPECT_EQ(recorder.cancellations(), std::vector<PointerCaptureCancellationReason>{reason});

        // Capture goes on after the gap.
        ASSERT_TRUE(SimulatedHIDSource::keyDown(4, 0, u"h"));
        EXPECT_EQ(recorder.keystrokes().size(), 1u);
        EXPECT_TRUE(bridge->stop());
    }
}

TEST_F(InputTapBridgeTest, TheHealthCheckReenablesOnlyATapFoundDisabled) {
    auto bridge = makeBridge();
    BridgeRecorder recorder;
    recorder.install(*bridge);
    bridge->start();
    auto tap = bridge->eventTapForTesting();

    executor.advance(InputTapBridge::healthCheckInterval);
    EXPECT_TRUE(recorder.cancellations().empty());

    // Off without a notification: only the timer notices.
    tap->setEnabled(false);
    executor.advance(InputTapBridge::healthCheckInterval - 1ms);
    EXPECT_FALSE(tap->isEnabled());
    executor.advance(1ms);
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_EQ(recorder.cancellations(),
              std::vector<PointerCaptureCancellationReason>{PointerCaptureCancellationReason::eventTapHealthCheckRecovery});

    EXPECT_TRUE(bridge->stop());
    tap->setEnabled(false);
    executor.advance(InputTapBridge::healthCheckInterval * 2);
    EXPECT_EQ(recorder.cancellations().size(), 1u);
}

// A provider that holds one key's callback until the test lets it go.
struct HeldCallback {
    Gate entered;
    Gate release;

    BridgeRecorder::Answer answer(uint16_t heldKey) {
        return [this, heldKey](const KeyboardEventCapture& capture) {
            if (capture.replay.keyCode == heldKey && capture.replay.phase.isKeyDown()) {
                entered.open();
                release.waitFor();
            }
            return KeystrokeEventDisposition::passThroughAndEmit;
        };
    }
};

TEST_F(InputTapBridgeTest, AStopThatTimesOutLeavesTheTapRunningAndALaterStopSucceeds) {
    system.setCallbackTimeout(waitLimit);
    auto bridge = makeBridge({.tapThreadStop = 100ms});
    BridgeRecorder recorder;
    HeldCallback held;
    recorder.install(*bridge, held.answer(4));
    bridge->start();
    auto tap = bridge->eventTapForTesting();

    system.post(eventservices::EventTapLocation::hidEventTap, Event::keyboard(EventType::keyDown, 4), otherProcess);
    ASSERT_TRUE(held.entered.waitFor());
    EXPECT_FALSE(bridge->stop());
    EXPECT_EQ(bridge->eventTapForTesting(), tap);

    held.release.open();
    ASSERT_TRUE(system.waitUntilIdle());
    // The withdrawn request runs late on the tap thread and does nothing.
    ASSERT_TRUE(system.drainTapThread(*tap));
    EXPECT_TRUE(tap->isEnabled());
    ASSERT_TRUE(SimulatedHIDSource::keyDown(7));
    EXPECT_EQ(recorder.keystrokes().size(), 2u);

    EXPECT_TRUE(bridge->stop());
    EXPECT_FALSE(bridge->eventTapForTesting());
}

TEST_F(InputTapBridgeTest, AStartWhoseThreadNeverGetsGoingIsQuarantinedForGood) {
    auto stall = std::make_shared<Gate>();
    system.setRunLoopSourceAddHook([stall](RunLoopThread&) { stall->waitFor(); });

    auto bridge = makeBridge({.tapThreadReady = 50ms, .tapThreadStop = 50ms});
    BridgeRecorder recorder;
    recorder.install(*bridge);
    EXPECT_EQ(startError(*bridge), Error::eventTapCreationFailed);

    auto entries = InputTapBridge::startupFailureQuarantine().resources();
    ASSERT_EQ(entries.size(), 1u);
    const auto& entry = entries.back();
    ASSERT_TRUE(entry.eventTap && entry.runLoopSource && entry.callbackWrapper && entry.retainedWrapperRef &&
                entry.tapThread && entry.tapThreadStopped);
    EXPECT_FALSE(bridge->eventTapForTesting());
    EXPECT_TRUE(bridge->stop());

    // Once the thread gets going it finds its start given up and leaves the tap off.
    system.setRunLoopSourceAddHook(nullptr);
    stall->open();
    ASSERT_TRUE(drain(*entry.tapThread));
    EXPECT_FALSE(entry.eventTap->isEnabled());
    ASSERT_TRUE(SimulatedHIDSource::keyDown(4));
    EXPECT_TRUE(recorder.keystrokes().empty());
    EXPECT_EQ(keyCodes(delivered()), std::vector<int64_t>{4});
}

TEST_F(InputTapBridgeTest, ABridgeEndingAfterAFailedStopKeepsItsLiveTapInTheQuarantine) {
    system.setCallbackTimeout(waitLimit);
    auto bridge = makeBridge({.tapThreadStop = 50ms, .callbackQuiescence = 50ms});
    BridgeRecorder recorder;
    HeldCallback held;
    recorder.install(*bridge, held.answer(4));
    bridge->start();
    std::weak_ptr<eventservices::EventTap> weakTap = bridge->eventTapForTesting();

    system.post(eventservices::EventTapLocation::hidEventTap, Event::keyboard(EventType::keyDown, 4), otherProcess);
    ASSERT_TRUE(held.entered.waitFor());
    ASSERT_FALSE(bridge->stop());

    // The callback is still running on the tap thread: the bridge's end frees nothing it uses.
    bridge.reset();
    auto entries = InputTapBridge::startupFailureQuarantine().resources();
    ASSERT_EQ(entries.size(), 1u);
    const auto& entry = entries.back();
    EXPECT_EQ(entry.eventTap, weakTap.lock());
    ASSERT_TRUE(entry.tapThread && entry.callbackWrapper);

    held.release.open();
    ASSERT_TRUE(system.waitUntilIdle());
    ASSERT_TRUE(drain(*entry.tapThread));
    // The kept tap is off and lets input through untouched.
    EXPECT_FALSE(entry.eventTap->isEnabled());
    ASSERT_TRUE(SimulatedHIDSource::keyDown(7));
    EXPECT_TRUE(recorder.keystrokes().empty());
    EXPECT_EQ(keyCodes(delivered()), (std::vector<int64_t>{4, 7}));
}

TEST_F(InputTapBridgeTest, ABridgeWhoseLastReferenceGoesInsideItsOwnCallbackStillStopsCleanly) {
    system.setCallbackTimeout(waitLimit);
    auto bridge = makeBridge({.tapThreadStop = 100ms, .callbackQuiescence = 100ms});
    BridgeRecorder recorder;
    recorder.install(*bridge);
    bridge->start();
    std::weak_ptr<eventservices::EventTap> weakTap = bridge->eventTapForTesting();

    // Holding the handler lock keeps the callback at its handler look-up, with the reference it
    // took to the bridge; letting the owner's reference go then leaves the callback the last one.
    auto* raw = bridge.get();
    bool callbackHoldsTheBridge = false;
    raw->updateHandlers([&](InputTapBridge::Handlers&) {
        system.post(eventservices::EventTapLocation::hidEventTap, Event::keyboard(EventType::keyDown, 4),
                    otherProcess);
        auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (bridge.use_count() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        callbackHoldsTheBridge = bridge.use_count() == 2;
        bridge.reset();
    });
    ASSERT_TRUE(callbackHoldsTheBridge);
    ASSERT_TRUE(system.waitUntilIdle());
    executor.runUntilIdle();

    // The bridge ended on its own tap thread: the tap was stopped there, not quarantined.
    EXPECT_TRUE(InputTapBridge::startupFailureQuarantine().resources().empty());
    EXPECT_TRUE(weakTap.expired());
    ASSERT_TRUE(SimulatedHIDSource::keyDown(7));
    EXPECT_EQ(keyCodes(delivered()), (std::vector<int64_t>{4, 7}));
}

TEST_F(InputTapBridgeTest, OwnEventsPassUnseenButAnotherProcessesCopyOfTheMarkIsInput) {
    auto bridge = makeBridge();
    BridgeRecorder recorder;
    recorder.install(*bridge, [](const KeyboardEventCapture&) { return KeystrokeEventDisposition::consumeAndEmit; });
    bridge->start();

    auto marked = [](uint16_t keyCode) {
        auto event = Event::keyboard(EventType::keyDown, keyCode);
        CorvalineEventUserData::mark(event);
        return event;
    };
    eventservices::postEvent(eventservices::EventTapLocation::hidEventTap, marked(4));
    system.post(eventservices::EventTapLocation::hidEventTap, marked(7), otherProcess);
    ASSERT_TRUE(system.waitUntilIdle());

    // Ours reached the application without the provider seeing it; the other was captured.
    EXPECT_EQ(keyCodes(delivered()), std::vector<int64_t>{4});
    auto captures = recorder.captures();
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].replay.keyCode, 7);
    EXPECT_EQ(recorder.keystrokes().size(), 1u);
    EXPECT_TRUE(bridge->stop());
}

}  // namespace
}  // namespace corvaline
