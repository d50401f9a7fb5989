#pragma once

#include "Platform/Accessibility/AXError.h"
#include "Platform/Accessibility/AXValue.h"

#include <optional>

namespace corvaline::ax {

// The answer to a request that copies a value: a value, an error code, or success
// carrying nothing (error success and no value), which hosts do answer.
struct Answer {
    ErrorCode error = success;
    std::optional<Value> value{};

    static Answer of(Value value);
    static Answer failing(ErrorCode error);
    static Answer withoutValue();
    bool operator==(const Answer&) const = default;
};

}  // namespace corvaline::ax
