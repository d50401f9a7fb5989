#pragma once

// The simulated host behind the event services: the answers the platform would give about this
// process's input permissions, the machine timebase, the state of the pointer buttons and the
// identity of this process. One host exists per process; tests change its answers and put
// them back with `reset()`.
//
// The free functions below are what the system calls; they forward to the host.

#include <array>
#include <cstdint>
#include <optional>

#include "Platform/Core/Concurrency/Locked.h"

namespace corvaline {
template <class T>
class NoDestructor;
}  // namespace corvaline

namespace corvaline::eventservices {

// Machine time units to nanoseconds: nanoseconds = units * numerator / denominator.
struct MachineTimebase {
    uint32_t numerator = 1;
    uint32_t denominator = 1;
    bool operator==(const MachineTimebase&) const = default;
};

enum class MouseButton { left,
                         right,
                         center };

class SimulatedEventHost final {
public:
    static SimulatedEventHost& shared();

    // Defaults: every permission granted, timebase 1/1 (machine units are nanoseconds), no
    // button held.
    void reset();

    void setPostEventAccess(bool granted);
    void setListenEventAccess(bool granted);
    void setAccessibilityTrusted(bool trusted);
    // Absent: the timebase query fails.
    void setMachineTimebase(std::optional<MachineTimebase> timebase);
    void setMouseButtonDown(MouseButton button, bool down);

    bool postEventAccess() const;
    bool listenEventAccess() const;
    bool accessibilityTrusted() const;
    std::optional<MachineTimebase> machineTimebase() const;
    bool isMouseButtonDown(MouseButton button) const;

    // How many times the post-event access check has been asked since the last reset.
    uint64_t postEventAccessQueryCount() const;
    void countPostEventAccessQuery();

private:
    friend class corvaline::NoDestructor<SimulatedEventHost>;
    SimulatedEventHost() = default;

    struct State {
        bool postEventAccess = true;
        bool listenEventAccess = true;
        bool accessibilityTrusted = true;
        std::optional<MachineTimebase> machineTimebase = MachineTimebase{};
        std::array<bool, 3> buttonsDown{};
        uint64_t postEventAccessQueries = 0;
    };
    Locked<State> state_;
};

// May this process post events (synthetic input to other applications)?
bool preflightPostEventAccess();
// May this process listen to the event stream (install an event tap)?
bool preflightListenEventAccess();
// Is this process trusted to use the accessibility interface?
bool isProcessTrustedForAccessibility();

// The timebase of event timestamps; absent when the query fails.
std::optional<MachineTimebase> machineTimebase();
// The current uptime in machine time units.
uint64_t currentMachineTime();

// Whether a button is held, as the combined state of every input source of the session sees it.
bool isMouseButtonDown(MouseButton button);

// This process's identifier, as the event services stamp it into events this process posts.
int32_t currentProcessIdentifier();

}  // namespace corvaline::eventservices
