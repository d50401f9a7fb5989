#include "Accessibility/AXErrorName.h"

#include "Platform/Accessibility/AXError.h"

#include <limits>

namespace corvaline {

std::string axErrorName(int64_t code) {
    if (code < std::numeric_limits<ax::ErrorCode>::min() || code > std::numeric_limits<ax::ErrorCode>::max()) {
        return "AXError(" + std::to_string(code) + ")";
    }
    return ax::errorCodeName(static_cast<ax::ErrorCode>(code));
}

}  // namespace corvaline
