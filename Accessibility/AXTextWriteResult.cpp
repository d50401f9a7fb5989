#include "Accessibility/AXTextWriteResult.h"

#include "Accessibility/AXErrorName.h"

namespace corvaline {

AXTextWriteResult AXTextWriteResult::fromAXError(int32_t code) {
    return AXTextWriteResult{
        .attempted = true, .succeeded = code == 0, .axErrorCode = code, .axErrorName = corvaline::axErrorName(code)};
}

AXTextWriteResult AXTextWriteResult::notAttempted(std::string reason) {
    return AXTextWriteResult{
        .attempted = false, .succeeded = false, .axErrorCode = std::nullopt, .axErrorName = std::move(reason)};
}

}  // namespace corvaline
