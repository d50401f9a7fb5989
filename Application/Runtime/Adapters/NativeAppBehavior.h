#pragma once

// What an app adds to the native runtime (NativeAppRuntimeAdapter) beyond the values and readers
// of its arguments: the hooks the runtime calls at its RuntimeAdapter operations. Every hook's
// default is the runtime's plain behaviour, so an app overrides only what it decides itself
// (Notes drops its draft truth, the OpenAI desktop app's composers route by the focused composer,
// Codex follows its annotation flow). The runtime holds its behaviour for its life; a behaviour
// that needs the runtime back keeps the weak pointer attach() hands it. Main thread only.
//
//     class DraftKeepingBehavior final : public NativeAppBehavior {
//         void surfaceProofWillRefresh(const RuntimeSurfaceProofRefresh&) override { drafts_->invalidate(); }
//     };

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Application/Runtime/Pipeline/RuntimeAdapter.h"

namespace corvaline {

class NativeAppRuntimeAdapter;

// Whether a cancellation or reset keeps the runtime's pretyping writing-context boundary.
enum class NativeAppPretypingBoundaryOnReset { drop,
                                               preserve };

class NativeAppBehavior {
public:
    virtual ~NativeAppBehavior() = default;

    // Once, when the runtime is made.
    virtual void attach(const std::weak_ptr<NativeAppRuntimeAdapter>&) {}

    // The wait before a pre-typing surface read, and before a retry of its route.
    virtual uint64_t pretypingAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh&) const { return 0; }
    virtual RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(const RuntimeSurfaceProofRefresh&) const {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    virtual bool supportsPreRoutingHostDeliveredPointerDragCapture() const { return false; }
    virtual std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const { return std::nullopt; }

    // Asked only for the app's own bundle (any other the runtime declines itself).
    virtual RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent&) const {
        return RuntimeAdapterRoutingDecision::deferToBundleMatch;
    }
    virtual RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation&) const {
        return RuntimeAdapterRoutingDecision::deferToBundleMatch;
    }
    virtual RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh&) const {
        return RuntimeAdapterRoutingDecision::deferToBundleMatch;
    }

    // Around the runtime's own handling of a routed key (runtime.handleKeystroke), which the
    // behaviour may skip.
    virtual Async<void> handle(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                               std::optional<SuggestionOpportunity> suggestionOpportunity, std::string targetBundleId);
    virtual Async<void> observePointerEvent(PointerEventObservation event, std::string targetBundleId);
    // These two only for the app's own bundle.
    virtual void observeHostDeliveredPointerDrag(const PointerEventObservation&) {}
    virtual void inputResolutionDidComplete(const KeystrokeEvent&) {}

    // Before the runtime's own refresh begins.
    virtual void surfaceProofWillRefresh(const RuntimeSurfaceProofRefresh&) {}
    // Before every cancellation and reset from outside the runtime; the context is absent when
    // only a reason was given.
    virtual NativeAppPretypingBoundaryOnReset pendingWorkWillEnd(const RuntimeResetContext*) {
        return NativeAppPretypingBoundaryOnReset::drop;
    }
};

}  // namespace corvaline
