// Pointer gestures: a whole gesture (down, drags, up) goes to the one adapter settled at its
// pointer-down. A pointer-down routes without activating; the click's refresh activates.

#include "Application/Runtime/Pipeline/RuntimePipelineRouter.h"

#include "Platform/Core/Generation.h"

#include <utility>

namespace corvaline {

std::optional<PointerEventObservation> RuntimePipelineRouter::PointerGestureRoute::routedObservation(
    const PointerEventObservation& observation) const {
    if (observation.gestureIdentifier != gestureIdentifier) return std::nullopt;
    if (!observation.targetProcessIdentifier) {
        PointerEventObservation routed = observation;
        routed.targetProcessIdentifier = targetProcessIdentifier;
        return routed;
    }
    if (*observation.targetProcessIdentifier != targetProcessIdentifier) return std::nullopt;
    return observation;
}

Async<void> RuntimePipelineRouter::observePointerEvent(PointerEventObservation event,
                                                       std::optional<std::string> targetBundleId) {
    switch (event.phase) {
        case PointerEventPhase::down: co_await observePointerDown(std::move(event), std::move(targetBundleId)); break;
        case PointerEventPhase::dragged:
        case PointerEventPhase::up: co_await observePointerDragOrUp(std::move(event)); break;
        case PointerEventPhase::scroll: break;
    }
}

Async<void> RuntimePipelineRouter::observePointerDown(PointerEventObservation event,
                                                      std::optional<std::string> targetBundleId) {
    advanceRoutingGeneration();
    uint64_t generation = routingGeneration_;
    pointerGestureRoute_.reset();
    pendingPointerRouteTarget_.reset();
    if (!targetBundleId || !event.targetProcessIdentifier || *event.targetProcessIdentifier <= 0 ||
        event.gestureIdentifier == 0) {
        cancelPriorPointerAdapterState(std::nullopt, "pointerRouteMissingTarget");
        co_return;
    }
    const std::string bundleId = *targetBundleId;
    const int32_t processIdentifier = *event.targetProcessIdentifier;
    pendingPointerRouteTarget_ = PendingPointerRouteTarget{.targetBundleId = bundleId,
                                                           .targetProcessIdentifier = processIdentifier,
                                                           .gestureIdentifier = event.gestureIdentifier,
                                                           .routingGeneration = generation};
    SettledAdapterSelection selection;
    for (;;) {
        selection = co_await settledAdapter(event, bundleId);
        const bool ownerHasPendingReset =
            selection.adapter && hasPendingResetOperation(adapters_[*selection.adapter].identifier);
        if (routingGeneration_ == generation && !ownerHasPendingReset) break;
        advanceRoutingGeneration();
        generation = routingGeneration_;
        if (pendingPointerRouteTarget_) pendingPointerRouteTarget_->routingGeneration = generation;
    }
    if (!selection.adapter) {
        pendingPointerRouteTarget_.reset();
        clearActiveBrowserHostObservation();
        cancelPriorPointerAdapterState(std::nullopt, "pointerRouteUnavailable:" + bundleId);
        co_return;
    }
    const size_t index = *selection.adapter;
    const bool unavailable = selection.resolutionIsUnavailable();
    if (!unavailable) bindPointerBrowserHostObservation(selection.browserRouteSnapshot, index);
    if (routingGeneration_ != generation) {
        pendingPointerRouteTarget_.reset();
        cancelPriorPointerAdapterState(std::nullopt, "pointerRouteUnavailable:" + bundleId);
        co_return;
    }
    const std::string identifier = adapters_[index].identifier;
    cancelPriorPointerAdapterState(identifier, "pointerRoutedTo:" + identifier);
    // A page substituted from the snapshot in force publishes no Tab capture.
    tabCaptureGate_->activatePublisher(unavailable ? std::nullopt : std::optional<std::string>(identifier));
    const auto ownership = RuntimeResetOwnership{.adapterID = identifier, .generation = generation};
    pointerGestureRoute_ = PointerGestureRoute{.ownership = ownership,
                                               .targetBundleId = bundleId,
                                               .targetProcessIdentifier = processIdentifier,
                                               .gestureIdentifier = event.gestureIdentifier};
    pendingPointerRouteTarget_.reset();
    retainedPointerInteractionAdapterOwnership_ = ownership;
    auto adapter = adapters_[index].adapter;
    co_await adapter->observePointerEvent(std::move(event), bundleId);
}

void RuntimePipelineRouter::bindPointerBrowserHostObservation(const std::optional<RuntimeBrowserRouteSnapshot>& snapshot,
                                                              size_t index) {
    auto* browser = adapters_[index].browser;
    if (!browser || !snapshot || !snapshot->isAvailable()) return;
    browser->bindBrowserHostObservation(*snapshot);
    if (activeAdapterOwnership_ && activeAdapterOwnership_->adapterID == adapters_[index].identifier) {
        activeBrowserRouteSnapshot_ = snapshot;
        activeBrowserRoutePublicationIsSuspended_ = false;
    }
}

Async<void> RuntimePipelineRouter::observePointerDragOrUp(PointerEventObservation event) {
    const bool isUp = event.phase == PointerEventPhase::up;
    if (pointerGestureRoute_ && pointerGestureRoute_->gestureIdentifier == event.gestureIdentifier) {
        const PointerGestureRoute route = *pointerGestureRoute_;
        auto routed = route.routedObservation(event);
        if (!routed) {
            invalidatePointerGestureRoute(route, "pointerRouteProcessConflict");
            co_return;
        }
        co_await waitForPendingResetOperations(route.ownership.adapterID);
        const auto index = adapterIndex(route.ownership.adapterID);
        if (pointerGestureRoute_ == route && index && adapters_[*index].adapter->canHandle(route.targetBundleId)) {
            auto adapter = adapters_[*index].adapter;
            co_await adapter->observePointerEvent(std::move(*routed), route.targetBundleId);
        }
    }
    if (isUp) {
        pointerGestureRoute_.reset();
        pendingPointerRouteTarget_.reset();
    }
}

void RuntimePipelineRouter::invalidatePointerGestureRoute(const PointerGestureRoute& route, const std::string& reason) {
    if (!pointerGestureRoute_ || pointerGestureRoute_->ownership != route.ownership ||
        pointerGestureRoute_->gestureIdentifier != route.gestureIdentifier) {
        return;
    }
    cancelPriorPointerAdapterState(std::nullopt, reason);
    pointerGestureRoute_.reset();
    pendingPointerRouteTarget_.reset();
}

void RuntimePipelineRouter::observeHostDeliveredPointerDrag(const PointerEventObservation& event,
                                                            const std::optional<std::string>& targetBundleId) {
    if (event.phase != PointerEventPhase::dragged) return;
    if (pointerGestureRoute_ && pointerGestureRoute_->gestureIdentifier == event.gestureIdentifier) {
        const PointerGestureRoute route = *pointerGestureRoute_;
        const auto routed = route.routedObservation(event);
        if ((!targetBundleId || *targetBundleId == route.targetBundleId) && routed) {
            const auto index = adapterIndex(route.ownership.adapterID);
            if (index && adapters_[*index].adapter->canHandle(route.targetBundleId)) {
                adapters_[*index].adapter->observeHostDeliveredPointerDrag(*routed, route.targetBundleId);
            }
        } else {
            invalidatePointerGestureRoute(route, "pointerRouteDeliveredTargetConflict");
        }
        return;
    }
    // Before any route exists only a single adapter that asks for such drags gets them.
    if (!targetBundleId || !event.targetProcessIdentifier || *event.targetProcessIdentifier <= 0) return;
    RuntimeAdapter* capturing = nullptr;
    size_t count = 0;
    for (auto& entry : adapters_) {
        if (entry.adapter->supportsPreRoutingHostDeliveredPointerDragCapture() && entry.adapter->canHandle(*targetBundleId)) {
            capturing = entry.adapter.get();
            ++count;
        }
    }
    if (count == 1) capturing->observeHostDeliveredPointerDrag(event, *targetBundleId);
}

}  // namespace corvaline
