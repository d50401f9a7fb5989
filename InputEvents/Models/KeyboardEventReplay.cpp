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

}  // namespace corvaline
