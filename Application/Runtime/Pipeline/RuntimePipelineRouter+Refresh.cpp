// Surface-proof refreshes: where app switches and clicks activate adapters, where a surface is
// acquired before typing (with one timed retry while the browser window is still missing), and
// where a click's refresh crosses or retires a browser route while the gesture keeps its owner.
// A refresh overtaken while it was suspended is dropped, never retried.

#include "Application/Runtime/Pipeline/RuntimePipelineRouter.h"

#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/Task.h"

#include <algorithm>
#include <utility>

namespace corvaline {

namespace {

bool mayActivate(const RuntimeSurfaceProofRefresh& refresh) {
    return refresh.reason() == RuntimeSurfaceProofRefreshReason::appSwitch || refresh.allowsAdapterActivation();
}

std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot(const RuntimeSurfaceProofRefresh& refresh) {
    if (!refresh.targetProcessIdentifier()) return std::nullopt;
    return HostFocusBoundaryCaptureFence::snapshot(*refresh.targetProcessIdentifier());
}

}  // namespace

RuntimePretypingRouteAcquisitionState RuntimePipelineRouter::pretypingRouteAcquisitionState(
    const RuntimeSurfaceProofRefresh& refresh, const std::optional<RuntimeBrowserRouteSnapshot>& snapshot,
    const std::optional<BrowserRouteResolution>& resolution) const {
    using State = RuntimePretypingRouteAcquisitionState;
    if (resolution) {
        if (resolution->outcome == BrowserRouteResolution::Outcome::unclaimed || !snapshot) {
            return State::definitivelyUnavailable;
        }
        if (resolution->isUnavailable()) {
            return resolution->reason == BrowserHostObservationUnavailableReason::focusedWindowMissing
                       ? State::transientlyUnavailable
                       : State::definitivelyUnavailable;
        }
        return State::available;
    }
    const std::string bundleId = refresh.targetBundleId().value_or("");
    bool transient = false;
    bool definitive = false;
    for (const auto& entry : adapters_) {
        if (!entry.adapter->supportsPretypingSurfaceAcquisition() || !entry.adapter->canHandle(bundleId)) continue;
        switch (entry.adapter->pretypingRouteAcquisitionState(refresh)) {
            case State::available: return State::available;
            case State::transientlyUnavailable: transient = true; break;
            case State::definitivelyUnavailable: definitive = true; break;
            case State::notApplicable: break;
        }
    }
    if (transient) return State::transientlyUnavailable;
    if (definitive) return State::definitivelyUnavailable;
    return State::notApplicable;
}

uint64_t RuntimePipelineRouter::pretypingRouteAcquisitionRetryDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const {
    uint64_t delay = 0;
    const std::string bundleId = refresh.targetBundleId().value_or("");
    for (const auto& entry : adapters_) {
        if (entry.adapter->supportsPretypingSurfaceAcquisition() && entry.adapter->canHandle(bundleId)) {
            delay = std::max(delay, entry.adapter->pretypingRouteAcquisitionRetryDelayNanoseconds(refresh));
        }
    }
    return delay;
}

Async<void> RuntimePipelineRouter::refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) {
    if (pointerGestureRoute_) {
        const auto& route = *pointerGestureRoute_;
        if (refresh.targetBundleId() != route.targetBundleId ||
            refresh.targetProcessIdentifier() != route.targetProcessIdentifier) {
            co_return;
        }
    }
    if (!activeAdapterOwnership_ && !mayActivate(refresh)) co_return;
    if (!refresh.targetBundleId()) {
        co_await performActiveReset(RuntimeResetKind::targetUnavailable(),
                                    "surfaceProofRefreshNoAdapter:" + std::string(name(refresh.reason())) + ":nil");
        co_return;
    }
    const std::string bundleId = *refresh.targetBundleId();
    bool retryAvailable = true;

    for (;;) {
        const uint64_t generation = routingGeneration_;
        const auto boundary = focusBoundarySnapshot(refresh);
        const auto selection = co_await settledAdapter(refresh, bundleId);
        if (routingGeneration_ != generation || focusBoundarySnapshot(refresh) != boundary ||
            (!activeAdapterOwnership_ && !mayActivate(refresh))) {
            co_return;
        }

        if (!selection.adapter) {
            if (retryAvailable && refresh.isPretypingSurfaceAcquisition() && refresh.targetProcessIdentifier() &&
                refresh.reason() == RuntimeSurfaceProofRefreshReason::appSwitch && !pointerGestureRoute_ &&
                selection.pretypingRouteAcquisitionState == RuntimePretypingRouteAcquisitionState::transientlyUnavailable) {
                const uint64_t delay = pretypingRouteAcquisitionRetryDelayNanoseconds(refresh);
                if (delay > 0) {
                    const int32_t processIdentifier = *refresh.targetProcessIdentifier();
                    const uint64_t retryGeneration = routingGeneration_;
                    const auto retryBoundary = HostFocusBoundaryCaptureFence::snapshot(processIdentifier);
                    const auto mutationGeneration = HostTextMutationCaptureFence::latestGeneration(processIdentifier);
                    const auto resolutionGeneration =
                        HostTextMutationCaptureFence::latestRuntimeResolutionGeneration(processIdentifier);
                    const bool slept = co_await pretypingRouteRetrySleeper_(delay);
                    if (!slept || isCurrentTaskCancelled() || routingGeneration_ != retryGeneration ||
                        pointerGestureRoute_ || HostFocusBoundaryCaptureFence::snapshot(processIdentifier) != retryBoundary ||
                        HostTextMutationCaptureFence::latestGeneration(processIdentifier) != mutationGeneration ||
                        HostTextMutationCaptureFence::latestRuntimeResolutionGeneration(processIdentifier) !=
                            resolutionGeneration) {
                        co_return;
                    }
                    refresh = refresh.retriedPretypingAcquisition();
                    retryAvailable = false;
                    continue;
                }
            }
            if (pointerGestureRoute_) {
                const auto route = *pointerGestureRoute_;
                co_await retirePostHostActivationWhilePreservingPointerDelivery(
                    refresh, selection.browserRouteSnapshot, selection.browserRouteResolution, route);
                co_return;
            }
            if (co_await retainActiveBrowserRouteIfUnavailable(selection, bundleId, refresh.targetProcessIdentifier(),
                                                               "surfaceProofRefresh." + std::string(name(refresh.reason())))) {
                co_return;
            }
            clearActiveBrowserHostObservation();
            co_await performActiveReset(RuntimeResetKind::targetUnavailable(),
                                        "surfaceProofRefreshNoAdapter:" + std::string(name(refresh.reason())) + ":" +
                                            bundleId);
            co_return;
        }

        const size_t index = *selection.adapter;
        const std::string identifier = adapters_[index].identifier;
        if (pointerGestureRoute_ && pointerGestureRoute_->ownership.adapterID != identifier &&
            !postHostRefreshMayCrossPointerDeliveryRoute(refresh, identifier, *pointerGestureRoute_)) {
            co_return;
        }
        if (activeAdapterOwnership_ && activeAdapterOwnership_->adapterID != identifier && !mayActivate(refresh)) {
            co_return;
        }
        const auto previous = activeAdapterOwnership_;
        std::optional<uint64_t> postHostGesture;
        if (refresh.reason() == RuntimeSurfaceProofRefreshReason::mouseFocusChanged) {
            if (const auto* host = refresh.origin().as<RuntimeSurfaceProofRefreshOrigin::PointerHostDelivery>()) {
                if (host->gestureIdentifier != 0) postHostGesture = host->gestureIdentifier;
            }
        }
        const auto activation = activateAdapter(index, generation, postHostGesture);
        if (activation.outcome == AdapterActivationResult::Outcome::stale) continue;
        if (activation.outcome == AdapterActivationResult::Outcome::refused) co_return;
        if (previous && previous->adapterID != identifier && adapterIndex(previous->adapterID)) {
            const auto context = RuntimeResetContext{.kind = RuntimeResetKind::adapterSwitch(identifier),
                                                     .diagnosticReason = "surfaceProofRefreshAdapterSwitchedTo:" + identifier};
            beginAdapterReset(*previous, std::nullopt, context);
        }
        if (activeAdapterOwnership_ != activation.ownership) co_return;
        bindBrowserHostObservation(selection.browserRouteSnapshot, index);
        auto adapter = adapters_[index].adapter;
        co_await adapter->refreshSurfaceProof(std::move(refresh));
        co_return;
    }
}

