// Resets and clears. Cancelling and routing invalidation happen at once; each adapter's reset
// or clear then runs as one operation that waits for every earlier operation of that adapter.
// Operations are never cancelled, hold the router weakly and only do their bookkeeping once it
// is gone.

#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Core/Generation.h"

#include <utility>

namespace corvaline {

std::set<RuntimeResetOwnership> RuntimePipelineRouter::ownedAdapterOwnerships() const {
    std::set<RuntimeResetOwnership> owned;
    if (activeAdapterOwnership_) owned.insert(*activeAdapterOwnership_);
    if (pointerGestureRoute_) owned.insert(pointerGestureRoute_->ownership);
    if (retainedPointerInteractionAdapterOwnership_) owned.insert(*retainedPointerInteractionAdapterOwnership_);
    if (focusBoundaryPreviousAdapterOwnership_) owned.insert(*focusBoundaryPreviousAdapterOwnership_);
    return owned;
}

// An app switch while a gesture is routed is an app switch within that gesture.
RuntimeResetContext RuntimePipelineRouter::normalized(const RuntimeResetContext& context) const {
    const auto* boundary = context.kind.focusBoundaryKind();
    if (!boundary || !boundary->is<RuntimeFocusBoundaryKind::AppSwitch>() || !pointerGestureRoute_) return context;
    return RuntimeResetContext{.kind = RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::appSwitchWithinPointerGesture(
                                   pointerGestureRoute_->gestureIdentifier)),
                               .diagnosticReason = context.diagnosticReason};
}

bool RuntimePipelineRouter::preservesPointerGesture(const RuntimeResetContext& context) const {
    const auto* boundary = context.kind.focusBoundaryKind();
    if (!boundary) return false;
    if (boundary->is<RuntimeFocusBoundaryKind::MouseFocusChanged>()) return true;
    if (const auto* within = boundary->as<RuntimeFocusBoundaryKind::AppSwitchWithinPointerGesture>()) {
        return pointerGestureRoute_ && pointerGestureRoute_->gestureIdentifier == within->gestureIdentifier;
    }
    if (const auto* drag = boundary->as<RuntimeFocusBoundaryKind::PointerDrag>()) {
        return pointerGestureRoute_ && pointerGestureRoute_->gestureIdentifier == drag->gestureIdentifier;
    }
    return false;
}

std::set<RuntimeResetOwnership> RuntimePipelineRouter::adapterOwnershipsOwnedByPreservingReset(
    const RuntimeResetContext& context) const {
    const auto* boundary = context.kind.focusBoundaryKind();
    if (!boundary) return {};
    if (boundary->is<RuntimeFocusBoundaryKind::MouseFocusChanged>()) {
        if (activeAdapterOwnership_) return {*activeAdapterOwnership_};
        if (pointerGestureRoute_) return {pointerGestureRoute_->ownership};
        if (retainedPointerInteractionAdapterOwnership_) return {*retainedPointerInteractionAdapterOwnership_};
        if (focusBoundaryPreviousAdapterOwnership_) return {*focusBoundaryPreviousAdapterOwnership_};
        return {};
    }
    if (const auto* drag = boundary->as<RuntimeFocusBoundaryKind::PointerDrag>()) {
        if (!pointerGestureRoute_ || pointerGestureRoute_->gestureIdentifier != drag->gestureIdentifier) return {};
        std::set<RuntimeResetOwnership> owned{pointerGestureRoute_->ownership};
        if (activeAdapterOwnership_) owned.insert(*activeAdapterOwnership_);
        return owned;
    }
    if (const auto* within = boundary->as<RuntimeFocusBoundaryKind::AppSwitchWithinPointerGesture>()) {
        if (!pointerGestureRoute_ || pointerGestureRoute_->gestureIdentifier != within->gestureIdentifier) return {};
        if (activeAdapterOwnership_) return {*activeAdapterOwnership_};
        return {pointerGestureRoute_->ownership};
    }
    return {};
}

std::optional<RuntimeResetOwnership> RuntimePipelineRouter::browserOwnershipRetainedAcrossPointerFocusSettlement(
    const RuntimeResetContext& context) const {
    const auto* boundary = context.kind.focusBoundaryKind();
    if (!boundary || !boundary->is<RuntimeFocusBoundaryKind::MouseFocusChanged>()) return std::nullopt;
    if (!pointerGestureRoute_ || !isBrowserRoutingAdapter(pointerGestureRoute_->ownership.adapterID)) return std::nullopt;
    if (!activeAdapterOwnership_ || activeAdapterOwnership_->adapterID != pointerGestureRoute_->ownership.adapterID) {
        return std::nullopt;
    }
    if (!activeBrowserRouteSnapshot_) return std::nullopt;
    const auto& identity = activeBrowserRouteSnapshot_->observation->processIdentity;
    if (identity.processIdentifier != pointerGestureRoute_->targetProcessIdentifier ||
        identity.targetBundleId != pointerGestureRoute_->targetBundleId) {
        return std::nullopt;
    }
    return activeAdapterOwnership_;
}

