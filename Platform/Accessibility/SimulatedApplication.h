#pragma once

#include <cstdint>
#include <string>

namespace corvaline::ax {

// One running application of the simulated desktop, as the workspace would list it.
// The accessibility host keys its trees by the process identifier; the other
// stand-ins (event delivery, the front application) look applications up here too.
struct SimulatedApplication {
    int32_t processIdentifier = 0;
    std::string bundleIdentifier{};
    std::string name{};
    bool operator==(const SimulatedApplication&) const = default;
};

}  // namespace corvaline::ax