bool RuntimePipelineRouter::isPostHostDeliveryOfRoute(const RuntimeSurfaceProofRefresh& refresh,
                                                      const PointerGestureRoute& route) const {
    if (refresh.reason() != RuntimeSurfaceProofRefreshReason::mouseFocusChanged) return false;
    const auto* host = refresh.origin().as<RuntimeSurfaceProofRefreshOrigin::PointerHostDelivery>();
    if (!host || host->gestureIdentifier == 0 || host->gestureIdentifier != route.gestureIdentifier) return false;
    return refresh.targetBundleId() == route.targetBundleId &&
           refresh.targetProcessIdentifier() == route.targetProcessIdentifier &&
           isBrowserRoutingAdapter(route.ownership.adapterID);
}

bool RuntimePipelineRouter::postHostRefreshMayCrossPointerDeliveryRoute(const RuntimeSurfaceProofRefresh& refresh,
                                                                        const std::string& adapterID,
                                                                        const PointerGestureRoute& route) const {
    return isPostHostDeliveryOfRoute(refresh, route) && isBrowserRoutingAdapter(adapterID);
}

Async<bool> RuntimePipelineRouter::retirePostHostActivationWhilePreservingPointerDelivery(
    const RuntimeSurfaceProofRefresh& refresh, std::optional<RuntimeBrowserRouteSnapshot> snapshot,
    std::optional<BrowserRouteResolution> resolution, PointerGestureRoute route) {
    if (!isPostHostDeliveryOfRoute(refresh, route)) co_return false;
    tabCaptureGate_->activatePublisher(std::nullopt);
    if (snapshot && resolution && resolution->isUnavailable() &&
        canRetainActiveBrowserRoute(*snapshot, refresh.targetBundleId(), refresh.targetProcessIdentifier())) {
        suspendActiveBrowserHostPublication();
        co_await clearActiveAdapterPhysicalSuggestion();
        co_return true;
    }
    const auto previous = std::exchange(activeAdapterOwnership_, std::nullopt);
    focusBoundaryPreviousAdapterOwnership_.reset();
    clearActiveBrowserHostObservation();
    advanceRoutingGeneration();
    if (previous) {
        const auto context = RuntimeResetContext{.kind = RuntimeResetKind::targetUnavailable(),
                                                 .diagnosticReason = "postHostBrowserRouteRetired"};
        cancelPendingWork(std::set<std::string>{previous->adapterID}, context);
        makeResetOperation({*previous}, std::nullopt, context);
    }
    co_return true;
}

std::optional<int32_t> RuntimePipelineRouter::protectedTargetProcessIdentifierForIndeterminateFrontmost() {
    if (pointerGestureRoute_) return pointerGestureRoute_->targetProcessIdentifier;
    if (pendingPointerRouteTarget_ && pendingPointerRouteTarget_->routingGeneration == routingGeneration_ &&
        pendingPointerRouteTarget_->gestureIdentifier != 0 && !pendingPointerRouteTarget_->targetBundleId.empty()) {
        return pendingPointerRouteTarget_->targetProcessIdentifier;
    }
    const auto owned = ownedAdapterOwnerships();
    std::optional<int32_t> protectedProcess;
    size_t reported = 0;
    for (const auto& entry : adapters_) {
        const bool isOwned = std::any_of(owned.begin(), owned.end(), [&](const RuntimeResetOwnership& ownership) {
            return ownership.adapterID == entry.identifier;
        });
        if (!isOwned) continue;
        if (const auto process = entry.adapter->protectedInteractionTargetProcessIdentifier()) {
            protectedProcess = process;
            ++reported;
        }
    }
    return reported == 1 ? protectedProcess : std::nullopt;
}

}  // namespace corvaline
