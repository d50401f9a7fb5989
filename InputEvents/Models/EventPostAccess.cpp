#include "InputEvents/Models/EventPostAccess.h"

namespace corvaline {

std::string_view name(EventPostAccessRevocationReason reason) {
    switch (reason) {
    case EventPostAccessRevocationReason::systemAccessDenied: return "systemAccessDenied";
    case EventPostAccessRevocationReason::processImageChanged: return "processImageChanged";
    }
    return "";
}

}  // namespace corvaline
