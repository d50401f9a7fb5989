#include "Platform/Accessibility/AXError.h"

namespace corvaline::ax {

std::string errorCodeName(ErrorCode code) {
    switch (code) {
        case success:
            return "success";
        case invalidElement:
            return "invalidElement";
        case cannotComplete:
            return "cannotComplete";
        case attributeUnsupported:
            return "attributeUnsupported";
        case apiDisabled:
            return "apiDisabled";
        case noValue:
            return "noValue";
        default:
            return "AXError(" + std::to_string(code) + ")";
    }
}

}  // namespace corvaline::ax
