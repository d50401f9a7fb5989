#include "Accessibility/AXValueConversion.h"

namespace corvaline {

std::optional<bool> axBooleanValue(const ax::Value& value) {
    if (const auto flag = value.asBoolean()) {
        return flag;
    }
    if (const auto number = value.asNumber()) {
        return !number->isZero();
    }
    return std::nullopt;
}

}  // namespace corvaline
