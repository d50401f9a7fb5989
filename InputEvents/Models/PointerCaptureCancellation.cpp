#include "InputEvents/Models/PointerCaptureCancellation.h"

namespace corvaline {

std::string_view name(PointerCaptureCancellationReason reason) {
    switch (reason) {
        case PointerCaptureCancellationReason::eventTapDisabledByTimeout:
            return "eventTapDisabledByTimeout";
        case PointerCaptureCancellationReason::eventTapDisabledByUserInput:
            return "eventTapDisabledByUserInput";
        case PointerCaptureCancellationReason::eventTapHealthCheckRecovery:
            return "eventTapHealthCheckRecovery";
    }
    return "";
}

}  // namespace corvaline
