#pragma once

// The process a runtime currently serves, shared between the runtime adapter, the app's surface
// adapter and its output executor: the adapter writes it whenever its active process changes,
// the others read it to find the application's root element. Main thread only.

#include <cstdint>
#include <optional>

namespace corvaline {

class RuntimeAXProcessTarget final {
public:
    RuntimeAXProcessTarget() = default;
    RuntimeAXProcessTarget(const RuntimeAXProcessTarget&) = delete;
    RuntimeAXProcessTarget& operator=(const RuntimeAXProcessTarget&) = delete;

    // Absent while the runtime serves no process.
    std::optional<int32_t> processIdentifier;
};

}  // namespace corvaline
