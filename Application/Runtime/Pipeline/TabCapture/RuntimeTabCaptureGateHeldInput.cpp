#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"

namespace corvaline::tabcapture {

OrderedMutationIdentity OrderedMutationIdentity::of(const KeystrokeEvent& event) {
    return {.targetProcessIdentifier = event.targetProcessIdentifier,
            .keyCode = event.keyCode,
            .timestamp = event.timestamp,
            .sourceTimestampUptimeNanoseconds = event.sourceTimestampUptimeNanoseconds};
}

}  // namespace corvaline::tabcapture

namespace corvaline {

template class CaseVariant<tabcapture::OrderedKeyboardIntent, PointerEventReplay>;

}  // namespace corvaline
