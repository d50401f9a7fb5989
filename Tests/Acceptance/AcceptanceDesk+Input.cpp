#include "Tests/Acceptance/AcceptanceDeskCore.h"
#include "Tests/Acceptance/OffMainReads.h"

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Tests/Main/Settle.h"

namespace corvaline::acceptance {

namespace {

using eventservices::SimulatedHIDSource;

bool mouse(eventservices::EventType type, double x, double y) {
    return SimulatedHIDSource::mouse(type, eventservices::EventLocation{.x = x, .y = y});
}

}  // namespace

bool AcceptanceDesk::settle(uint64_t horizonNanoseconds) {
    auto& system = eventservices::SimulatedInputSystem::shared();
    return testing::settle(executor_, std::chrono::nanoseconds(horizonNanoseconds),
                           [&] { return system.waitUntilIdle() && drainOffMainReads(executor_); });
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
