#pragma once

#include <optional>
#include <string>

namespace corvaline {

// The font name and size read from a host.
struct SurfaceAdapterTextStyle {
    std::optional<std::string> fontName{};
    std::optional<double> fontSize{};
    bool operator==(const SurfaceAdapterTextStyle&) const = default;
};

}  // namespace corvaline
