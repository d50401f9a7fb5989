#include "Platform/EventServices/EventPosting.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/EventServices/EventTap.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include "Platform/Core/Concurrency/RunLoopThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvaline::eventservices {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

constexpr uint64_t keyboardMask = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp);
constexpr int32_t frontApp = 4100;
constexpr int32_t otherApp = 4200;

// Each tap records what its callback saw and answers through a script.
struct RecordingTap {
    std::shared_ptr<RunLoopThread> thread;
    std::shared_ptr<EventTap> tap;
    std::shared_ptr<RunLoopSource> source;
    std::shared_ptr<Mutex> lock = std::make_shared<Mutex>();
    std::shared_ptr<std::vector<Event>> seen = std::make_shared<std::vector<Event>>();

    std::vector<Event> seenEvents() const {
        MutexLock guard(*lock);
        return *seen;
    }
};

class SimulatedInputSystemTest : public ::testing::Test {
protected:
    SimulatedInputSystemTest() {
        system.reset();
        SimulatedEventHost::shared().reset();
        system.setFrontProcess(frontApp);
    }
    ~SimulatedInputSystemTest() override {
        EXPECT_TRUE(system.waitUntilIdle());
        for (auto& tap : taps) {
            tap.thread->perform([source = tap.source, thread = tap.thread] { source->removeFrom(thread); });
            tap.thread->stop();
        }
        system.reset();
    }

    // `answer` runs on the tap's thread for every event the tap is handed.
    RecordingTap& addTap(std::function<std::optional<Event>(EventType, Event)> answer,
                         uint64_t mask = keyboardMask, EventTapPlacement placement = EventTapPlacement::headInsert,
                         EventTapOptions options = EventTapOptions::defaultTap) {
        RecordingTap recording;
        recording.thread = std::make_shared<RunLoopThread>("Test.Tap");
        recording.thread->start();
        auto lock = recording.lock;
        auto seen = recording.seen;
        recording.tap = EventTap::create(EventTapLocation::hidEventTap, placement, options, mask,
                                         [lock, seen, answer](EventType type, Event event) {
                                             {
                                                 MutexLock guard(*lock);
                                                 seen->push_back(event);
                                             }
                                             return answer(type, std::move(event));
                                         });
        EXPECT_TRUE(recording.tap);
        recording.source = recording.tap->createRunLoopSource(0);
        std::promise<void> added;
        recording.thread->perform([&] {
            recording.source->addTo(recording.thread);
            added.set_value();
        });
        added.get_future().wait();
        taps.push_back(std::move(recording));
        return taps.back();
    }

    static std::optional<Event> pass(EventType, Event event) { return event; }
    static std::optional<Event> consume(EventType, Event) { return std::nullopt; }

    SimulatedInputSystem& system = SimulatedInputSystem::shared();
    std::deque<RecordingTap> taps;  // references stay valid as taps are added
};

std::vector<int64_t> keyCodes(const std::vector<Event>& events) {
    std::vector<int64_t> codes;
    for (const auto& event : events) {
        if (event.type() == EventType::keyDown || event.type() == EventType::keyUp) {
            codes.push_back(event.integerField(EventField::keyCode));
        }
    }
    return codes;
}

TEST_F(SimulatedInputSystemTest, EventsPassTapsInOrderAndAConsumingTapStopsThem) {
    auto& last = addTap(pass);
    // Inserted at the head: sees events before `last`, and consumes key code 7.
    auto& first = addTap([](EventType, Event event) -> std::optional<Event> {
        if (event.integerField(EventField::keyCode) == 7) return std::nullopt;
        event.setIntegerField(EventField::mouseEventNumber, 99);
        return event;
    });

    ASSERT_TRUE(SimulatedHIDSource::keyDown(4, 0, u"h"));
    ASSERT_TRUE(SimulatedHIDSource::keyDown(7, 0, u"x"));

    EXPECT_EQ(keyCodes(first.seenEvents()), (std::vector<int64_t>{4, 7}));
    // The second tap sees the first one's change and never sees the consumed key.
    auto later = last.seenEvents();
    ASSERT_EQ(keyCodes(later), std::vector<int64_t>{4});
    EXPECT_EQ(later[0].integerField(EventField::mouseEventNumber), 99);
    auto delivered = system.deliveredEvents(frontApp);
    ASSERT_EQ(keyCodes(delivered), std::vector<int64_t>{4});
    // Hardware input is addressed to the front application and has no poster.
    EXPECT_EQ(delivered[0].integerField(EventField::targetProcessIdentifier), frontApp);
    EXPECT_EQ(delivered[0].integerField(EventField::sourceProcessIdentifier), 0);
}

