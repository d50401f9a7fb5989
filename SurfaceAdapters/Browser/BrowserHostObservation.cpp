#include "SurfaceAdapters/Browser/BrowserHostObservation.h"

namespace corvaline {

BrowserHostRouteEvidence BrowserHostRouteEvidence::available(BrowserHostRouteProof proof) {
    return {Available{std::move(proof)}};
}

BrowserHostRouteEvidence BrowserHostRouteEvidence::unavailable(BrowserHostObservationUnavailableReason reason) {
    return {Unavailable{reason}};
}

template class CaseVariant<BrowserHostRouteEvidence::Available, BrowserHostRouteEvidence::Unavailable>;

}  // namespace corvaline
