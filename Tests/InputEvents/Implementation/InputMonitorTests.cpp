#include "InputEvents/Implementation/InputMonitor.h"

#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "InputEvents/Models/CorvalineEventUserData.h"
#include "InputEvents/Models/InputMonitorError.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/EventServices/EventPosting.h"
#include "Platform/EventServices/EventTap.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include "Tests/InputEvents/Implementation/StreamTestSupport.h"
#include "Tests/InputEvents/Implementation/TapTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventTapLocation;
using eventservices::EventType;
using eventservices::SimulatedHIDSource;
using testing::collect;
using testing::describeAll;
using Disposition = KeystrokeEventDisposition;
using Strings = std::vector<std::string>;

constexpr int32_t otherProcess = 4343;

std::vector<int64_t> keyCodes(const std::vector<Event>& events) {
    std::vector<int64_t> codes;
    for (const auto& event : events) {
        if (event.type() == EventType::keyDown || event.type() == EventType::keyUp) {
            codes.push_back(event.integerField(EventField::keyCode) * (event.type() == EventType::keyUp ? -1 : 1));
        }
    }
    return codes;
}

Event marked(uint16_t keyCode, std::u16string_view characters) {
    auto event = Event::keyboard(EventType::keyDown, keyCode, 0, characters);
    CorvalineEventUserData::mark(event);
    return event;
}

class InputMonitorTest : public testing::TapTest {
protected:
    // Runs an operation of the monitor in a task until nothing is left to do.
    template <class T, class Operation>
    Task<T> run(Operation operation) {
        auto task = Task<T>::start([operation]() -> Async<T> { co_return co_await operation(); });
        executor.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task;
    }

    void start() {
        run<void>([this] { return monitor->start(); }).result();
    }
    std::optional<InputMonitorError::Case> startError() {
        try {
            start();
        } catch (const InputMonitorError& error) {
            return error.value();
        }
        return std::nullopt;
    }
    bool stop() {
        return run<bool>([this] { return monitor->stop(); }).result();
    }
    std::shared_ptr<testing::Collected<PhysicalInputEvent>> listen() {
        return collect(run<AsyncStream<PhysicalInputEvent>>([this] { return monitor->physicalInputEvents(); }).result());
    }
    void settle() {
        ASSERT_TRUE(system.waitUntilIdle());
        executor.runUntilIdle();
    }

    std::shared_ptr<InputMonitor> monitor = std::make_shared<InputMonitor>(authorization);
};

// The provider holds back Tab and x, press and release, as the input gateway holds keys it may
// still act on; two listeners and the keystroke stream are open before the start.
class InputMonitorHoldingKeysTest : public InputMonitorTest {
protected:
    static constexpr uint16_t tabKey = 48;
    static constexpr uint16_t xKey = 7;

    InputMonitorHoldingKeysTest() {
        run<void>([this] {
            return monitor->setEventDispositionProvider([this](const KeyboardEventCapture& capture) {
                MutexLock guard(lock);
                ++offered;
                if (capture.replay.keyCode != tabKey && capture.replay.keyCode != xKey) {
                    return Disposition::passThroughAndEmit;
                }
                consumed.push_back(capture);
                return Disposition::consumeWithoutEmit;
            });
        });
        first = listen();
        second = listen();
        keys = collect(run<AsyncStream<KeystrokeEvent>>([this] { return monitor->events(); }).result());
        start();
    }

    // h, Tab, x and i from the keyboard; our own marked event, which passes unseen; another
    // process's copy of the mark, which is input.
    void typeTheStory() {
        ASSERT_TRUE(SimulatedHIDSource::typeText(u"h"));
        ASSERT_TRUE(SimulatedHIDSource::keyDown(tabKey, 0, u"\t"));
        ASSERT_TRUE(SimulatedHIDSource::keyUp(tabKey, 0, u"\t"));
        ASSERT_TRUE(SimulatedHIDSource::typeText(u"xi"));
        eventservices::postEvent(EventTapLocation::hidEventTap, marked(31, u"o"));
        system.post(EventTapLocation::hidEventTap, marked(16, u"y"), otherProcess);
        settle();
    }

    // The held events, replayed as the gateway would: x's keystroke enters the stream with it.
    std::vector<KeyboardEventReplayDelivery> replayDeliveries() {
        std::vector<KeyboardEventReplayDelivery> deliveries;
        for (const auto& capture : consumed) {
            const bool emit = capture.replay.keyCode == xKey && capture.semanticKeyDown;
            deliveries.emplace_back(capture.replay, KeyboardReplayDestination::hidEventTap(),
                                    emit ? capture.semanticKeyDown : std::nullopt,
                                    capture.semanticKeyDown ? capture.semanticKeyDown->hostTextMutationGeneration
                                                            : std::nullopt);
        }
        return deliveries;
    }

