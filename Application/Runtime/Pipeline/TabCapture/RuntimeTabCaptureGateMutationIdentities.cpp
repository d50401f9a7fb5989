#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateMutationIdentities.h"

#include <algorithm>

namespace corvaline::tabcapture {

bool MutationIdentities::everyInFlightPreservesPrefix() const {
    return std::all_of(inFlight_.begin(), inFlight_.end(),
                       [&](const auto& identity) { return prefixPreservingInFlight_.contains(identity); });
}

void MutationIdentities::beginInFlight(const OrderedMutationIdentity& identity, bool preservesPrefix) {
    inFlight_.push_back(identity);
    if (preservesPrefix) prefixPreservingInFlight_.insert(identity);
}

void MutationIdentities::addInFlight(const std::vector<KeyboardEventReplayDelivery>& deliveries) {
    for (const auto& delivery : deliveries) {
        if (delivery.semanticKeyDownToEmit) inFlight_.push_back(OrderedMutationIdentity::of(*delivery.semanticKeyDownToEmit));
    }
}

void MutationIdentities::restartInFlight(const std::vector<KeyboardEventReplayDelivery>& deliveries) {
    inFlight_.clear();
    addInFlight(deliveries);
    prefixPreservingInFlight_.clear();
}

void MutationIdentities::clearInFlight() {
    inFlight_.clear();
    prefixPreservingInFlight_.clear();
}

void MutationIdentities::withdrawInFlight(const OrderedMutationIdentity& identity) {
    auto inFlight = std::find(inFlight_.begin(), inFlight_.end(), identity);
    if (inFlight == inFlight_.end()) return;
    inFlight_.erase(inFlight);
    prefixPreservingInFlight_.erase(identity);
}

MutationIdentities::Finished MutationIdentities::finish(const OrderedMutationIdentity& identity) {
    Finished finished{.wasInFlight = false,
                      .wasPrefixPreserving = prefixPreservingInFlight_.contains(identity),
                      .noneLeftInFlight = false};
    awaitingProcessing_.erase(identity);
    invalidated_.erase(identity);
    prefixPreservingInFlight_.erase(identity);
    auto found = std::find(inFlight_.begin(), inFlight_.end(), identity);
    if (found == inFlight_.end()) return finished;
    inFlight_.erase(found);
    finished.wasInFlight = true;
    finished.noneLeftInFlight = inFlight_.empty();
    return finished;
}

void MutationIdentities::invalidateAll() {
    invalidated_.insert(inFlight_.begin(), inFlight_.end());
    invalidated_.insert(awaitingProcessing_.begin(), awaitingProcessing_.end());
    inFlight_.clear();
    prefixPreservingInFlight_.clear();
    awaitingProcessing_.clear();
}

void MutationIdentities::forgetInvalidatedIdentitiesOf(const RuntimeOrderedInputDelivery& delivery) {
    if (auto keyboard = delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
        for (const auto& entry : keyboard->deliveries) {
            if (entry.semanticKeyDownToEmit) invalidated_.erase(OrderedMutationIdentity::of(*entry.semanticKeyDownToEmit));
        }
    } else if (auto tab = delivery.as<RuntimeOrderedInputDelivery::EmitCapturedTab>()) {
        invalidated_.erase(OrderedMutationIdentity::of(tab->keyDown));
    }
}

}  // namespace corvaline::tabcapture
