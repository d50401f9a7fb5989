#pragma once

// The simulated desktop's own records of who observes it, shared by its sources
// (SimulatedDesktop.cpp, SimulatedDesktop+Input.cpp, SimulatedDesktop+Observers.cpp).

#include "Platform/Desktop/SimulatedDesktop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvaline::desktop {

struct SimulatedDesktop::Observer {
    std::function<void(const RunningApplication&)> withApplication;
    std::function<void()> plain;
};

struct SimulatedDesktop::PanelObserver {
    std::function<void(const PanelRecord&)> changed;
};

struct SimulatedDesktop::Monitor {
    uint64_t mask = 0;
    std::function<void(const eventservices::Event&)> handler;
};

struct SimulatedDesktop::InputObserver {
    std::function<void(int32_t)> observer;
};

struct SimulatedDesktop::WaitingAlert {
    size_t record = 0;
    Continuation<std::optional<size_t>> answer;
};

// Drops the entries whose observer has gone.
template <class Entry>
inline void prune(std::vector<std::weak_ptr<Entry>>& entries) {
    std::erase_if(entries, [](const std::weak_ptr<Entry>& entry) { return entry.expired(); });
}

}  // namespace corvaline::desktop
