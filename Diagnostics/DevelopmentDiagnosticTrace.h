#pragma once

#include <optional>
#include <string>

namespace corvaline {

// The trace identifier of the current operation. Nothing binds one, so it is always
// absent.
struct DevelopmentDiagnosticTrace final {
    DevelopmentDiagnosticTrace() = delete;

    static std::optional<std::string> currentTraceId() { return std::nullopt; }
};

}  // namespace corvaline
