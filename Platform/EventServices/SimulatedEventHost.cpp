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
    std::lock_guard guard(lock_);
    postEventAccess_ = true;
    listenEventAccess_ = true;
    accessibilityTrusted_ = true;
    machineTimebase_ = MachineTimebase{};
    for (bool& down : buttonsDown_) down = false;
    postEventAccessQueries_ = 0;
}

void SimulatedEventHost::setPostEventAccess(bool granted) {
    std::lock_guard guard(lock_);
    postEventAccess_ = granted;
}

void SimulatedEventHost::setListenEventAccess(bool granted) {
    std::lock_guard guard(lock_);
    listenEventAccess_ = granted;
}

void SimulatedEventHost::setAccessibilityTrusted(bool trusted) {
    std::lock_guard guard(lock_);
    accessibilityTrusted_ = trusted;
}

void SimulatedEventHost::setMachineTimebase(std::optional<MachineTimebase> timebase) {
    std::lock_guard guard(lock_);
    machineTimebase_ = timebase;
}

void SimulatedEventHost::setMouseButtonDown(MouseButton button, bool down) {
    std::lock_guard guard(lock_);
    buttonsDown_[static_cast<int>(button)] = down;
}

bool SimulatedEventHost::postEventAccess() const {
    std::lock_guard guard(lock_);
    return postEventAccess_;
}

bool SimulatedEventHost::listenEventAccess() const {
    std::lock_guard guard(lock_);
    return listenEventAccess_;
}

bool SimulatedEventHost::accessibilityTrusted() const {
    std::lock_guard guard(lock_);
    return accessibilityTrusted_;
}

std::optional<MachineTimebase> SimulatedEventHost::machineTimebase() const {
    std::lock_guard guard(lock_);
    return machineTimebase_;
}

bool SimulatedEventHost::isMouseButtonDown(MouseButton button) const {
    std::lock_guard guard(lock_);
    return buttonsDown_[static_cast<int>(button)];
}

uint64_t SimulatedEventHost::postEventAccessQueryCount() const {
    std::lock_guard guard(lock_);
    return postEventAccessQueries_;
}

void SimulatedEventHost::countPostEventAccessQuery() {
    std::lock_guard guard(lock_);
    ++postEventAccessQueries_;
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
