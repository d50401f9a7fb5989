#pragma once

// Helpers shared by the input event tests.

#include "Platform/EventServices/Event.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvaline::testing {

// The capture fences are process-wide; every test takes process identifiers nobody else used,
// and resolves every physical-input capture it records before it ends (an open capture anywhere
// unsettles every snapshot).
inline int32_t freshProcessIdentifier() {
    static std::atomic<int32_t> next{100'000};
    return next.fetch_add(1);
}

// A key-down for a key code, with flags and the text the key produces, addressed to a process.
inline eventservices::Event keyDown(uint16_t keyCode, uint64_t flags, std::u16string_view characters,
                                    std::optional<int32_t> targetProcess = std::nullopt) {
    auto event = eventservices::Event::keyboard(eventservices::EventType::keyDown, keyCode, flags,
                                                characters);
    if (targetProcess) {
        event.setIntegerField(eventservices::EventField::targetProcessIdentifier, *targetProcess);
    }
    return event;
}

}  // namespace corvaline::testing
