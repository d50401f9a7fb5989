#pragma once

#include "Platform/Accessibility/AXValue.h"

#include <optional>

namespace corvaline {

// A boolean gives itself; another number object gives true when it is non-zero;
// anything else (a string included) gives absent.
std::optional<bool> axBooleanValue(const ax::Value& value);

}  // namespace corvaline
