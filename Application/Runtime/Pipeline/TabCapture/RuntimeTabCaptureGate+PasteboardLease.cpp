// The protected pasteboard lease: an injector that types accepted text by pasting borrows the
// general pasteboard only while its acceptance is current, and the user's own Command-C, V and X
// wait behind the lease (held by the clipboard hold) until it ends.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include <atomic>

namespace corvaline {

namespace {

// Shared by both closures of one lease. Finishing is one-shot, and the last copy of the lease to
// go finishes it if its borrower never did, so that no early return of an injector can keep the
// user's clipboard commands and everything typed after them waiting.
class ProtectedPasteboardLeaseGuard final {
public:
    ProtectedPasteboardLeaseGuard(std::weak_ptr<RuntimeTabCaptureGate> gate, uint64_t leaseID)
        : gate_(std::move(gate)), leaseID_(leaseID) {}
    ~ProtectedPasteboardLeaseGuard() { finish(); }
    ProtectedPasteboardLeaseGuard(const ProtectedPasteboardLeaseGuard&) = delete;
    ProtectedPasteboardLeaseGuard& operator=(const ProtectedPasteboardLeaseGuard&) = delete;

    const std::weak_ptr<RuntimeTabCaptureGate>& gate() const { return gate_; }
    uint64_t leaseID() const { return leaseID_; }

    void finish() {
        if (finished_.exchange(true)) return;
        if (auto gate = gate_.lock()) gate->finishProtectedPasteboardLease(leaseID_);
    }

private:
    std::weak_ptr<RuntimeTabCaptureGate> gate_;
    uint64_t leaseID_;
    std::atomic<bool> finished_ = false;
};

}  // namespace

std::optional<SuggestionProtectedPasteboardLease>
RuntimeTabCaptureGate::beginProtectedPasteboardLeaseIfAcceptanceEpochCurrent(
    uint64_t expectedEpoch, int32_t expectedTargetProcessIdentifier,
    const std::function<std::optional<int32_t>()>& currentTargetProcessIdentifier) {
    if (!currentTargetProcessIdentifier) return std::nullopt;
    const auto current = currentTargetProcessIdentifier();
    if (!current || *current != expectedTargetProcessIdentifier) return std::nullopt;

    std::optional<uint64_t> leaseID;
    {
        GateLock lock(*this);
        if (!acceptanceEpoch_.isCurrent(expectedEpoch) || visibleAcceptance_.targetProcessIdentifier != expectedTargetProcessIdentifier) {
            return std::nullopt;
        }
        leaseID = pasteboardLeases_.open();
        if (!leaseID) return std::nullopt;
        acceptanceInFlight_.pasteboardLease = AcceptanceInFlight::PasteboardLease::awaitingFinish;
    }

    auto guard = std::make_shared<ProtectedPasteboardLeaseGuard>(weak_from_this(), *leaseID);
    return SuggestionProtectedPasteboardLease{
        .isCurrentHandler =
            [guard] {
                auto gate = guard->gate().lock();
                if (!gate) return false;
                return gate->pasteboardLeases_.isCurrent(guard->leaseID());
            },
        .finishHandler = [guard] { guard->finish(); }};
}

void RuntimeTabCaptureGate::finishProtectedPasteboardLease(uint64_t leaseID) {
    const auto finished = pasteboardLeases_.finish(leaseID);
    if (!finished.wasOpen || finished.othersRemainOpen) return;
    GateLock lock(*this);
    acceptanceInFlight_.pasteboardLease = AcceptanceInFlight::PasteboardLease::none;
    heldInputStallWatch_.noteProgress();
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
}

}  // namespace corvaline