uint64_t RuntimePipelineRouter::invalidateRoutingForReset(bool clearActiveAdapter, bool preservePointerGesture) {
    advanceRoutingGeneration();
    if (!preservePointerGesture) {
        pointerGestureRoute_.reset();
        pendingPointerRouteTarget_.reset();
        focusBoundaryPreviousAdapterOwnership_.reset();
        retainedPointerInteractionAdapterOwnership_.reset();
    }
    if (clearActiveAdapter) {
        activeAdapterOwnership_.reset();
        std::optional<std::string> publisher;
        if (preservePointerGesture && pointerGestureRoute_) publisher = pointerGestureRoute_->ownership.adapterID;
        tabCaptureGate_->activatePublisher(publisher);
    }
    return routingGeneration_;
}

RuntimeResetLease RuntimePipelineRouter::beginReset(std::optional<std::string> surfaceID,
                                                    const RuntimeResetContext& context) {
    const auto effective = normalized(context);
    const bool preserve = preservesPointerGesture(effective);
    std::set<RuntimeResetOwnership> ownerships;
    if (surfaceID) {
        if (activeAdapterOwnership_) ownerships.insert(*activeAdapterOwnership_);
    } else {
        ownerships = preserve ? adapterOwnershipsOwnedByPreservingReset(effective) : ownedAdapterOwnerships();
    }
    // Owning nothing, a reset reaches every adapter.
    if (ownerships.empty()) {
        for (const auto& entry : adapters_) ownerships.insert(RuntimeResetOwnership{.adapterID = entry.identifier, .generation = 0});
    }
    std::set<std::string> identifiers;
    for (const auto& ownership : ownerships) identifiers.insert(ownership.adapterID);
    cancelPendingWork(identifiers, effective);
    invalidateRoutingForReset(!surfaceID, preserve);
    return makeResetOperation(ownerships, std::move(surfaceID), effective);
}

Async<void> RuntimePipelineRouter::reset(std::optional<std::string> surfaceID, RuntimeResetContext context) {
    const auto lease = beginReset(std::move(surfaceID), context);
    co_await lease.waitForCompletion();
}

Async<void> RuntimePipelineRouter::reset(std::optional<std::string> surfaceID, std::string reason) {
    const auto context = RuntimeResetContext::legacy(std::move(reason));
    co_await reset(std::move(surfaceID), context);
}

RuntimeResetLease RuntimePipelineRouter::beginActiveReset(const RuntimeResetContext& context) {
    return prepareActiveReset(context, {}).lease;
}

RuntimeResetLease RuntimePipelineRouter::beginActiveReset(const RuntimeResetContext& context,
                                                          std::vector<RuntimeResetLease> extending) {
    return prepareActiveReset(context, std::move(extending)).lease;
}

Async<void> RuntimePipelineRouter::resetActive(RuntimeResetContext context) {
    const auto lease = beginActiveReset(context);
    co_await lease.waitForCompletion();
}

Async<void> RuntimePipelineRouter::resetActive(std::string reason) {
    const auto context = RuntimeResetContext::legacy(std::move(reason));
    co_await resetActive(context);
}

