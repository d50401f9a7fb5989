#pragma once

// The simulated desktop's input routing: the event taps in the order events pass them, the
// front application that receives what they pass, and the events processes post.
//
// Events travel one at a time, in the order they entered, on the system's own dispatch thread:
// at the HID level through every enabled HID tap and then every session tap, each on the
// thread that services it. A tap that consumes an event ends its journey; an event that passes
// every tap reaches the front application. Events posted to one process reach that application
// only and pass no tap. Posting never waits for the taps, so a poster may hold locks that a
// tap callback takes.
//
// Every posted event carries its poster's process identifier in the source-process field;
// hardware input carries 0 there and is addressed to the front application.
//
// One system exists per process; tests script its faults and put them back with `reset()`.

#include "Platform/EventServices/Event.h"
#include "Platform/Core/BoundedLog.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/EventServices/EventTap.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvaline {
template <class T>
class NoDestructor;
class RunLoopThread;
}

namespace corvaline::eventservices {

class SimulatedInputSystem final {
public:
    enum class Route { hidEventTap,
                       sessionEventTap,
                       process };

    // One event a process posted, as it was stamped.
    struct Posting {
        Route route = Route::hidEventTap;
        // For the process route.
        std::optional<int32_t> destinationProcess;
        int32_t poster = 0;
        Event event;
    };

    static SimulatedInputSystem& shared();

    // No scripted faults, callbacks may take up to one second, no front application, no
    // records. Taps that still live stay in place.
    void reset();

    // MARK: Scripted faults

    void setRefusesTapCreation(bool refuses);
    void setRefusesRunLoopSource(bool refuses);
    // Runs inside every `RunLoopSource::addTo`, on the adding thread, before the tap is serviced
    // there: a hook that blocks keeps the thread from getting its loop going.
    void setRunLoopSourceAddHook(std::function<void(RunLoopThread&)> hook);
    // How long an event waits for a tap's answer before the tap is turned off for being too slow.
    void setCallbackTimeout(std::chrono::nanoseconds timeout);
    std::chrono::nanoseconds callbackTimeout() const;

    // MARK: Taps

    // The live taps, in the order events pass them.
    std::vector<std::shared_ptr<EventTap>> taps() const;

    // Turns a tap off as the system does for a callback too slow (`tapDisabledByTimeout`) or
    // for user input (`tapDisabledByUserInput`): the tap is disabled and its callback gets the
    // notification on its thread. Answers whether the callback returned within the callback
    // time-out (false too when no thread services the tap).
    bool disableTap(EventTap& tap, EventType notification);
    // Waits until every job queued so far on the tap's thread has run; false when nothing
    // services the tap or the wait exceeded the callback time-out.
    bool drainTapThread(const EventTap& tap);

    // MARK: Applications

    void setFrontProcess(std::optional<int32_t> processIdentifier);
    std::optional<int32_t> frontProcess() const;
    // The latest events that reached an application, in order: at most `eventLogCapacity`, as
    // for the postings below, so that a desktop that runs for hours keeps only the recent ones.
    static constexpr size_t eventLogCapacity = 8192;
    std::vector<Event> deliveredEvents(int32_t processIdentifier) const;
    // Called on the dispatch thread for every delivery, after it was recorded.
    void setDeliveryObserver(std::function<void(int32_t processIdentifier, const Event&)> observer);
    // What the receiving application does with an event (the simulated desktop edits its focused
    // field): called on the dispatch thread for every delivery, after the delivery observer.
    void setApplicationInputHandler(std::function<void(int32_t processIdentifier, const Event&)> handler);

    // MARK: Input

    // Hardware input: addressed to the front application, no poster. Returns once the event
    // has passed every tap and reached the application, or was consumed, and the taps' threads
    // have run what their callbacks queued; false when that took too long.
    bool postFromHardware(Event event);
    // A process posts: the event is stamped with `poster` and queued; returns at once.
    void post(EventTapLocation location, Event event, int32_t poster);
    void postToProcess(int32_t destination, Event event, int32_t poster);
    // The latest events processes posted since the last reset, in order.
    std::vector<Posting> postings() const;
    // Waits until every event queued so far has been dispatched.
    bool waitUntilIdle();

    // For `EventTap` and `RunLoopSource`.
    bool refusesTapCreation() const;
    bool refusesRunLoopSource() const;
    void registerTap(const std::shared_ptr<EventTap>& tap, EventTapPlacement placement);
    void runRunLoopSourceAddHook(RunLoopThread& thread);

private:
    friend class corvaline::NoDestructor<SimulatedInputSystem>;
    SimulatedInputSystem();

    void enqueue(std::function<void()> job);
    void dispatch(Event event, Route route, std::optional<int32_t> destination);
    void deliver(int32_t processIdentifier, const Event& event);
    std::vector<std::shared_ptr<EventTap>> tapsFor(Route route) const;
    void notifyDisabled(const std::shared_ptr<EventTap>& tap, EventType notification,
                        const std::function<void()>& afterCallback);

    std::unique_ptr<RunLoopThread> dispatchThread_;
    struct State {
        std::vector<std::weak_ptr<EventTap>> hidTaps{};
        std::vector<std::weak_ptr<EventTap>> sessionTaps{};
        bool refusesTapCreation = false;
        bool refusesRunLoopSource = false;
        std::function<void(RunLoopThread&)> runLoopSourceAddHook{};
        std::chrono::nanoseconds callbackTimeout{};
        std::optional<int32_t> frontProcess{};
        std::map<int32_t, BoundedLog<Event>> delivered{};
        std::function<void(int32_t, const Event&)> deliveryObserver{};
        std::function<void(int32_t, const Event&)> applicationInputHandler{};
        BoundedLog<Posting> postings{eventLogCapacity};
    };
    Locked<State> state_;
};

}  // namespace corvaline::eventservices
