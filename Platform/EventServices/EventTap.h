#pragma once

// An event tap: a callback that sees input events on their way to the applications and may let
// each pass (unchanged or changed) or take it out of the event stream.
//
// A tap is serviced by the thread whose run loop holds its run-loop source: the event system
// hands every event to the callback there and waits for the answer. A tap without a serviced
// source is passed by. An active tap that answers too slowly is turned off by the system, which
// then tells the callback with a tap-disabled notification in place of an event; the tap stays
// off until someone enables it again.
//
//     auto tap = EventTap::create(EventTapLocation::hidEventTap, EventTapPlacement::headInsert,
//                                 EventTapOptions::defaultTap, mask, callback);
//     auto source = tap->createRunLoopSource(0);
//     thread->perform([=] { source->addTo(thread); tap->setEnabled(true); });

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/EventServices/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvaline {
class RunLoopThread;
}

namespace corvaline::eventservices {

// Where a tap sits: at the HID level events enter the system; session taps see them after every
// HID tap.
enum class EventTapLocation { hidEventTap,
                              sessionEventTap };
// Whether a new tap goes before or after the taps already at its location.
enum class EventTapPlacement { headInsert,
                               tailAppend };
// An active tap may change or consume events; a listen-only tap only observes them.
enum class EventTapOptions { defaultTap,
                             listenOnly };

// The bit of an event type in a tap's mask; types from 64 up have none.
constexpr uint64_t eventMaskBit(EventType type) {
    return rawValue(type) < 64 ? uint64_t{1} << rawValue(type) : 0;
}

class RunLoopSource;

class EventTap final : public std::enable_shared_from_this<EventTap> {
public:
    // The event to pass on, or nothing to consume it. For a tap-disabled notification the
    // answer is ignored.
    using Callback = std::function<std::optional<Event>(EventType type, Event event)>;

    // Absent when the system refuses the tap: this process may not listen to input events, or
    // a test scripted the refusal. A new tap is enabled.
    static std::shared_ptr<EventTap> create(EventTapLocation location, EventTapPlacement placement,
                                            EventTapOptions options, uint64_t eventsOfInterest,
                                            Callback callback);

    EventTap(EventTapLocation location, EventTapOptions options, uint64_t eventsOfInterest,
             Callback callback);
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;

    EventTapLocation location() const { return location_; }
    EventTapOptions options() const { return options_; }
    bool wants(EventType type) const { return (eventsOfInterest_ & eventMaskBit(type)) != 0; }

    // Any thread.
    bool isEnabled() const { return enabled_.load(); }
    void setEnabled(bool enabled) { enabled_.store(enabled); }

    // Absent when a test scripted the refusal.
    std::shared_ptr<RunLoopSource> createRunLoopSource(int64_t order);

    // The thread servicing the tap, if any.
    std::shared_ptr<RunLoopThread> servicingThread() const;

    // For the event system: runs the callback on the calling thread.
    std::optional<Event> invoke(EventType type, Event event) const { return callback_(type, std::move(event)); }

private:
    friend class RunLoopSource;
    void setServicingThread(const std::shared_ptr<RunLoopThread>& thread);
    void clearServicingThread(const std::shared_ptr<RunLoopThread>& thread);

    const EventTapLocation location_;
    const EventTapOptions options_;
    const uint64_t eventsOfInterest_;
    const Callback callback_;
    std::atomic<bool> enabled_{true};
    mutable Mutex lock_;
    std::weak_ptr<RunLoopThread> servicingThread_ GUARDED_BY(lock_);
};

// What a run loop services a tap through. The source keeps its tap alive.
class RunLoopSource final {
public:
    RunLoopSource(std::shared_ptr<EventTap> tap, int64_t order);
    RunLoopSource(const RunLoopSource&) = delete;
    RunLoopSource& operator=(const RunLoopSource&) = delete;

    // Called on `thread` itself: from then on the tap's events are handed to its callback there.
    void addTo(const std::shared_ptr<RunLoopThread>& thread);
    // Stops servicing on `thread`; nothing when the source is not on it.
    void removeFrom(const std::shared_ptr<RunLoopThread>& thread);

    const std::shared_ptr<EventTap>& tap() const { return tap_; }
    int64_t order() const { return order_; }

private:
    std::shared_ptr<EventTap> tap_;
    int64_t order_;
};

}  // namespace corvaline::eventservices