TEST_F(SimulatedInputSystemTest, OnlyEnabledServicedTapsThatWantTheTypeSeeAnEvent) {
    auto& wantsKeys = addTap(pass);
    auto& wantsMouse = addTap(consume, eventMaskBit(EventType::leftMouseDown));
    auto& disabled = addTap(consume);
    disabled.tap->setEnabled(false);
    // A tap whose source no thread services is passed by.
    auto unserviced = EventTap::create(EventTapLocation::hidEventTap, EventTapPlacement::headInsert,
                                       EventTapOptions::defaultTap, keyboardMask, consume);
    ASSERT_TRUE(unserviced);

    ASSERT_TRUE(SimulatedHIDSource::keyDown(4));
    EXPECT_EQ(wantsKeys.seenEvents().size(), 1u);
    EXPECT_TRUE(wantsMouse.seenEvents().empty());
    EXPECT_TRUE(disabled.seenEvents().empty());
    EXPECT_EQ(keyCodes(system.deliveredEvents(frontApp)), std::vector<int64_t>{4});
}

TEST_F(SimulatedInputSystemTest, AListenOnlyTapCannotConsume) {
    addTap(consume, keyboardMask, EventTapPlacement::headInsert, EventTapOptions::listenOnly);
    ASSERT_TRUE(SimulatedHIDSource::keyDown(4));
    EXPECT_EQ(keyCodes(system.deliveredEvents(frontApp)), std::vector<int64_t>{4});
}

TEST_F(SimulatedInputSystemTest, PostedEventsAreStampedWithThePosterAndRoutedByDestination) {
    auto& tap = addTap(pass);
    postEvent(EventTapLocation::hidEventTap, Event::keyboard(EventType::keyDown, 4));
    postEventToProcess(otherApp, Event::keyboard(EventType::keyDown, 7));
    system.post(EventTapLocation::hidEventTap, Event::keyboard(EventType::keyDown, 9), otherApp);
    ASSERT_TRUE(system.waitUntilIdle());

    // The HID postings pass the tap; the one for a process does not.
    auto seen = tap.seenEvents();
    ASSERT_EQ(keyCodes(seen), (std::vector<int64_t>{4, 9}));
    EXPECT_EQ(seen[0].integerField(EventField::sourceProcessIdentifier), currentProcessIdentifier());
    EXPECT_EQ(seen[1].integerField(EventField::sourceProcessIdentifier), otherApp);
    EXPECT_EQ(keyCodes(system.deliveredEvents(frontApp)), (std::vector<int64_t>{4, 9}));
    EXPECT_EQ(keyCodes(system.deliveredEvents(otherApp)), std::vector<int64_t>{7});

    auto postings = system.postings();
    ASSERT_EQ(postings.size(), 3u);
    EXPECT_EQ(postings[1].route, SimulatedInputSystem::Route::process);
    EXPECT_EQ(postings[1].destinationProcess, otherApp);
    EXPECT_EQ(postings[1].poster, currentProcessIdentifier());
}

// The record of postings is the order the system dispatched them in, even when two processes
// post at once.
TEST_F(SimulatedInputSystemTest, PostingsAreRecordedInTheOrderTheyAreDispatched) {
    constexpr int perPoster = 2000;
    auto poster = [this](int32_t process) {
        for (int i = 0; i < perPoster; ++i) system.postToProcess(otherApp, Event::keyboard(EventType::keyDown, 4), process);
    };
    std::thread first(poster, 1);
    std::thread second(poster, 2);
    first.join();
    second.join();
    ASSERT_TRUE(system.waitUntilIdle());

    std::vector<int64_t> recorded;
    for (const auto& posting : system.postings()) recorded.push_back(posting.poster);
    std::vector<int64_t> dispatched;
    for (const auto& event : system.deliveredEvents(otherApp)) {
        dispatched.push_back(event.integerField(EventField::sourceProcessIdentifier));
    }
    ASSERT_EQ(recorded.size(), 2u * perPoster);
    EXPECT_TRUE(recorded == dispatched);
}

// A desktop that runs for hours keeps only the latest postings and deliveries.
TEST_F(SimulatedInputSystemTest, KeepsOnlyTheLatestPostingsAndDeliveries) {
    const auto capacity = static_cast<int64_t>(SimulatedInputSystem::eventLogCapacity);
    for (int64_t i = 0; i < capacity + 3; ++i) {
        auto event = Event::keyboard(EventType::keyDown, 4);
        event.setIntegerField(EventField::sourceUserData, i);
        system.postToProcess(otherApp, event, 1);
    }
    ASSERT_TRUE(system.waitUntilIdle());
    const auto postings = system.postings();
    const auto delivered = system.deliveredEvents(otherApp);
    ASSERT_EQ(postings.size(), SimulatedInputSystem::eventLogCapacity);
    ASSERT_EQ(delivered.size(), SimulatedInputSystem::eventLogCapacity);
    EXPECT_EQ(postings.front().event.integerField(EventField::sourceUserData), 3);
    EXPECT_EQ(delivered.front().integerField(EventField::sourceUserData), 3);
    EXPECT_EQ(delivered.back().integerField(EventField::sourceUserData), capacity + 2);
}

