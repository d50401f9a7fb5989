#pragma once

// What a render-time proof of a Chrome Docs surface gives the output executor: the surface bound
// to the two capture-fence snapshots it was proven under, a deferral while the journal's last
// keystroke awaits the host, or a rejection.

#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace corvaline {

struct GoogleDocsChromeRenderSurfaceAuthorization {
    SuggestionSurfaceState surface;
    int32_t processIdentifier = 0;
    // The journal's read-start generations; equal to the live ones when the authorization was made.
    HostTextMutationCaptureFence::Snapshot textMutationSnapshot;
    HostPhysicalInputCaptureFence::Snapshot physicalInputSnapshot;
    bool operator==(const GoogleDocsChromeRenderSurfaceAuthorization&) const = default;
};

// The journal's fences copied as they stand, absent values included.
struct GoogleDocsChromeHostSettlementRenderDeferral {
    int32_t processIdentifier = 0;
    // The identifier of the journal's last pending mutation.
    uint64_t mutationFence = 0;
    std::optional<uint64_t> hostSettledMutationFence;
    std::optional<uint64_t> capturedGeneration;
    std::optional<uint64_t> hostDeliveryGeneration;
    std::optional<uint64_t> runtimeResolutionGeneration;
    bool operator==(const GoogleDocsChromeHostSettlementRenderDeferral&) const = default;
};

struct GoogleDocsChromeRenderSurfaceAuthorizationResult {
    struct Authorized {
        GoogleDocsChromeRenderSurfaceAuthorization authorization;
        bool operator==(const Authorized&) const = default;
    };
    struct RetryableHostSettlement {
        GoogleDocsChromeHostSettlementRenderDeferral deferral;
        bool operator==(const RetryableHostSettlement&) const = default;
    };
    struct DefinitiveRejected {
        bool operator==(const DefinitiveRejected&) const = default;
    };
    CaseVariant<Authorized, RetryableHostSettlement, DefinitiveRejected> value{DefinitiveRejected{}};

    static GoogleDocsChromeRenderSurfaceAuthorizationResult authorized(GoogleDocsChromeRenderSurfaceAuthorization authorization);
    static GoogleDocsChromeRenderSurfaceAuthorizationResult retryableHostSettlement(
        GoogleDocsChromeHostSettlementRenderDeferral deferral);
    static GoogleDocsChromeRenderSurfaceAuthorizationResult definitiveRejected();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsChromeRenderSurfaceAuthorizationResult&) const = default;
};
extern template class CaseVariant<
    GoogleDocsChromeRenderSurfaceAuthorizationResult::Authorized,
    GoogleDocsChromeRenderSurfaceAuthorizationResult::RetryableHostSettlement,
    GoogleDocsChromeRenderSurfaceAuthorizationResult::DefinitiveRejected>;

}  // namespace corvaline
