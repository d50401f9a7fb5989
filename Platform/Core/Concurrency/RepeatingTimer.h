#pragma once

// A timer that fires first after one interval and then on the same cadence (deadlines
// do not drift with the handler's run time), until it is cancelled.
//
//     auto timer = RepeatingTimer::start("com.corvaline.health-check", 1s, [] { check(); });
//     auto shared = RepeatingTimer::start(queue, 1s, [weak] { ... });   // on an existing queue
//     timer->cancel();                                                   // or drop it
//
// The first form runs on a serial queue of its own; the second on the given queue,
// next to that queue's other blocks. Either queue is made by the rules of SerialQueue:
// made while a test executor is installed, the timer runs on its virtual time.

#include <chrono>
#include <memory>
#include <string>

#include "Platform/Core/Concurrency/UniqueFunction.h"

namespace corvaline {

class SerialQueue;

class RepeatingTimer final {
public:
    using Handler = UniqueFunction<void()>;

    static std::shared_ptr<RepeatingTimer> start(std::string queueName, std::chrono::nanoseconds interval,
                                                 Handler handler);
    static std::shared_ptr<RepeatingTimer> start(std::shared_ptr<SerialQueue> queue,
                                                 std::chrono::nanoseconds interval, Handler handler);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // No firing begins after this returns. Any thread, including the timer's own; idempotent.
    void cancel();

    struct Shared;

private:
    explicit RepeatingTimer(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

}  // namespace corvaline
