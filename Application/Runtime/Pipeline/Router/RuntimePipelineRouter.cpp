#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Generation.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationProvider.h"

namespace corvaline {

namespace {

Async<bool> sleepOnMainExecutor(uint64_t nanoseconds) {
    return sleepFor(std::chrono::nanoseconds(nanoseconds));
}

}  // namespace

RuntimePipelineRouter::RuntimePipelineRouter(std::vector<std::shared_ptr<RuntimeAdapter>> adapters,
                                             std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate)
    : RuntimePipelineRouter(std::move(adapters), std::move(tabCaptureGate), sleepOnMainExecutor) {}

RuntimePipelineRouter::RuntimePipelineRouter(std::vector<std::shared_ptr<RuntimeAdapter>> adapters,
                                             std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate,
                                             PretypingRouteRetrySleeper pretypingRouteRetrySleeper)
    : tabCaptureGate_(std::move(tabCaptureGate)), pretypingRouteRetrySleeper_(std::move(pretypingRouteRetrySleeper)) {
    adapters_.reserve(adapters.size());
    for (auto& adapter : adapters) {
        RuntimeBrowserRoutingAdapter* browser = adapter->browserRouting();
        auto identifier = adapter->runtimeAdapterID();
        adapters_.push_back(Entry{.adapter = std::move(adapter), .identifier = std::move(identifier), .browser = browser});
    }
}

// Reset operations still running find no router once their predecessors are done.
RuntimePipelineRouter::~RuntimePipelineRouter() = default;

// MARK: - Selection and snapshots

std::optional<size_t> RuntimePipelineRouter::adapterIndex(const std::string& adapterID) const {
    for (size_t index = 0; index < adapters_.size(); ++index) {
        if (adapters_[index].identifier == adapterID) return index;
    }
    return std::nullopt;
}

bool RuntimePipelineRouter::isBrowserRoutingAdapter(const std::string& adapterID) const {
    const auto index = adapterIndex(adapterID);
    return index && adapters_[*index].browser;
}

bool RuntimePipelineRouter::anyBrowserAdapterHandles(const std::string& targetBundleId) const {
    return std::ranges::any_of(adapters_, [&](const Entry& entry) {
        return entry.browser && entry.adapter->canHandle(targetBundleId);
    });
}

template <class Input>
std::optional<size_t> RuntimePipelineRouter::adapter(const Input& input, const std::string& targetBundleId,
                                                     const std::optional<RuntimeBrowserRouteSnapshot>& snapshot) const {
    bool pretypingAcquisition = false;
    if constexpr (std::is_same_v<Input, RuntimeSurfaceProofRefresh>) {
        pretypingAcquisition = input.isPretypingSurfaceAcquisition();
    }
    std::optional<size_t> claimant;
    std::optional<size_t> deferring;
    size_t claims = 0;
    size_t deferrals = 0;
    bool declined = false;
    for (size_t index = 0; index < adapters_.size(); ++index) {
        const Entry& entry = adapters_[index];
        if (!entry.adapter->canHandle(targetBundleId)) continue;
        auto vote = RuntimeAdapterRoutingDecision::skip;
        if (pretypingAcquisition && !entry.adapter->supportsPretypingSurfaceAcquisition()) {
            vote = RuntimeAdapterRoutingDecision::skip;
        } else if (entry.browser) {
            if (snapshot) vote = entry.browser->routingDecision(input, targetBundleId, *snapshot);
        } else {
            vote = entry.adapter->routingDecision(input, targetBundleId);
        }
        switch (vote) {
            case RuntimeAdapterRoutingDecision::handle:
                ++claims;
                claimant = index;
                break;
            case RuntimeAdapterRoutingDecision::skip: declined = true; break;
            case RuntimeAdapterRoutingDecision::deferToBundleMatch:
                ++deferrals;
                deferring = index;
                break;
        }
    }
    if (claims == 1) return claimant;
    if (claims == 0 && !declined && deferrals == 1) return deferring;
    return std::nullopt;
}

std::optional<RuntimeBrowserRouteSnapshot> RuntimePipelineRouter::browserRouteSnapshot(
    std::optional<int32_t> processIdentifier, const std::string& targetBundleId) const {
    if (!processIdentifier || !anyBrowserAdapterHandles(targetBundleId)) return std::nullopt;
    return RuntimeBrowserRouteSnapshot{.observation = BrowserHostObservationProvider::observe(*processIdentifier, targetBundleId)};
}

std::optional<RuntimeBrowserRouteSnapshot> RuntimePipelineRouter::browserRouteSnapshotForDraftInput(
    std::optional<int32_t> processIdentifier, const std::string& targetBundleId) const {
    if (processIdentifier && activeBrowserRouteSnapshot_ && !activeBrowserRoutePublicationIsSuspended_) {
        const auto& identity = activeBrowserRouteSnapshot_->observation->processIdentity;
        if (identity.processIdentifier == *processIdentifier && identity.targetBundleId == targetBundleId &&
            activeBrowserRouteSnapshot_->isAvailable()) {
            return activeBrowserRouteSnapshot_;
        }
    }
    return browserRouteSnapshot(processIdentifier, targetBundleId);
}

RuntimePipelineRouter::BrowserRouteResolution RuntimePipelineRouter::unavailableResolution(
    const RuntimeBrowserRouteSnapshot& snapshot) {
    return BrowserRouteResolution{.outcome = BrowserRouteResolution::Outcome::unavailable,
                                  .reason = snapshot.availability().as<RuntimeBrowserRouteAvailability::Unavailable>()->reason};
}

// No adapter: an observed page nobody took is unclaimed unless it was unreadable.
RuntimePipelineRouter::SettledAdapterSelection RuntimePipelineRouter::unsettled(
    std::optional<RuntimeBrowserRouteSnapshot> snapshot, std::optional<BrowserRouteResolution> resolution) {
    if (!resolution && snapshot) resolution = BrowserRouteResolution{.outcome = BrowserRouteResolution::Outcome::unclaimed};
    return SettledAdapterSelection{
        .adapter = std::nullopt, .browserRouteSnapshot = std::move(snapshot), .browserRouteResolution = resolution};
}

// Selects again after each wait for the selected adapter's pending resets, with the same
// snapshot, until the selection holds. Without a wait nothing can have changed, so the first
// answer stands.
template <class Input>
Async<RuntimePipelineRouter::SettledAdapterSelection> RuntimePipelineRouter::settleSelection(
    const Input& input, std::string targetBundleId, std::optional<RuntimeBrowserRouteSnapshot> snapshot,
    std::optional<BrowserRouteResolution> unavailable, size_t selected) {
    for (;;) {
        const std::string& identifier = adapters_[selected].identifier;
        if (!hasPendingResetOperation(identifier)) break;
        co_await waitForPendingResetOperations(identifier);
        const auto again = adapter(input, targetBundleId, snapshot);
        if (!again) co_return unsettled(std::move(snapshot), unavailable);
        if (*again == selected) break;
        selected = *again;
    }
    std::optional<BrowserRouteResolution> resolution = unavailable;
    if (!resolution && snapshot) resolution = BrowserRouteResolution{.outcome = BrowserRouteResolution::Outcome::claimed};
    co_return SettledAdapterSelection{
        .adapter = selected, .browserRouteSnapshot = std::move(snapshot), .browserRouteResolution = resolution};
}

Async<RuntimePipelineRouter::SettledAdapterSelection> RuntimePipelineRouter::settledAdapter(const KeystrokeEvent& event,
                                                                                            std::string targetBundleId) {
    auto snapshot = browserRouteSnapshotForDraftInput(event.targetProcessIdentifier, targetBundleId);
    if (snapshot && !snapshot->isAvailable()) {
        const auto resolution = unavailableResolution(*snapshot);
        co_return unsettled(std::move(snapshot), resolution);
    }
    const auto selected = adapter(event, targetBundleId, snapshot);
    if (!selected) co_return unsettled(std::move(snapshot), std::nullopt);
    co_return co_await settleSelection(event, std::move(targetBundleId), std::move(snapshot), std::nullopt, *selected);
}

// A pointer event always observes the page afresh; an unreadable page of the host in force is
// routed by the snapshot in force, and the resolution stays unavailable.
Async<RuntimePipelineRouter::SettledAdapterSelection> RuntimePipelineRouter::settledAdapter(
    const PointerEventObservation& event, std::string targetBundleId) {
    auto snapshot = browserRouteSnapshot(event.targetProcessIdentifier, targetBundleId);
    std::optional<BrowserRouteResolution> unavailable;
    if (snapshot && !snapshot->isAvailable()) {
        unavailable = unavailableResolution(*snapshot);
        if (!activeBrowserRouteSnapshot_ || !activeBrowserRouteSnapshot_->hasSameHostIdentity(*snapshot)) {
            co_return unsettled(std::move(snapshot), unavailable);
        }
        snapshot = activeBrowserRouteSnapshot_;
    }
    const auto selected = adapter(event, targetBundleId, snapshot);
    if (!selected) co_return unsettled(std::move(snapshot), unavailable);
    co_return co_await settleSelection(event, std::move(targetBundleId), std::move(snapshot), unavailable, *selected);
}

Async<RuntimePipelineRouter::SettledAdapterSelection> RuntimePipelineRouter::settledAdapter(
    const RuntimeSurfaceProofRefresh& refresh, std::string targetBundleId) {
    using State = RuntimePretypingRouteAcquisitionState;
    auto snapshot = browserRouteSnapshot(refresh.targetProcessIdentifier(), targetBundleId);
    if (snapshot && !snapshot->isAvailable()) {
        const auto resolution = unavailableResolution(*snapshot);
        auto selection = unsettled(std::move(snapshot), resolution);
        selection.pretypingRouteAcquisitionState = resolution.reason == BrowserHostObservationUnavailableReason::focusedWindowMissing
                                                       ? State::transientlyUnavailable
                                                       : State::definitivelyUnavailable;
        co_return selection;
    }
    const auto selected = adapter(refresh, targetBundleId, snapshot);
    SettledAdapterSelection selection;
    if (selected) {
        selection = co_await settleSelection(refresh, std::move(targetBundleId), std::move(snapshot), std::nullopt, *selected);
    } else {
        selection = unsettled(std::move(snapshot), std::nullopt);
    }
    selection.pretypingRouteAcquisitionState =
        selection.adapter ? State::available
                          : pretypingRouteAcquisitionState(refresh, selection.browserRouteSnapshot,
                                                           selection.browserRouteResolution);
    co_return selection;
}

// MARK: - Activation and browser binding

void RuntimePipelineRouter::advanceRoutingGeneration() { routingGeneration_ = nextGeneration(routingGeneration_); }

RuntimePipelineRouter::AdapterActivationResult RuntimePipelineRouter::activateAdapter(
    size_t index, uint64_t expectedRoutingGeneration, std::optional<uint64_t> postHostPointerGestureIdentifier) {
    using Outcome = AdapterActivationResult::Outcome;
    const std::string& identifier = adapters_[index].identifier;
    if (routingGeneration_ != expectedRoutingGeneration) return {.outcome = Outcome::stale, .ownership = {}};
    if (hasPendingResetOperation(identifier)) return {.outcome = Outcome::stale, .ownership = {}};
    if (pointerGestureRoute_ && pointerGestureRoute_->ownership.adapterID != identifier &&
        postHostPointerGestureIdentifier != pointerGestureRoute_->gestureIdentifier) {
        return {.outcome = Outcome::refused, .ownership = {}};
    }
    cancelPriorPointerAdapterState(identifier, "focusBoundaryActivated:" + identifier);
    advanceRoutingGeneration();
    activeAdapterOwnership_ = RuntimeResetOwnership{.adapterID = identifier, .generation = routingGeneration_};
    tabCaptureGate_->activatePublisher(identifier);
    return {.outcome = Outcome::activated, .ownership = *activeAdapterOwnership_};
}

void RuntimePipelineRouter::cancelPriorPointerAdapterState(const std::optional<std::string>& nextAdapterID,
                                                           const std::string& diagnosticReason) {
    std::vector<std::string> owners;
    for (const auto* ownership : {&activeAdapterOwnership_, &focusBoundaryPreviousAdapterOwnership_,
                                  &retainedPointerInteractionAdapterOwnership_}) {
        if (!*ownership) continue;
        const auto& identifier = (*ownership)->adapterID;
        if (identifier == nextAdapterID) continue;
        // One tenure held in several places is cancelled once.
        if (std::find(owners.begin(), owners.end(), identifier) == owners.end()) owners.push_back(identifier);
    }
    if (!owners.empty()) {
        const auto context = RuntimeResetContext{
            .kind = nextAdapterID ? RuntimeResetKind::adapterSwitch(*nextAdapterID) : RuntimeResetKind::targetUnavailable(),
            .diagnosticReason = diagnosticReason};
        for (const auto& identifier : owners) {
            if (const auto index = adapterIndex(identifier)) adapters_[*index].adapter->cancelPendingWork(context);
        }
    }
    focusBoundaryPreviousAdapterOwnership_.reset();
    retainedPointerInteractionAdapterOwnership_.reset();
}

void RuntimePipelineRouter::bindBrowserHostObservation(const std::optional<RuntimeBrowserRouteSnapshot>& snapshot,
                                                       size_t index) {
    auto* browser = adapters_[index].browser;
    if (!browser || !snapshot || !snapshot->isAvailable()) {
        clearActiveBrowserHostObservation();
        return;
    }
    for (size_t other = 0; other < adapters_.size(); ++other) {
        if (other != index && adapters_[other].browser) adapters_[other].browser->clearBrowserHostObservation();
    }
    browser->bindBrowserHostObservation(*snapshot);
    activeBrowserRouteSnapshot_ = snapshot;
    activeBrowserRoutePublicationIsSuspended_ = false;
}

void RuntimePipelineRouter::clearActiveBrowserHostObservation() {
    activeBrowserRouteSnapshot_.reset();
    activeBrowserRoutePublicationIsSuspended_ = false;
    for (auto& entry : adapters_) {
        if (entry.browser) entry.browser->clearBrowserHostObservation();
    }
}

bool RuntimePipelineRouter::canRetainActiveBrowserRoute(const RuntimeBrowserRouteSnapshot& afterUnavailable,
                                                        const std::optional<std::string>& targetBundleId,
                                                        std::optional<int32_t> targetProcessIdentifier) const {
    if (!activeAdapterOwnership_ || !isBrowserRoutingAdapter(activeAdapterOwnership_->adapterID)) return false;
    if (!activeBrowserRouteSnapshot_ || !targetBundleId || !targetProcessIdentifier) return false;
    const auto& identity = activeBrowserRouteSnapshot_->observation->processIdentity;
    return identity.targetBundleId == *targetBundleId && identity.processIdentifier == *targetProcessIdentifier &&
           activeBrowserRouteSnapshot_->hasSameHostIdentity(afterUnavailable);
}

void RuntimePipelineRouter::suspendActiveBrowserHostPublication() {
    if (!activeBrowserRouteSnapshot_) return;
    activeBrowserRoutePublicationIsSuspended_ = true;
    for (auto& entry : adapters_) {
        if (entry.browser) entry.browser->clearBrowserHostObservation();
    }
}

Async<bool> RuntimePipelineRouter::retainActiveBrowserRouteIfUnavailable(const SettledAdapterSelection& selection,
                                                                         std::optional<std::string> targetBundleId,
                                                                         std::optional<int32_t> targetProcessIdentifier,
                                                                         std::string lifecycle) {
    if (!selection.resolutionIsUnavailable() || !selection.browserRouteSnapshot ||
        !canRetainActiveBrowserRoute(*selection.browserRouteSnapshot, targetBundleId, targetProcessIdentifier)) {
        co_return false;
    }
    tabCaptureGate_->activatePublisher(std::nullopt);
    suspendActiveBrowserHostPublication();
    if (activeAdapterOwnership_) {
        const auto context = RuntimeResetContext{.kind = RuntimeResetKind::targetUnavailable(),
                                                 .diagnosticReason = "browserObservationUnavailableRetained:" + lifecycle};
        cancelPendingWork(std::set<std::string>{activeAdapterOwnership_->adapterID}, context);
    }
    co_await clearActiveAdapterPhysicalSuggestion();
    co_return true;
}

Async<void> RuntimePipelineRouter::performActiveReset(RuntimeResetKind kind, std::string diagnosticReason) {
    const auto context = RuntimeResetContext{.kind = std::move(kind), .diagnosticReason = std::move(diagnosticReason)};
    const auto prepared = prepareActiveReset(context, {});
    co_await prepared.lease.waitForCompletion();
}

// MARK: - Keystrokes

Async<void> RuntimePipelineRouter::handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                                          std::optional<std::string> targetBundleId) {
    if (!targetBundleId) {
        co_await performActiveReset(RuntimeResetKind::targetUnavailable(), "eventMissingTargetBundleId");
        co_return;
    }
    const std::string& bundleId = *targetBundleId;

    // A captured Tab goes to the adapter that published the captured suggestion, or nowhere.
    if (const auto route = tabCaptureGate_->capturedTabRoute(event)) {
        const auto index = adapterIndex(route->publisherID);
        const bool processMatches = !route->targetProcessIdentifier ||
                                    (event.targetProcessIdentifier &&
                                     *event.targetProcessIdentifier == *route->targetProcessIdentifier);
        if (index && adapters_[*index].adapter->canHandle(bundleId) && processMatches) {
            co_await adapters_[*index].adapter->handle(std::move(event), std::move(suggestionOpportunity), bundleId);
            co_return;
        }
        co_await performActiveReset(RuntimeResetKind::targetUnavailable(), "capturedTabRouteInvariantMismatch");
        co_return;
    }

    for (;;) {
        const uint64_t generation = routingGeneration_;
        const auto selection = co_await settledAdapter(event, bundleId);
        if (routingGeneration_ != generation) continue;
        if (!selection.adapter) {
            if (co_await retainActiveBrowserRouteIfUnavailable(selection, bundleId, event.targetProcessIdentifier,
                                                               "event")) {
                co_return;
            }
            clearActiveBrowserHostObservation();
            co_await performActiveReset(RuntimeResetKind::targetUnavailable(), "eventUnsupportedTargetBundleId:" + bundleId);
            co_return;
        }
        const size_t index = *selection.adapter;
        const auto previous = activeAdapterOwnership_;
        const auto activation = activateAdapter(index, generation, std::nullopt);
        if (activation.outcome == AdapterActivationResult::Outcome::stale) continue;
        if (activation.outcome == AdapterActivationResult::Outcome::refused) co_return;

        const std::string& identifier = adapters_[index].identifier;
        if (previous && previous->adapterID != identifier && adapterIndex(previous->adapterID)) {
            const auto context = RuntimeResetContext{.kind = RuntimeResetKind::adapterSwitch(identifier),
                                                     .diagnosticReason = "adapterSwitchedTo:" + identifier};
            cancelPendingWork(std::set<std::string>{previous->adapterID}, context);
            makeResetOperation({*previous}, std::nullopt, context);
        }
        if (activeAdapterOwnership_ != activation.ownership) co_return;
        bindBrowserHostObservation(selection.browserRouteSnapshot, index);
        auto adapter = adapters_[index].adapter;
        co_await adapter->handle(std::move(event), std::move(suggestionOpportunity), bundleId);
        co_return;
    }
}

