#include "InputEvents/Models/KeyboardEventReplay.h"

namespace corvaline {

KeyboardEventReplayDelivery::KeyboardEventReplayDelivery(
    KeyboardEventReplay replay, KeyboardReplayDestination destination,
    std::optional<KeystrokeEvent> semanticKeyDownToEmit,
    std::optional<uint64_t> hostTextMutationGeneration)
    : replay(std::move(replay)),
      destination(destination),
      semanticKeyDownToEmit(std::move(semanticKeyDownToEmit)),
      hostTextMutationGeneration(hostTextMutationGeneration) {
    if (!this->hostTextMutationGeneration && this->semanticKeyDownToEmit) {
        this->hostTextMutationGeneration = this->semanticKeyDownToEmit->hostTextMutationGeneration;
    }
}

KeyboardGestureID KeyboardGestureID::withRawValue(uint64_t rawValue) {
    return {.sourceIdentifier = 0, .rawValue = rawValue};
}

KeyboardEventPhase KeyboardEventPhase::keyDown(bool isAutorepeat) { return {KeyDown{isAutorepeat}}; }

KeyboardEventPhase KeyboardEventPhase::keyUp() { return {KeyUp{}}; }

KeyboardEventPhase KeyboardEventPhase::flagsChanged() { return {FlagsChanged{}}; }

KeyboardReplayDestination KeyboardReplayDestination::processIdentifier(int32_t processIdentifier) {
    return {ProcessIdentifier{processIdentifier}};
}

KeyboardReplayDestination KeyboardReplayDestination::hidEventTap() { return {HidEventTap{}}; }

template class CaseVariant<
    KeyboardEventPhase::KeyDown, KeyboardEventPhase::KeyUp, KeyboardEventPhase::FlagsChanged>;
template class CaseVariant<
    KeyboardReplayDestination::ProcessIdentifier, KeyboardReplayDestination::HidEventTap>;

}  // namespace corvaline
