#include "Platform/EventServices/SimulatedEventHost.h"

#include "Platform/Core/NoDestructor.h"

#include "Platform/Core/Concurrency/Clock.h"

#include <unistd.h>

namespace corvaline::eventservices {

SimulatedEventHost& SimulatedEventHost::shared() {
    // Never destroyed: event threads may ask it while the process exits.
    static NoDestructor<SimulatedEventHost> host;
    return *host;
}

void SimulatedEventHost::reset() {
    state_.withLock([](State& state) { state = State{}; });
}

void SimulatedEventHost::setPostEventAccess(bool granted) { state_.set(&State::postEventAccess, granted); }

void SimulatedEventHost::setListenEventAccess(bool granted) { state_.set(&State::listenEventAccess, granted); }

void SimulatedEventHost::setAccessibilityTrusted(bool trusted) {
    state_.set(&State::accessibilityTrusted, trusted);
}

void SimulatedEventHost::setMachineTimebase(std::optional<MachineTimebase> timebase) {
    state_.set(&State::machineTimebase, timebase);
}

void SimulatedEventHost::setMouseButtonDown(MouseButton button, bool down) {
    state_.withLock([&](State& state) { state.buttonsDown[static_cast<size_t>(button)] = down; });
}

bool SimulatedEventHost::postEventAccess() const { return state_.get(&State::postEventAccess); }

bool SimulatedEventHost::listenEventAccess() const { return state_.get(&State::listenEventAccess); }

bool SimulatedEventHost::accessibilityTrusted() const { return state_.get(&State::accessibilityTrusted); }

std::optional<MachineTimebase> SimulatedEventHost::machineTimebase() const {
    return state_.get(&State::machineTimebase);
}

bool SimulatedEventHost::isMouseButtonDown(MouseButton button) const {
    return state_.withLock([&](const State& state) { return state.buttonsDown[static_cast<size_t>(button)]; });
}

uint64_t SimulatedEventHost::postEventAccessQueryCount() const {
    return state_.get(&State::postEventAccessQueries);
}

void SimulatedEventHost::countPostEventAccessQuery() {
    state_.withLock([](State& state) { ++state.postEventAccessQueries; });
}

bool preflightPostEventAccess() {
    auto& host = SimulatedEventHost::shared();
    host.countPostEventAccessQuery();
    return host.postEventAccess();
}

bool preflightListenEventAccess() { return SimulatedEventHost::shared().listenEventAccess(); }

bool isProcessTrustedForAccessibility() {
    return SimulatedEventHost::shared().accessibilityTrusted();
}

std::optional<MachineTimebase> machineTimebase() {
    return SimulatedEventHost::shared().machineTimebase();
}

uint64_t currentMachineTime() {
    uint64_t nanoseconds = Clock::uptimeNanoseconds();
    auto timebase = machineTimebase();
    if (!timebase || timebase->numerator == 0 || timebase->denominator == 0) return nanoseconds;
    return static_cast<uint64_t>(static_cast<double>(nanoseconds) * timebase->denominator /
                                 timebase->numerator);
}

bool isMouseButtonDown(MouseButton button) {
    return SimulatedEventHost::shared().isMouseButtonDown(button);
}

int32_t currentProcessIdentifier() { return static_cast<int32_t>(getpid()); }

}  // namespace corvaline::eventservices
