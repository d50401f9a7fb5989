#include "Platform/EventServices/EventTap.h"

#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

namespace corvaline::eventservices {

std::shared_ptr<EventTap> EventTap::create(EventTapLocation location, EventTapPlacement placement,
                                           EventTapOptions options, uint64_t eventsOfInterest,
                                           Callback callback) {
    auto& system = SimulatedInputSystem::shared();
    if (system.refusesTapCreation() || !preflightListenEventAccess() || !callback) return nullptr;
    auto tap = std::make_shared<EventTap>(location, options, eventsOfInterest, std::move(callback));
    system.registerTap(tap, placement);
    return tap;
}

EventTap::EventTap(EventTapLocation location, EventTapOptions options, uint64_t eventsOfInterest,
                   Callback callback)
    : location_(location),
      options_(options),
      eventsOfInterest_(eventsOfInterest),
      callback_(std::move(callback)) {}

std::shared_ptr<RunLoopSource> EventTap::createRunLoopSource(int64_t order) {
    if (SimulatedInputSystem::shared().refusesRunLoopSource()) return nullptr;
    return std::make_shared<RunLoopSource>(shared_from_this(), order);
}

std::shared_ptr<RunLoopThread> EventTap::servicingThread() const {
    MutexLock guard(lock_);
    return servicingThread_.lock();
}

void EventTap::setServicingThread(const std::shared_ptr<RunLoopThread>& thread) {
    MutexLock guard(lock_);
    servicingThread_ = thread;
}

void EventTap::clearServicingThread(const std::shared_ptr<RunLoopThread>& thread) {
    MutexLock guard(lock_);
    if (servicingThread_.lock() == thread) servicingThread_.reset();
}

RunLoopSource::RunLoopSource(std::shared_ptr<EventTap> tap, int64_t order)
    : tap_(std::move(tap)), order_(order) {}

void RunLoopSource::addTo(const std::shared_ptr<RunLoopThread>& thread) {
    SimulatedInputSystem::shared().runRunLoopSourceAddHook(*thread);
    tap_->setServicingThread(thread);
}

void RunLoopSource::removeFrom(const std::shared_ptr<RunLoopThread>& thread) {
    tap_->clearServicingThread(thread);
}

}  // namespace corvaline::eventservices
