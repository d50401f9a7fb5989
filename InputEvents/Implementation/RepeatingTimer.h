#pragma once

// A timer that fires on a serial queue of its own, first after one interval and then on the same
// cadence, until it is cancelled. Made while a test executor is installed, it runs on that
// executor's virtual time.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace corvaline {

class RepeatingTimer final {
public:
    static std::shared_ptr<RepeatingTimer> start(std::string queueName, std::chrono::nanoseconds interval,
                                                 std::function<void()> handler);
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
