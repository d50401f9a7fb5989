#pragma once

// A request to read a runtime's focused field again without any text having been typed: after
// an app switch, a click that moved focus, a caret or viewport change, a key command that is not
// text input, or when the host's text settled. The input gateway builds them; the router hands
// each to one adapter.

#include "Application/Runtime/Pipeline/Engine/AutocompleteIdleModelPreparationToken.h"
#include "Platform/Core/CaseVariant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

// Why a visible surface must be proven again; the names are the texts the runtimes use.
enum class RuntimeSurfaceProofRefreshReason {
    appSwitch,
    mouseFocusChanged,
    caretMoved,
    viewportChanged,
    nonTextKeyCommand,
    hostTextSettled,
};

std::string_view name(RuntimeSurfaceProofRefreshReason reason);
// Exactly the case names; absent for any other text.
std::optional<RuntimeSurfaceProofRefreshReason> runtimeSurfaceProofRefreshReason(std::string_view rawValue);

// Whether a pointer gesture that the host received caused the refresh.
struct RuntimeSurfaceProofRefreshOrigin {
    struct PointerHostDelivery {
        uint64_t gestureIdentifier = 0;
        bool operator==(const PointerHostDelivery&) const = default;
    };
    struct Independent {
        bool operator==(const Independent&) const = default;
    };

    CaseVariant<PointerHostDelivery, Independent> value;

    static RuntimeSurfaceProofRefreshOrigin pointerHostDelivery(uint64_t gestureIdentifier);
    static RuntimeSurfaceProofRefreshOrigin independent();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const RuntimeSurfaceProofRefreshOrigin&) const = default;
};
extern template class CaseVariant<
    RuntimeSurfaceProofRefreshOrigin::PointerHostDelivery, RuntimeSurfaceProofRefreshOrigin::Independent>;

class RuntimeSurfaceProofRefresh final {
public:
    // The only way to make one. Every request gets a new routing identifier, so two requests
    // built from the same arguments are never equal. The idle-model-preparation token exists
    // only for a pre-typing acquisition made with a cancellation generation; it carries the
    // request's own routing identifier.
    RuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason reason, RuntimeSurfaceProofRefreshOrigin origin,
                               std::optional<std::string> targetBundleId,
                               std::optional<int32_t> targetProcessIdentifier, bool allowsAdapterActivation,
                               bool isPretypingSurfaceAcquisition,
                               std::optional<uint64_t> idleModelPreparationCancellationGeneration,
                               std::optional<uint64_t> hostTextMutationGenerationFence,
                               std::optional<uint64_t> hostTextMutationResolutionFence);

    // A UUID string, new for every request.
    const std::string& routingIdentifier() const { return routingIdentifier_; }
    const std::optional<AutocompleteIdleModelPreparationToken>& idleModelPreparationToken() const {
        return idleModelPreparationToken_;
    }
    RuntimeSurfaceProofRefreshReason reason() const { return reason_; }
    const RuntimeSurfaceProofRefreshOrigin& origin() const { return origin_; }
    const std::optional<std::string>& targetBundleId() const { return targetBundleId_; }
    std::optional<int32_t> targetProcessIdentifier() const { return targetProcessIdentifier_; }
    // The refresh may make an adapter other than the active one active.
    bool allowsAdapterActivation() const { return allowsAdapterActivation_; }
    // A read ahead of typing, to have the surface ready before the first key.
    bool isPretypingSurfaceAcquisition() const { return isPretypingSurfaceAcquisition_; }
    // The host text-mutation generation and runtime-resolution generation it was issued under.
    std::optional<uint64_t> hostTextMutationGenerationFence() const { return hostTextMutationGenerationFence_; }
    std::optional<uint64_t> hostTextMutationResolutionFence() const { return hostTextMutationResolutionFence_; }

    // The router's second pre-typing attempt: a copy with a routing identifier of its own, as a
    // pre-typing app-switch acquisition; every other field, the model token included, is kept.
    RuntimeSurfaceProofRefresh retriedPretypingAcquisition() const;

    bool operator==(const RuntimeSurfaceProofRefresh&) const = default;

private:
    std::string routingIdentifier_;
    std::optional<AutocompleteIdleModelPreparationToken> idleModelPreparationToken_;
    RuntimeSurfaceProofRefreshReason reason_;
    RuntimeSurfaceProofRefreshOrigin origin_;
    std::optional<std::string> targetBundleId_;
    std::optional<int32_t> targetProcessIdentifier_;
    bool allowsAdapterActivation_;
    bool isPretypingSurfaceAcquisition_;
    std::optional<uint64_t> hostTextMutationGenerationFence_;
    std::optional<uint64_t> hostTextMutationResolutionFence_;
};

}  // namespace corvaline