    Mutex lock;
    // Read by the tests once the tap thread is quiet.
    std::vector<KeyboardEventCapture> consumed;
    int offered = 0;
    std::shared_ptr<testing::Collected<PhysicalInputEvent>> first;
    std::shared_ptr<testing::Collected<PhysicalInputEvent>> second;
    std::shared_ptr<testing::Collected<KeystrokeEvent>> keys;
};

TEST_F(InputMonitorHoldingKeysTest, HeldKeysStayOutOfTheHostAndOutOfTheStreams) {
    typeTheStory();
    EXPECT_EQ(describeAll(first->items), (Strings{"key h", "key i", "key y"}));
    EXPECT_EQ(describeAll(second->items), describeAll(first->items));
    // Key codes of what reached the front application (negative: a release); ours came through too.
    EXPECT_EQ(keyCodes(system.deliveredEvents(front)), (std::vector<int64_t>{4, -4, 34, -34, 31, 16}));
    // Every key event of the keyboard, and the other process's lone key-down; not ours.
    const int keyboardEvents = 2 /* h */ + 2 /* Tab */ + 2 /* x */ + 2 /* i */;
    const int otherProcessEvents = 1 /* y */;
    EXPECT_EQ(offered, keyboardEvents + otherProcessEvents);
    const size_t heldEvents = 2 /* Tab */ + 2 /* x */;
    EXPECT_EQ(consumed.size(), heldEvents);
}

TEST_F(InputMonitorHoldingKeysTest, APointerGestureTheSystemInterruptsByTurningTheTapOffIsCancelled) {
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDown, {10, 10}));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDragged, {12, 10}));
    auto tap = monitor->tapBridgeForTesting()->eventTapForTesting();
    ASSERT_TRUE(system.disableTap(*tap, EventType::tapDisabledByTimeout));
    EXPECT_TRUE(tap->isEnabled());
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDragged, {14, 10}));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseUp, {14, 10}));
    settle();
    EXPECT_EQ(describeAll(first->items),
              (Strings{"pointer down g1 s1", "pointer dragged g1 s2", "cancel g1 s3 eventTapDisabledByTimeout"}));
}

TEST_F(InputMonitorHoldingKeysTest, HeldKeysReplayedInOrderReachTheHostAndTheStreamBehindTheirEvents) {
    typeTheStory();
    auto authorization = monitor->acquireEventPostReplayAuthorization();
    ASSERT_TRUE(authorization);
    // Posted marked, so the tap lets them pass.
    EXPECT_EQ(monitor->replayConsumedKeyboardEvents(replayDeliveries(), authorization),
              KeyboardEventReplayResult::posted);
    settle();

    EXPECT_EQ(describeAll(first->items), (Strings{"key h", "key i", "key y", "key x"}));
    EXPECT_EQ(describeAll(second->items), describeAll(first->items));
    EXPECT_EQ(keyCodes(system.deliveredEvents(front)), (std::vector<int64_t>{4, -4, 34, -34, 31, 16, 48, -48, 7, -7}));
    // h, x and i are the front application's text mutations 1 to 3; all have reached it.
    EXPECT_EQ(HostTextMutationCaptureFence::latestHostDeliveryGeneration(front), 3u);
    std::vector<std::string> typed;
    for (const auto& keystroke : keys->items) typed.push_back(keystroke.characters.value_or("?"));
    EXPECT_EQ(typed, (Strings{"h", "i", "y", "x"}));
}

TEST_F(InputMonitorHoldingKeysTest, OneAuthorizationServesOneReplay) {
    typeTheStory();
    auto authorization = monitor->acquireEventPostReplayAuthorization();
    ASSERT_TRUE(authorization);
    const auto deliveries = replayDeliveries();
    EXPECT_EQ(monitor->replayConsumedKeyboardEvents(deliveries, authorization), KeyboardEventReplayResult::posted);
    settle();
    const std::size_t posted = system.postings().size();
    EXPECT_EQ(monitor->replayConsumedKeyboardEvents(deliveries, authorization),
              KeyboardEventReplayResult::discardedPostAccessDenied);
    EXPECT_EQ(system.postings().size(), posted);
}

TEST_F(InputMonitorHoldingKeysTest, StoppingEndsEveryStream) {
    typeTheStory();
    EXPECT_TRUE(stop());
    executor.runUntilIdle();
    EXPECT_TRUE(first->ended);
    EXPECT_TRUE(second->ended);
    EXPECT_TRUE(keys->ended);
}

