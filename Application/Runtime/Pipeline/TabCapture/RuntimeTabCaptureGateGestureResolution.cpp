#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateGestureResolution.h"

namespace corvaline::tabcapture {

void GestureResolution::forgetInvalidatedIdentitiesOf(const RuntimeOrderedInputDelivery& delivery) {
    if (auto keyboard = delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
        for (const auto& entry : keyboard->deliveries) {
            if (entry.semanticKeyDownToEmit) {
                invalidatedIdentities.erase(OrderedMutationIdentity::of(*entry.semanticKeyDownToEmit));
            }
        }
    } else if (auto tab = delivery.as<RuntimeOrderedInputDelivery::EmitCapturedTab>()) {
        invalidatedIdentities.erase(OrderedMutationIdentity::of(tab->keyDown));
    }
}

}  // namespace corvaline::tabcapture
