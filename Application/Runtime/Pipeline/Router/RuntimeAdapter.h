#pragma once

// One supported app behind the runtime router. Every operation is called on the main thread;
// the asynchronous ones may suspend and resume there. An adapter overrides what it decides
// itself and inherits the defaults below for the rest.

#include "Application/Runtime/Pipeline/Engine/RuntimePhysicalSuggestionClearSettlement.h"
#include "Application/Runtime/Pipeline/Router/RuntimeResetContext.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Core/Concurrency/Async.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class RuntimeBrowserRoutingAdapter;

// An adapter's answer to whether an event belongs to it.
enum class RuntimeAdapterRoutingDecision {
    // Claims the event outright.
    handle,
    // Declines, and the refusal counts against bundle-identifier fallbacks.
    skip,
    // No opinion of its own: takes the event only when nobody claims or declines it and it is
    // the only adapter deferring.
    deferToBundleMatch,
};

// Whether a surface read before typing can find its route.
enum class RuntimePretypingRouteAcquisitionState {
    notApplicable,
    available,
    transientlyUnavailable,
    definitivelyUnavailable,
};

std::string_view name(RuntimeAdapterRoutingDecision decision);
std::string_view name(RuntimePretypingRouteAcquisitionState state);

class RuntimeAdapter {
public:
    virtual ~RuntimeAdapter() = default;

    // Unique per adapter instance.
    virtual std::string runtimeAdapterID() const = 0;
    virtual bool supportsPretypingSurfaceAcquisition() const { return true; }
    virtual uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh&) const { return 0; }
    virtual uint64_t pretypingRouteAcquisitionRetryDelayNanoseconds(const RuntimeSurfaceProofRefresh&) const {
        return 0;
    }
    virtual RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(
        const RuntimeSurfaceProofRefresh&) const {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    // Whether the adapter wants drags the host delivered before any pointer route exists.
    virtual bool supportsPreRoutingHostDeliveredPointerDragCapture() const { return false; }
    // The process of an interaction in progress that must be protected.
    virtual std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const { return std::nullopt; }
    // Whether the app's bundle identifier is this adapter's.
    virtual bool canHandle(const std::string& targetBundleId) const = 0;
    // The adapter as a browser product's, which the router asks with the page it observed; none
    // for an adapter that is chosen by bundle identifier.
    virtual RuntimeBrowserRoutingAdapter* browserRouting() { return nullptr; }

    // By default an adapter claims nothing outright: it defers to the bundle match for its own
    // bundle and declines every other.
    virtual RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event,
                                                          const std::string& targetBundleId) const;
    virtual RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event,
                                                          const std::string& targetBundleId) const;
    virtual RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh,
                                                          const std::string& targetBundleId) const;

    virtual Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                               std::string targetBundleId) = 0;
    virtual Async<void> observePointerEvent(PointerEventObservation event, std::string targetBundleId);
    virtual void observeHostDeliveredPointerDrag(const PointerEventObservation&, const std::string&) {}
    virtual void inputResolutionDidComplete(const KeystrokeEvent&, const std::string&) {}
    virtual Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) = 0;
    virtual Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay();
    virtual void cancelPendingWork(const std::string& reason) = 0;
    // Cancels with the context's reason.
    virtual void cancelPendingWork(const RuntimeResetContext& context) { cancelPendingWork(context.diagnosticReason); }
    // An absent surface identifier means every surface of the adapter.
    virtual Async<void> reset(std::optional<std::string> surfaceID, std::string reason) = 0;
    // Resets with the context's reason.
    virtual Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context);

    // A reset asked for explicitly: kind `requested`, reason "resetRequested".
    Async<void> reset(std::optional<std::string> surfaceID);
};

}  // namespace corvaline
