#pragma once

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace corvaline {

// A one-shot signal, shared between threads, tripped when an acceptance in
// progress stops being current. Observers are called once, after the lock is
// released, on the thread that trips the token, so an observer may call back
// into the token. The thread that trips it may hold locks of its own:
// observers should only post work elsewhere.
class SuggestionAcceptanceCurrentnessInvalidation final {
public:
    struct Observation {
        uint64_t id = 0;
        bool operator==(const Observation&) const = default;
        auto operator<=>(const Observation&) const = default;
    };

    SuggestionAcceptanceCurrentnessInvalidation() = default;
    SuggestionAcceptanceCurrentnessInvalidation(const SuggestionAcceptanceCurrentnessInvalidation&) = delete;
    SuggestionAcceptanceCurrentnessInvalidation& operator=(const SuggestionAcceptanceCurrentnessInvalidation&) = delete;

    bool isInvalidated() const;

    // Registers a closure callable from any thread. Absent when the token is
    // already tripped: the closure is then neither stored nor called, and the
    // acceptance is no longer current.
    std::optional<Observation> observe(std::function<void()> observer);

    // Unknown or already fired observations are ignored.
    void removeObservation(Observation observation);

    // Trips the token for good; a second call does nothing.
    void invalidate();

private:
    mutable Mutex lock_;
    bool invalidated_ GUARDED_BY(lock_) = false;
    uint64_t nextObservationID_ GUARDED_BY(lock_) = 0;
    std::map<uint64_t, std::function<void()>> observers_ GUARDED_BY(lock_);
};

}  // namespace corvaline

template <>
struct std::hash<corvaline::SuggestionAcceptanceCurrentnessInvalidation::Observation> {
    std::size_t operator()(const corvaline::SuggestionAcceptanceCurrentnessInvalidation::Observation& observation) const
        noexcept {
        return std::hash<uint64_t>{}(observation.id);
    }
};
