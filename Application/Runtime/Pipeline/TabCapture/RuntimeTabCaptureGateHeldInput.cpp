#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"

namespace corvaline::tabcapture {

bool isPlainTab(const KeystrokeEvent& keystroke) {
    if (!keystroke.type.is<KeystrokeType::Tab>()) return false;
    for (auto flag : {KeyboardModifierFlags::shift, KeyboardModifierFlags::control, KeyboardModifierFlags::option,
                      KeyboardModifierFlags::command, KeyboardModifierFlags::function}) {
        if (keystroke.modifiers.contains(flag)) return false;
    }
    return true;
}

bool invalidatesDrawnSuggestion(const KeystrokeEvent& keystroke) {
    return !keystroke.type.is<KeystrokeType::Modifier>() && !keystroke.type.is<KeystrokeType::SystemKey>();
}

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