void RuntimePipelineRouter::inputResolutionDidComplete(const KeystrokeEvent& event,
                                                       const std::optional<std::string>& targetBundleId) {
    if (!targetBundleId || !activeAdapterOwnership_) return;
    if (hasPendingResetOperation(activeAdapterOwnership_->adapterID)) return;
    const auto index = adapterIndex(activeAdapterOwnership_->adapterID);
    if (index && adapters_[*index].adapter->canHandle(*targetBundleId)) {
        adapters_[*index].adapter->inputResolutionDidComplete(event, *targetBundleId);
    }
}

uint64_t RuntimePipelineRouter::pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) {
    if (!refresh.isPretypingSurfaceAcquisition() || !refresh.targetBundleId()) return 0;
    uint64_t delay = 0;
    for (const auto& entry : adapters_) {
        if (entry.adapter->supportsPretypingSurfaceAcquisition() && entry.adapter->canHandle(*refresh.targetBundleId())) {
            delay = std::max(delay, entry.adapter->pretypingSurfaceAcquisitionDelayNanoseconds(refresh));
        }
    }
    return delay;
}

void RuntimePipelineRouter::cancelIdleModelPreparationForInteractiveInput() {
    LocalAutocompleteModelExecutor::cancelIdlePreparationForInteractiveInput();
}

// Pointer gestures: a whole gesture (down, drags, up) goes to the one adapter settled at its
// pointer-down. A pointer-down routes without activating; the click's refresh activates.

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

// Surface-proof refreshes: where app switches and clicks activate adapters, where a surface is
// acquired before typing (with one timed retry while the browser window is still missing), and
// where a click's refresh crosses or retires a browser route while the gesture keeps its owner.
// A refresh overtaken while it was suspended is dropped, never retried.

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
        const bool isOwned = std::ranges::any_of(owned, [&](const RuntimeResetOwnership& ownership) {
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