RuntimePipelineRouter::PreparedActiveReset RuntimePipelineRouter::prepareActiveReset(
    const RuntimeResetContext& context, std::vector<RuntimeResetLease> extending) {
    const auto effective = normalized(context);
    std::set<RuntimeResetOwnership> covered;
    for (const auto& lease : extending) covered.insert(lease.coveredOwnerships.begin(), lease.coveredOwnerships.end());
    const auto without = [&covered](const std::set<RuntimeResetOwnership>& ownerships) {
        std::set<RuntimeResetOwnership> remaining;
        for (const auto& ownership : ownerships) {
            if (!covered.contains(ownership)) remaining.insert(ownership);
        }
        return remaining;
    };
    const auto identifiers = [](const std::set<RuntimeResetOwnership>& ownerships) {
        std::set<std::string> ids;
        for (const auto& ownership : ownerships) ids.insert(ownership.adapterID);
        return ids;
    };

    // A click inside the active browser product's page only takes the suggestion off the screen:
    // the product stays active until the browser's page observation settles.
    if (const auto retained = browserOwnershipRetainedAcrossPointerFocusSettlement(effective)) {
        const auto toClear = without({*retained});
        const auto clearContext = RuntimeResetContext{
            .kind = effective.kind, .diagnosticReason = effective.diagnosticReason + ":retainUntilBrowserObservation"};
        cancelPendingWork(identifiers(toClear), clearContext);
        focusBoundaryPreviousAdapterOwnership_ = *retained;
        suspendActiveBrowserHostPublication();
        advanceRoutingGeneration();
        tabCaptureGate_->activatePublisher(std::nullopt);
        std::vector<RuntimeResetLease> leases;
        leases.push_back(makePhysicalSuggestionClearOperation(toClear, clearContext));
        for (auto& lease : extending) leases.push_back(std::move(lease));
        return PreparedActiveReset{.lease = RuntimeResetLease::joining(std::move(leases)), .didOwnAdapter = true};
    }

    const bool preserve = preservesPointerGesture(effective);
    const auto owned = preserve ? adapterOwnershipsOwnedByPreservingReset(effective) : ownedAdapterOwnerships();
    if (preserve) {
        if (pointerGestureRoute_) {
            focusBoundaryPreviousAdapterOwnership_ = pointerGestureRoute_->ownership;
        } else if (activeAdapterOwnership_) {
            focusBoundaryPreviousAdapterOwnership_ = activeAdapterOwnership_;
        } else if (retainedPointerInteractionAdapterOwnership_) {
            focusBoundaryPreviousAdapterOwnership_ = retainedPointerInteractionAdapterOwnership_;
        }
    } else {
        focusBoundaryPreviousAdapterOwnership_.reset();
    }
    const auto toReset = without(owned);
    cancelPendingWork(identifiers(toReset), effective);
    invalidateRoutingForReset(true, preserve);
    std::vector<RuntimeResetLease> leases;
    leases.push_back(makeResetOperation(toReset, std::nullopt, effective));
    for (auto& lease : extending) leases.push_back(std::move(lease));
    return PreparedActiveReset{.lease = RuntimeResetLease::joining(std::move(leases)), .didOwnAdapter = !owned.empty()};
}

RuntimeResetLease RuntimePipelineRouter::beginAdapterReset(const RuntimeResetOwnership& ownership,
                                                           std::optional<std::string> surfaceID,
                                                           const RuntimeResetContext& context) {
    cancelPendingWork(std::set<std::string>{ownership.adapterID}, context);
    return makeResetOperation({ownership}, std::move(surfaceID), context);
}

RuntimeResetLease RuntimePipelineRouter::makeResetOperation(const std::set<RuntimeResetOwnership>& ownerships,
                                                            std::optional<std::string> surfaceID,
                                                            const RuntimeResetContext& context) {
    return makeOperations(ownerships, std::move(surfaceID), context, false);
}

RuntimeResetLease RuntimePipelineRouter::makePhysicalSuggestionClearOperation(
    const std::set<RuntimeResetOwnership>& ownerships, const RuntimeResetContext& context) {
    return makeOperations(ownerships, std::nullopt, context, true);
}

RuntimeResetLease RuntimePipelineRouter::makeOperations(const std::set<RuntimeResetOwnership>& ownerships,
                                                        std::optional<std::string> surfaceID,
                                                        const RuntimeResetContext& context, bool clearsOnly) {
    std::set<std::string> adapterIDs;
    for (const auto& ownership : ownerships) adapterIDs.insert(ownership.adapterID);
    std::weak_ptr<RuntimePipelineRouter> weakRouter =
        std::static_pointer_cast<RuntimePipelineRouter>(shared_from_this());
    std::vector<Task<void>> operations;
    for (const auto& adapterID : adapterIDs) {
        const uint64_t identifier = takeGeneration(nextResetOperationIdentifier_);
        std::vector<Task<void>> predecessors;
        if (const auto pending = pendingResetOperationIDsByAdapter_.find(adapterID);
            pending != pendingResetOperationIDsByAdapter_.end()) {
            for (const uint64_t earlier : pending->second) {
                if (const auto recorded = pendingResetOperations_.find(earlier); recorded != pendingResetOperations_.end()) {
                    predecessors.push_back(recorded->second.task);
                }
            }
        }
        auto task = Task<void>::start([weakRouter, predecessors = std::move(predecessors), identifier, adapterID,
                                       surfaceID, context, clearsOnly]() -> Async<void> {
            for (const auto& predecessor : predecessors) co_await predecessor.value();
            std::shared_ptr<RuntimeAdapter> adapter;
            if (auto router = weakRouter.lock()) {
                if (const auto index = router->adapterIndex(adapterID)) adapter = router->adapters_[*index].adapter;
            } else {
                co_return;
            }
            if (adapter) {
                if (clearsOnly) {
                    (void)co_await adapter->clearPhysicalSuggestionDisplay();
                } else {
                    co_await adapter->reset(surfaceID, context);
                }
            }
            if (auto router = weakRouter.lock()) {
                const std::set<std::string> finished{adapterID};
                router->finishResetOperation(identifier, finished);
            }
        });
        pendingResetOperations_.emplace(identifier, PendingResetOperation{.task = task});
        pendingResetOperationIDsByAdapter_[adapterID].insert(identifier);
        operations.push_back(std::move(task));
    }
    auto completion = Task<void>::start([operations = std::move(operations)]() -> Async<void> {
        for (const auto& operation : operations) co_await operation.value();
    });
    return RuntimeResetLease{.completion = std::move(completion), .coveredOwnerships = ownerships};
}

