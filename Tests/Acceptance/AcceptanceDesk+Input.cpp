#include "Tests/Acceptance/AcceptanceDeskCore.h"
#include "Tests/Acceptance/OffMainReads.h"

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

namespace corvaline::acceptance {

namespace {

using eventservices::SimulatedHIDSource;

bool mouse(eventservices::EventType type, double x, double y) {
    return SimulatedHIDSource::mouse(type, eventservices::EventLocation{.x = x, .y = y});
}

}  // namespace

bool AcceptanceDesk::settle(uint64_t horizonNanoseconds) {
    auto& system = eventservices::SimulatedInputSystem::shared();
    const uint64_t horizon = Clock::uptimeNanoseconds() + horizonNanoseconds;
    for (int round = 0; round < 4000; ++round) {
        if (!system.waitUntilIdle()) return false;
        executor_.runUntilIdle();
        if (!drainOffMainReads(executor_)) return false;
        if (system.waitUntilIdle() && executor_.hasReadyJobs()) continue;
        const std::optional<uint64_t> next = executor_.nextTimerDeadline();
        if (!next || *next > horizon) return true;
        executor_.advanceToNextTimer();
    }
    return false;
}

bool AcceptanceDesk::type(std::u16string_view text) { return SimulatedHIDSource::typeText(text) && settle(); }

bool AcceptanceDesk::press(uint16_t keyCode, uint64_t flags, std::u16string_view characters) {
    return SimulatedHIDSource::keyDown(keyCode, flags, characters) && SimulatedHIDSource::keyUp(keyCode, flags, characters) && settle();
}

bool AcceptanceDesk::click(double x, double y) {
    return mouse(eventservices::EventType::leftMouseDown, x, y) && settle() &&
           mouse(eventservices::EventType::leftMouseUp, x, y) && settle();
}

}  // namespace corvaline::acceptance