TEST_F(InputMonitorTest, StartsAndStopsAgainWithTheSameTracker) {
    EXPECT_EQ(stop(), true);
    std::vector<KeyboardGestureID> gestures;
    run<void>([&] {
        return monitor->setEventDispositionProvider([&](const KeyboardEventCapture& capture) {
            gestures.push_back(capture.replay.gestureID);
            return Disposition::passThroughAndEmit;
        });
    });
    start();
    EXPECT_EQ(startError(), InputMonitorError::Case::alreadyRunning);
    auto before = listen();
    ASSERT_TRUE(SimulatedHIDSource::keyDown(0, 0, u"a"));
    EXPECT_TRUE(stop());
    executor.runUntilIdle();
    EXPECT_EQ(describeAll(before->items), Strings{"key a"});
    EXPECT_TRUE(before->ended);

    start();
    auto after = listen();
    ASSERT_TRUE(SimulatedHIDSource::keyDown(11, 0, u"b"));
    EXPECT_TRUE(stop());
    executor.runUntilIdle();
    EXPECT_EQ(describeAll(after->items), Strings{"key b"});
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[0].sourceIdentifier, monitor->keyboardGestureTracker()->sourceIdentifier());
    EXPECT_EQ(gestures[1].rawValue, gestures[0].rawValue + 1);

    // A start that fails leaves the monitor idle and can be retried.
    access = false;
    EXPECT_EQ(startError(), InputMonitorError::Case::eventPostAccessDenied);
    EXPECT_FALSE(monitor->tapBridgeForTesting());
    ASSERT_TRUE(SimulatedHIDSource::keyDown(8, 0, u"c"));
    EXPECT_EQ(gestures.size(), 2u);
    EXPECT_TRUE(stop());
    access = true;
    start();
    EXPECT_TRUE(stop());
}

TEST_F(InputMonitorTest, AScrollIsOfferedToThePointerProviderButNeverPublished) {
    std::vector<PointerEventPhase> offered;
    run<void>([&] {
        return monitor->setPointerEventDispositionProvider([&](const PointerEventReplay& replay) {
            offered.push_back(replay.phase);
            // The right button's gesture is the provider's.
            return replay.button == PointerEventButton::secondary ? PointerEventDisposition::consume
                                                                  : PointerEventDisposition::passThrough;
        });
    });
    auto listener = listen();
    start();
    ASSERT_TRUE(SimulatedHIDSource::scroll({3, 4}, 5));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::rightMouseDown, {3, 4}));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDown, {3, 4}));
    settle();

    EXPECT_EQ(offered, (std::vector<PointerEventPhase>{PointerEventPhase::scroll, PointerEventPhase::down,
                                                       PointerEventPhase::down}));
    // The consumed press took its sequence and gesture; only the left one is published.
    EXPECT_EQ(describeAll(listener->items), Strings{"pointer down g2 s2"});
    auto delivered = system.deliveredEvents(front);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].type(), EventType::scrollWheel);
    EXPECT_EQ(delivered[1].type(), EventType::leftMouseDown);
    auto fence = HostPhysicalInputCaptureFence::snapshot(front);
    EXPECT_EQ(fence.processCapturedGeneration, 3u);
    EXPECT_TRUE(fence.isSettled());
    EXPECT_TRUE(stop());
}

TEST_F(InputMonitorTest, AccessChangesEnterTheStreamAndCaptureStopsWithoutAccess) {
    int offered = 0;
    run<void>([&] {
        return monitor->setEventDispositionProvider([&](const KeyboardEventCapture&) {
            ++offered;
            return Disposition::consumeWithoutEmit;
        });
    });
    auto listener = listen();
    start();

    access = false;
    executor.advance(EventPostAuthorizationState::refreshInterval);
    EXPECT_EQ(monitor->eventPostAccessStatus(),
              EventPostAccessStatus::denied(EventPostAccessRevocationReason::systemAccessDenied));
    // Nothing is consumed without access; the key passes and still reaches the stream.
    ASSERT_TRUE(SimulatedHIDSource::keyDown(0, 0, u"a"));
    EXPECT_FALSE(monitor->acquireEventPostReplayAuthorization());
    access = true;
    executor.advance(EventPostAuthorizationState::refreshInterval);
    executor.runUntilIdle();

    EXPECT_EQ(describeAll(listener->items), (Strings{"access revoked systemAccessDenied", "key a", "access restorable"}));
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(keyCodes(system.deliveredEvents(front)), std::vector<int64_t>{0});
    EXPECT_TRUE(stop());
}

}  // namespace
}  // namespace corvaline
