#pragma once

// The only source of time in the system.
//
//     uint64_t started = Clock::uptimeNanoseconds();   // monotonic, for durations and deadlines
//     Date now = Clock::now();                         // wall clock, seconds since 1970
//
// While a TestExecutor lives, both read its virtual time, which moves only
// when the test advances it.

#include <compare>
#include <cstdint>

namespace corvaline {

// A point in wall-clock time.
struct Date {
    double secondsSince1970 = 0;

    Date addingTimeInterval(double seconds) const { return Date{.secondsSince1970 = secondsSince1970 + seconds}; }
    double timeIntervalSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    auto operator<=>(const Date&) const = default;
};

// Where the clock reads from; the system clock by default, a TestExecutor while one lives.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual uint64_t uptimeNanoseconds() const = 0;
    virtual Date date() const = 0;
};

class Clock final {
public:
    Clock() = delete;

    // Monotonic time since an arbitrary origin, in nanoseconds. Any thread.
    static uint64_t uptimeNanoseconds();
    // The current wall-clock date. Any thread.
    static Date now();
    // Real monotonic time whatever clock is installed, for bounded waits on real threads
    // (a hand-shake with a thread that the platform times in real time). Any thread.
    static uint64_t systemUptimeNanoseconds();
};

namespace detail {
// Real monotonic time, for the loops that run on real threads whatever clock is installed.
uint64_t systemUptimeNanoseconds();
// Installs a clock source (nullptr restores the system clock).
void installClockSource(const ClockSource* source);
}  // namespace detail

}  // namespace corvaline