TEST_F(SimulatedInputSystemTest, ATapTooSlowIsTurnedOffAndToldOnceItsThreadIsFree) {
    system.setCallbackTimeout(50ms);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> notifications{0};
    auto& tap = addTap([released, &notifications](EventType type, Event) -> std::optional<Event> {
        if (type == EventType::tapDisabledByTimeout) {
            ++notifications;
            return std::nullopt;
        }
        released.wait_for(5s);
        return std::nullopt;
    });

    // The event waits for the tap's answer no longer than the time-out, then goes on unconsumed.
    ASSERT_TRUE(SimulatedHIDSource::keyDown(4));
    EXPECT_FALSE(tap.tap->isEnabled());
    EXPECT_EQ(keyCodes(system.deliveredEvents(frontApp)), std::vector<int64_t>{4});
    EXPECT_EQ(notifications, 0);

    release.set_value();
    ASSERT_TRUE(system.drainTapThread(*tap.tap));
    EXPECT_EQ(notifications, 1);
    // Off until someone enables it again.
    ASSERT_TRUE(SimulatedHIDSource::keyDown(7));
    EXPECT_EQ(keyCodes(tap.seenEvents()), std::vector<int64_t>{4});
}

TEST_F(SimulatedInputSystemTest, TheHostCanTurnATapOffForUserInput) {
    std::atomic<uint32_t> notified{0};
    auto& tap = addTap([&notified](EventType type, Event event) -> std::optional<Event> {
        notified = rawValue(type);
        return event;
    });
    EXPECT_TRUE(system.disableTap(*tap.tap, EventType::tapDisabledByUserInput));
    EXPECT_FALSE(tap.tap->isEnabled());
    EXPECT_EQ(notified, rawValue(EventType::tapDisabledByUserInput));
}

TEST_F(SimulatedInputSystemTest, ScriptedRefusals) {
    auto create = [] {
        return EventTap::create(EventTapLocation::hidEventTap, EventTapPlacement::headInsert,
                                EventTapOptions::defaultTap, keyboardMask, pass);
    };
    system.setRefusesTapCreation(true);
    EXPECT_FALSE(create());
    system.setRefusesTapCreation(false);

    SimulatedEventHost::shared().setListenEventAccess(false);
    EXPECT_FALSE(create());
    SimulatedEventHost::shared().setListenEventAccess(true);

    auto tap = create();
    ASSERT_TRUE(tap);
    system.setRefusesRunLoopSource(true);
    EXPECT_FALSE(tap->createRunLoopSource(0));
}

TEST(SimulatedHIDSource, TypesOneKeyPerCharacterOnAUSLayout) {
    SimulatedInputSystem::shared().reset();
    SimulatedInputSystem::shared().setFrontProcess(frontApp);
    ASSERT_TRUE(SimulatedHIDSource::typeText(u"Hi 5"));
    auto delivered = SimulatedInputSystem::shared().deliveredEvents(frontApp);
    ASSERT_EQ(delivered.size(), 8u);
    EXPECT_EQ(keyCodes(delivered), (std::vector<int64_t>{4, 4, 34, 34, 49, 49, 23, 23}));
    EXPECT_EQ(delivered[0].flags(), EventFlag::shift);
    EXPECT_EQ(delivered[0].unicodeString(), u"H");
    EXPECT_EQ(delivered[1].type(), EventType::keyUp);
    EXPECT_EQ(delivered[2].flags(), 0u);
    EXPECT_FALSE(SimulatedHIDSource::typeText(u"é"));
    SimulatedInputSystem::shared().reset();
}

TEST(SimulatedHIDSource, HoldsThePrimaryButtonFromPressToRelease) {
    SimulatedInputSystem::shared().reset();
    SimulatedEventHost::shared().reset();
    SimulatedInputSystem::shared().setFrontProcess(frontApp);
    const EventLocation at{.x = 10, .y = 20};
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDown, at));
    EXPECT_TRUE(isMouseButtonDown(MouseButton::left));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseDragged, at));
    EXPECT_TRUE(isMouseButtonDown(MouseButton::left));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::rightMouseDown, at));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::leftMouseUp, at));
    EXPECT_FALSE(isMouseButtonDown(MouseButton::left));
    EXPECT_TRUE(isMouseButtonDown(MouseButton::right));
    ASSERT_TRUE(SimulatedHIDSource::mouse(EventType::rightMouseUp, at));
    EXPECT_FALSE(isMouseButtonDown(MouseButton::right));
    SimulatedEventHost::shared().reset();
    SimulatedInputSystem::shared().reset();
}

}  // namespace
}  // namespace corvaline::eventservices
