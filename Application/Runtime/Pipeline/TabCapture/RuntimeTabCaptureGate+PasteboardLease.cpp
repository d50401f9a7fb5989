// The protected pasteboard lease: an injector that types accepted text by pasting borrows the
// general pasteboard only while its acceptance is current, and the user's own Command-C, V and X
// wait behind the lease (held by the clipboard hold) until it ends.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateLock.h"

#include <atomic>

namespace corvaline {

namespace {

// Shared by both closures of one lease. Finishing is one-shot, and the last copy of the lease to
// go finishes it if its borrower never did, so that no early return of an injector can keep the
// user's clipboard commands and everything typed after them waiting.
class ProtectedPasteboardLeaseGuard final {
public:
    using Finish = void (*)(RuntimeTabCaptureGate& gate, uint64_t leaseID);

    ProtectedPasteboardLeaseGuard(std::weak_ptr<RuntimeTabCaptureGate> gate, uint64_t leaseID, Finish finish)
        : gate_(std::move(gate)), leaseID_(leaseID), finish_(finish) {}
    ~ProtectedPasteboardLeaseGuard() { finish(); }
    ProtectedPasteboardLeaseGuard(const ProtectedPasteboardLeaseGuard&) = delete;
    ProtectedPasteboardLeaseGuard& operator=(const ProtectedPasteboardLeaseGuard&) = delete;

    const std::weak_ptr<RuntimeTabCaptureGate>& gate() const { return gate_; }
    uint64_t leaseID() const { return leaseID_; }

    void finish() {
        if (finished_.exchange(true)) return;
        if (auto gate = gate_.lock()) finish_(*gate, leaseID_);
    }

private:
    std::weak_ptr<RuntimeTabCaptureGate> gate_;
    uint64_t leaseID_;
    Finish finish_;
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
        tabcapture::GateLock lock(*this);
        if (!state_.epoch.isCurrent(expectedEpoch) || state_.visible.target() != expectedTargetProcessIdentifier) {
            return std::nullopt;
        }
        leaseID = pasteboardLeases_.open();
        if (!leaseID) return std::nullopt;
        state_.inFlight.awaitPasteboardLease();
    }

    // Unknown or already finished leases do nothing; the last one open lets held input go.
    auto finish = [](RuntimeTabCaptureGate& gate, uint64_t finishedID) {
        const auto finished = gate.pasteboardLeases_.finish(finishedID);
        if (!finished.wasOpen || finished.othersRemainOpen) return;
        tabcapture::GateLock lock(gate);
        gate.state_.inFlight.endPasteboardLease();
        gate.state_.stallWatch.noteProgress();
        gate.state_.drainOrderedInputIfReady();
        lock.deliverPendingOnRelease();
    };
    auto guard = std::make_shared<ProtectedPasteboardLeaseGuard>(weak_from_this(), *leaseID, finish);
    return SuggestionProtectedPasteboardLease{
        .isCurrentHandler =
            [guard] {
                auto gate = guard->gate().lock();
                if (!gate) return false;
                return gate->pasteboardLeases_.isCurrent(guard->leaseID());
            },
        .finishHandler = [guard] { guard->finish(); }};
}

}  // namespace corvaline
