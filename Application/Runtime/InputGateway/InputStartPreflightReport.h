#pragma once

#include <optional>
#include <string>

namespace corvaline {

// What the start-up preflight learnt that input start needs to know.
struct InputStartPreflightReport {
    // The front application's bundle identifier at preflight time.
    std::optional<std::string> frontmostBundleId;
    bool operator==(const InputStartPreflightReport&) const = default;
};

}  // namespace corvaline
