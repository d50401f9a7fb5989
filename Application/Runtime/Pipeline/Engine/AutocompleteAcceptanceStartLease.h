#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace corvaline {

// The right to start one Tab acceptance. While it is held no session mutation starts, except one
// begun on behalf of its holder.
struct AutocompleteAcceptanceStartLease {
    uint64_t id = 0;

    bool operator==(const AutocompleteAcceptanceStartLease&) const = default;
};

// Holds a granted lease for its caller and returns it to the pipeline when dropped, so that a
// caller that gives up (or whose task ends) between the grant and the acceptance never stalls the
// pipeline. Returning a lease already consumed or revoked changes nothing, so the guard may be
// dropped after the acceptance too. Main thread only; move-only.
class AutocompleteAcceptanceStartLeaseGuard final {
public:
    using ReturnLease = std::function<void(const AutocompleteAcceptanceStartLease& lease)>;

    AutocompleteAcceptanceStartLeaseGuard(AutocompleteAcceptanceStartLease lease, ReturnLease returnLease)
        : lease_(lease), returnLease_(std::move(returnLease)) {}
    AutocompleteAcceptanceStartLeaseGuard(AutocompleteAcceptanceStartLeaseGuard&& other) noexcept
        : lease_(other.lease_), returnLease_(std::exchange(other.returnLease_, nullptr)) {}
    AutocompleteAcceptanceStartLeaseGuard& operator=(AutocompleteAcceptanceStartLeaseGuard&& other) noexcept {
        if (this != &other) {
            returnNow();
            lease_ = other.lease_;
            returnLease_ = std::exchange(other.returnLease_, nullptr);
        }
        return *this;
    }
    AutocompleteAcceptanceStartLeaseGuard(const AutocompleteAcceptanceStartLeaseGuard&) = delete;
    AutocompleteAcceptanceStartLeaseGuard& operator=(const AutocompleteAcceptanceStartLeaseGuard&) = delete;
    ~AutocompleteAcceptanceStartLeaseGuard() { returnNow(); }

    const AutocompleteAcceptanceStartLease& lease() const { return lease_; }

    // Returns the lease at once (the pipeline's cancelAcceptanceStartReservation).
    void returnNow() {
        if (ReturnLease returning = std::exchange(returnLease_, nullptr)) returning(lease_);
    }

private:
    AutocompleteAcceptanceStartLease lease_;
    ReturnLease returnLease_;
};

}  // namespace corvaline
