#pragma once

// The inside of an element reference, shared by the element handle and the host.

#include "Platform/Accessibility/AXElement.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace corvaline::ax {

struct Element::Reference {
    std::weak_ptr<SimulatedAccessibilityHost> host;
    const SimulatedAccessibilityHost* hostKey = nullptr;  // identifies the host after it is gone
    int32_t processIdentifier = 0;
    uint64_t identity = 0;
    std::atomic<float> messagingTimeout{0};
};

}  // namespace corvaline::ax
