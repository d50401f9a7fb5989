#include "Platform/EventServices/SimulatedInputSystem.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/NoDestructor.h"

#include "Platform/Core/Concurrency/RunLoopThread.h"

#include <algorithm>
#include <condition_variable>

namespace corvaline::eventservices {

namespace {

constexpr std::chrono::nanoseconds defaultCallbackTimeout = std::chrono::seconds(1);
// Waits for the dispatch thread: they only guard tests against hanging.
constexpr std::chrono::nanoseconds dispatchWaitLimit = std::chrono::seconds(10);

// A value handed from one thread to another that waits for it.
template <class T>
class Handoff final {
public:
    void complete(T value) {
        MutexLock guard(lock_);
        if (value_) return;
        value_.emplace(std::move(value));
        arrived_.notify_all();
    }

    bool waitFor(std::chrono::nanoseconds timeout) {
        UniqueMutexLock guard(lock_);
        return guard.waitFor(arrived_, timeout, [&]() REQUIRES(lock_) { return value_.has_value(); });
    }

    T take() {
        MutexLock guard(lock_);
        return std::move(*value_);
    }

private:
    Mutex lock_;
    std::condition_variable arrived_;
    std::optional<T> value_ GUARDED_BY(lock_);
};

bool isServicedBy(const EventTap& tap, const std::weak_ptr<RunLoopThread>& thread) {
    auto current = thread.lock();
    return current && tap.servicingThread() == current;
}

bool runsOnThread(const EventTap& tap, std::function<void()> job, std::chrono::nanoseconds timeout) {
    auto thread = tap.servicingThread();
    if (!thread) return false;
    auto done = std::make_shared<Handoff<bool>>();
    bool queued = thread->perform([job = std::move(job), done] {
        if (job) job();
        done->complete(true);
    });
    return queued && done->waitFor(timeout);
}

}  // namespace

SimulatedInputSystem& SimulatedInputSystem::shared() {
    // Never destroyed: tap threads may still post while the process exits.
    static NoDestructor<SimulatedInputSystem> system;
    return *system;
}

SimulatedInputSystem::SimulatedInputSystem()
    : dispatchThread_(std::make_unique<RunLoopThread>("EventServices.Dispatch")),
      state_(State{.callbackTimeout = defaultCallbackTimeout}) {
    dispatchThread_->start();
}

void SimulatedInputSystem::reset() {
    // Registered taps stay: they belong to their owners, who remove them.
    state_.withLock([](State& state) {
        state = State{.hidTaps = std::move(state.hidTaps),
                      .sessionTaps = std::move(state.sessionTaps),
                      .callbackTimeout = defaultCallbackTimeout};
    });
}

// MARK: Faults

void SimulatedInputSystem::setRefusesTapCreation(bool refuses) {
    state_.set(&State::refusesTapCreation, refuses);
}

void SimulatedInputSystem::setRefusesRunLoopSource(bool refuses) {
    state_.set(&State::refusesRunLoopSource, refuses);
}

void SimulatedInputSystem::setRunLoopSourceAddHook(std::function<void(RunLoopThread&)> hook) {
    state_.set(&State::runLoopSourceAddHook, std::move(hook));
}

void SimulatedInputSystem::setCallbackTimeout(std::chrono::nanoseconds timeout) {
    state_.set(&State::callbackTimeout, timeout);
}

std::chrono::nanoseconds SimulatedInputSystem::callbackTimeout() const {
    return state_.get(&State::callbackTimeout);
}

bool SimulatedInputSystem::refusesTapCreation() const {
    return state_.get(&State::refusesTapCreation);
}

bool SimulatedInputSystem::refusesRunLoopSource() const {
    return state_.get(&State::refusesRunLoopSource);
}

void SimulatedInputSystem::runRunLoopSourceAddHook(RunLoopThread& thread) {
    auto hook = state_.get(&State::runLoopSourceAddHook);
    if (hook) hook(thread);
}

// MARK: Taps

void SimulatedInputSystem::registerTap(const std::shared_ptr<EventTap>& tap,
                                       EventTapPlacement placement) {
    state_.withLock([&](State& state) {
        auto& list = tap->location() == EventTapLocation::hidEventTap ? state.hidTaps : state.sessionTaps;
        if (placement == EventTapPlacement::headInsert) {
            list.insert(list.begin(), tap);
        } else {
            list.push_back(tap);
        }
    });
}

std::vector<std::shared_ptr<EventTap>> SimulatedInputSystem::tapsFor(Route route) const {
    return state_.withLock([&](const State& state) {
        std::vector<std::shared_ptr<EventTap>> taps;
        auto collect = [&](const std::vector<std::weak_ptr<EventTap>>& list) {
            for (const auto& weak : list) {
                if (auto tap = weak.lock()) taps.push_back(std::move(tap));
            }
        };
        if (route == Route::hidEventTap) collect(state.hidTaps);
        if (route != Route::process) collect(state.sessionTaps);
        return taps;
    });
}

std::vector<std::shared_ptr<EventTap>> SimulatedInputSystem::taps() const {
    return tapsFor(Route::hidEventTap);
}

void SimulatedInputSystem::notifyDisabled(const std::shared_ptr<EventTap>& tap, EventType notification,
                                          const std::function<void()>& afterCallback) {
    auto thread = tap->servicingThread();
    if (!thread) {
        if (afterCallback) afterCallback();
        return;
    }
    std::weak_ptr<RunLoopThread> weakThread = thread;
    bool queued = thread->perform([tap, weakThread, notification, afterCallback] {
        if (isServicedBy(*tap, weakThread)) tap->invoke(notification, Event::tapDisabled(notification));
        if (afterCallback) afterCallback();
    });
    if (!queued && afterCallback) afterCallback();
}

bool SimulatedInputSystem::disableTap(EventTap& tap, EventType notification) {
    tap.setEnabled(false);
    auto shared = tap.shared_from_this();
    if (!shared->servicingThread()) return false;
    auto done = std::make_shared<Handoff<bool>>();
    notifyDisabled(shared, notification, [done] { done->complete(true); });
    return done->waitFor(callbackTimeout());
}

bool SimulatedInputSystem::drainTapThread(const EventTap& tap) {
    return runsOnThread(tap, nullptr, callbackTimeout());
}

// MARK: Applications

void SimulatedInputSystem::setFrontProcess(std::optional<int32_t> processIdentifier) {
    state_.set(&State::frontProcess, processIdentifier);
}

std::optional<int32_t> SimulatedInputSystem::frontProcess() const {
    return state_.get(&State::frontProcess);
}

std::vector<Event> SimulatedInputSystem::deliveredEvents(int32_t processIdentifier) const {
    return state_.withLock([&](const State& state) {
        auto found = state.delivered.find(processIdentifier);
        return found == state.delivered.end() ? std::vector<Event>{} : found->second.entries();
    });
}

void SimulatedInputSystem::setDeliveryObserver(
    std::function<void(int32_t processIdentifier, const Event&)> observer) {
    state_.set(&State::deliveryObserver, std::move(observer));
}

void SimulatedInputSystem::setApplicationInputHandler(
    std::function<void(int32_t processIdentifier, const Event&)> handler) {
    state_.set(&State::applicationInputHandler, std::move(handler));
}

void SimulatedInputSystem::deliver(int32_t processIdentifier, const Event& event) {
    auto [observer, application] = state_.withLock([&](State& state) {
        state.delivered.try_emplace(processIdentifier, eventLogCapacity).first->second.append(event);
        return std::pair(state.deliveryObserver, state.applicationInputHandler);
    });
    if (observer) observer(processIdentifier, event);
    if (application) application(processIdentifier, event);
}

// MARK: Input

void SimulatedInputSystem::enqueue(std::function<void()> job) {
    dispatchThread_->perform(std::move(job));
}

bool SimulatedInputSystem::postFromHardware(Event event) {
    event.setIntegerField(EventField::sourceProcessIdentifier, 0);
    if (auto front = frontProcess()) event.setIntegerField(EventField::targetProcessIdentifier, *front);
    auto done = std::make_shared<Handoff<bool>>();
    enqueue([this, event = std::move(event), done] {
        dispatch(event, Route::hidEventTap, std::nullopt);
        done->complete(true);
    });
    return done->waitFor(dispatchWaitLimit);
}

void SimulatedInputSystem::post(EventTapLocation location, Event event, int32_t poster) {
    event.setIntegerField(EventField::sourceProcessIdentifier, poster);
    Route route = location == EventTapLocation::hidEventTap ? Route::hidEventTap : Route::sessionEventTap;
    // Recorded and queued in one step, so that the record keeps the order of dispatch when
    // several processes post at once. Queuing never waits for the dispatch thread.
    state_.withLock([&](State& state) {
        state.postings.append(
            Posting{.route = route, .destinationProcess = std::nullopt, .poster = poster, .event = event});
        enqueue([this, event = std::move(event), route] { dispatch(event, route, std::nullopt); });
    });
}

void SimulatedInputSystem::postToProcess(int32_t destination, Event event, int32_t poster) {
    event.setIntegerField(EventField::sourceProcessIdentifier, poster);
    state_.withLock([&](State& state) {
        state.postings.append(
            Posting{.route = Route::process, .destinationProcess = destination, .poster = poster, .event = event});
        enqueue([this, event = std::move(event), destination] { dispatch(event, Route::process, destination); });
    });
}

std::vector<SimulatedInputSystem::Posting> SimulatedInputSystem::postings() const {
    return state_.withLock([](const State& state) { return state.postings.entries(); });
}

bool SimulatedInputSystem::waitUntilIdle() {
    auto done = std::make_shared<Handoff<bool>>();
    enqueue([done] { done->complete(true); });
    return done->waitFor(dispatchWaitLimit);
}

void SimulatedInputSystem::dispatch(Event event, Route route, std::optional<int32_t> destination) {
    if (route == Route::process) {
        if (destination) deliver(*destination, event);
        return;
    }
    const auto timeout = callbackTimeout();
    std::vector<std::shared_ptr<EventTap>> answered;
    bool consumed = false;
    for (const auto& tap : tapsFor(route)) {
        if (!tap->isEnabled() || !tap->wants(event.type())) continue;
        auto thread = tap->servicingThread();
        if (!thread) continue;
        auto answer = std::make_shared<Handoff<std::optional<Event>>>();
        std::weak_ptr<RunLoopThread> weakThread = thread;
        bool queued = thread->perform([tap, weakThread, answer, event] {
            bool serviced = tap->isEnabled() && isServicedBy(*tap, weakThread);
            answer->complete(serviced ? tap->invoke(event.type(), event) : std::optional<Event>(event));
        });
        if (!queued) continue;
        if (!answer->waitFor(timeout)) {
            // Too slow: the tap goes off, hears of it once its thread is free, and the event
            // goes on as it was.
            tap->setEnabled(false);
            notifyDisabled(tap, EventType::tapDisabledByTimeout, nullptr);
            continue;
        }
        answered.push_back(tap);
        auto result = answer->take();
        if (tap->options() == EventTapOptions::listenOnly) continue;
        if (!result) {
            consumed = true;
            break;
        }
        event = std::move(*result);
    }
    if (!consumed) {
        if (auto front = frontProcess()) deliver(*front, event);
    }
    for (const auto& tap : answered) runsOnThread(*tap, nullptr, timeout);
}

}  // namespace corvaline::eventservices
