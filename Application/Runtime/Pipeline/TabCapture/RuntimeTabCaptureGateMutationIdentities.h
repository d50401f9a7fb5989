#pragma once

// The identities of the key-downs the Tab capture gate let through to the main thread, by what
// became of them: text mutations in flight until the main thread has processed them (some of
// them continuing the visible suggestion's prefix), captured Tabs' key-downs emitted and not yet
// taken, and emitted key-downs whose processing must be skipped.
//
// Its rules: a key preserves the prefix only while it is in flight, and stops when it leaves;
// an invalidated key is skipped once, when the main thread comes to it, and forgotten then. The
// gate holds it under its lock.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"

#include <unordered_set>
#include <vector>

namespace corvaline::tabcapture {

class MutationIdentities final {
public:
    bool hasInFlight() const { return !inFlight_.empty(); }
    bool everyInFlightPreservesPrefix() const;
    // `identity` is in flight, after those already in flight.
    void beginInFlight(const OrderedMutationIdentity& identity, bool preservesPrefix);
    // The key-downs `deliveries` emit are in flight, after those already in flight.
    void addInFlight(const std::vector<KeyboardEventReplayDelivery>& deliveries);
    // The key-downs `deliveries` emit are in flight in place of those before, none preserving the
    // prefix.
    void restartInFlight(const std::vector<KeyboardEventReplayDelivery>& deliveries);
    void clearInFlight();
    // A key whose delivery failed is held again: no longer in flight.
    void withdrawInFlight(const OrderedMutationIdentity& identity);

    struct Finished {
        bool wasInFlight = false;
        bool wasPrefixPreserving = false;
        bool noneLeftInFlight = false;
    };
    // The main thread processed the key: it is neither in flight, awaited nor invalidated any more.
    Finished finish(const OrderedMutationIdentity& identity);

    // Everything in flight or awaiting processing is skipped when the main thread comes to it.
    void invalidateAll();
    void noteAwaitingProcessing(const OrderedMutationIdentity& identity) { awaitingProcessing_.insert(identity); }
    void forgetAwaitingProcessing(const OrderedMutationIdentity& identity) { awaitingProcessing_.erase(identity); }
    // Forgets the key's invalidation; false when it was invalidated and must be skipped.
    bool shouldProcess(const OrderedMutationIdentity& identity) { return invalidated_.erase(identity) == 0; }
    // The delivery's key-downs will not be asked about again.
    void forgetInvalidatedIdentitiesOf(const RuntimeOrderedInputDelivery& delivery);

private:
    using IdentitySet = std::unordered_set<OrderedMutationIdentity, OrderedMutationIdentityHash>;

    // Text mutations released to the main thread and not yet finished, in order.
    std::vector<OrderedMutationIdentity> inFlight_;
    IdentitySet prefixPreservingInFlight_;
    IdentitySet awaitingProcessing_;
    IdentitySet invalidated_;
};

}  // namespace corvaline::tabcapture