void RuntimePipelineRouter::finishResetOperation(uint64_t identifier, const std::set<std::string>& adapterIDs) {
    pendingResetOperations_.erase(identifier);
    for (const auto& adapterID : adapterIDs) {
        const auto pending = pendingResetOperationIDsByAdapter_.find(adapterID);
        if (pending == pendingResetOperationIDsByAdapter_.end()) continue;
        pending->second.erase(identifier);
        if (pending->second.empty()) pendingResetOperationIDsByAdapter_.erase(pending);
    }
}

bool RuntimePipelineRouter::hasPendingResetOperation(const std::string& adapterID) const {
    return pendingResetOperationIDsByAdapter_.contains(adapterID);
}

Async<void> RuntimePipelineRouter::waitForPendingResetOperations(std::string adapterID) {
    for (;;) {
        std::vector<Task<void>> pending;
        if (const auto found = pendingResetOperationIDsByAdapter_.find(adapterID);
            found != pendingResetOperationIDsByAdapter_.end()) {
            for (const uint64_t identifier : found->second) {
                if (const auto recorded = pendingResetOperations_.find(identifier); recorded != pendingResetOperations_.end()) {
                    pending.push_back(recorded->second.task);
                }
            }
        }
        if (pending.empty()) co_return;
        for (const auto& task : pending) co_await task.value();
    }
}

void RuntimePipelineRouter::cancelPendingWork(const std::set<std::string>& adapterIDs, const RuntimeResetContext& context) {
    for (const auto& adapterID : adapterIDs) {
        if (const auto index = adapterIndex(adapterID)) adapters_[*index].adapter->cancelPendingWork(context);
    }
}

Async<void> RuntimePipelineRouter::clearActiveAdapterPhysicalSuggestion() {
    if (!activeAdapterOwnership_) co_return;
    const auto index = adapterIndex(activeAdapterOwnership_->adapterID);
    if (!index) co_return;
    auto adapter = adapters_[*index].adapter;
    (void)co_await adapter->clearPhysicalSuggestionDisplay();
}

Async<RuntimePhysicalSuggestionClearSettlement> RuntimePipelineRouter::clearPhysicalSuggestionDisplay(std::string publisherID) {
    const auto index = adapterIndex(publisherID);
    if (!index) co_return RuntimePhysicalSuggestionClearSettlement::notCommitted;
    auto adapter = adapters_[*index].adapter;
    co_await waitForPendingResetOperations(publisherID);
    co_return co_await adapter->clearPhysicalSuggestionDisplay();
}

void RuntimePipelineRouter::cancelActivePendingWork(const std::string& reason) {
    std::set<std::string> identifiers;
    for (const auto& ownership : ownedAdapterOwnerships()) identifiers.insert(ownership.adapterID);
    cancelPendingWork(identifiers, RuntimeResetContext::legacy(reason));
}

void RuntimePipelineRouter::cancelActivePendingWork(const RuntimeResetContext& context) {
    const auto effective = normalized(context);
    const auto owned =
        preservesPointerGesture(effective) ? adapterOwnershipsOwnedByPreservingReset(effective) : ownedAdapterOwnerships();
    std::set<std::string> identifiers;
    for (const auto& ownership : owned) identifiers.insert(ownership.adapterID);
    cancelPendingWork(identifiers, effective);
}

}  // namespace corvaline
