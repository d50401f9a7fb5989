#include "InputEvents/Models/EventPostAccess.h"

namespace corvaline {

std::string_view name(EventPostAccessRevocationReason reason) {
    switch (reason) {
        case EventPostAccessRevocationReason::systemAccessDenied: return "systemAccessDenied";
        case EventPostAccessRevocationReason::processImageChanged: return "processImageChanged";
    }
    return "";
}

EventPostAccessStatus EventPostAccessStatus::denied(EventPostAccessRevocationReason reason) { return {Denied{reason}}; }

EventPostAccessStatus EventPostAccessStatus::available() { return {Available{}}; }

EventPostAccessChange EventPostAccessChange::revoked(EventPostAccessRevocationReason reason) {
    return {Revoked{reason}};
}

EventPostAccessChange EventPostAccessChange::restorationAvailable() { return {RestorationAvailable{}}; }

template class CaseVariant<EventPostAccessStatus::Denied, EventPostAccessStatus::Available>;
template class CaseVariant<EventPostAccessChange::Revoked, EventPostAccessChange::RestorationAvailable>;

}  // namespace corvaline
