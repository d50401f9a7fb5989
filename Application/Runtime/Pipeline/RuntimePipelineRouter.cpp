#include "Application/Runtime/Pipeline/RuntimePipelineRouter.h"

#include "Application/Runtime/Pipeline/LocalAutocompleteModelExecutor.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Generation.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationProvider.h"

#include <algorithm>
#include <chrono>
#include <utility>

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
        auto* browser = dynamic_cast<RuntimeBrowserRoutingAdapter*>(adapter.get());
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
    return std::any_of(adapters_.begin(), adapters_.end(), [&](const Entry& entry) {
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

}  // namespace corvaline
