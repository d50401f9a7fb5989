#pragma once

// The one main-thread object between the input gateway and the per-app runtimes. It settles one
// adapter for every keystroke, pointer gesture and surface-proof refresh, keeps exactly one
// adapter active and publishes it to the Tab capture gate, observes the browser's focused page
// for the browser products, and owns every reset: one operation per adapter at a time, in
// creation order, waited for through leases.
//
// Every asynchronous step re-checks what it noted before suspending (the routing generation,
// the activation's ownership, the pointer route's identity): input routed meanwhile wins.
// Hold the router by std::shared_ptr: its reset operations refer to it weakly.

#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Router/RuntimeBrowserRouteSnapshot.h"
#include "Application/Runtime/Pipeline/Router/RuntimeBrowserRoutingAdapter.h"
#include "Application/Runtime/Pipeline/Router/RuntimeInputEventHandling.h"
#include "Application/Runtime/Pipeline/Router/RuntimeResetLease.h"
#include "Platform/Core/Concurrency/Task.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvaline {

class RuntimeTabCaptureGate;

class RuntimePipelineRouter final : public RuntimeInputEventHandling {
public:
    // Waits the given nanoseconds; false when the waiting task was cancelled.
    using PretypingRouteRetrySleeper = std::function<Async<bool>(uint64_t nanoseconds)>;

    // The adapter that owns the pointer gesture in progress.
    struct PointerGestureRoute {
        // The owner and the routing generation at which the gesture was routed.
        RuntimeResetOwnership ownership;
        std::string targetBundleId;
        // Always positive.
        int32_t targetProcessIdentifier = 0;
        // Never 0.
        uint64_t gestureIdentifier = 0;

        // The observation as the owner should see it: none for another gesture or process; the
        // route's process filled in when the observation names none.
        std::optional<PointerEventObservation> routedObservation(const PointerEventObservation& observation) const;
        bool operator==(const PointerGestureRoute&) const = default;
    };

    // A pointer-down whose adapter is still being settled.
    struct PendingPointerRouteTarget {
        std::string targetBundleId;
        int32_t targetProcessIdentifier = 0;
        uint64_t gestureIdentifier = 0;
        // Rewritten on every settling retry.
        uint64_t routingGeneration = 0;
        bool operator==(const PendingPointerRouteTarget&) const = default;
    };

    struct PreparedActiveReset {
        RuntimeResetLease lease;
        bool didOwnAdapter = false;
    };

    // The default sleeper sleeps on the main executor's clock.
    RuntimePipelineRouter(std::vector<std::shared_ptr<RuntimeAdapter>> adapters,
                          std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate);
    RuntimePipelineRouter(std::vector<std::shared_ptr<RuntimeAdapter>> adapters,
                          std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate,
                          PretypingRouteRetrySleeper pretypingRouteRetrySleeper);
    ~RuntimePipelineRouter() override;

    // RuntimeInputEventHandling.
    std::optional<int32_t> protectedTargetProcessIdentifierForIndeterminateFrontmost() override;
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) override;
    Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                       std::optional<std::string> targetBundleId) override;
    Async<void> observePointerEvent(PointerEventObservation event, std::optional<std::string> targetBundleId) override;
    void observeHostDeliveredPointerDrag(const PointerEventObservation& event,
                                         const std::optional<std::string>& targetBundleId) override;
    void inputResolutionDidComplete(const KeystrokeEvent& event,
                                    const std::optional<std::string>& targetBundleId) override;
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) override;
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay(std::string publisherID) override;
    // Forwards to the model executor's process-wide cancellation, nothing else.
    void cancelIdleModelPreparationForInteractiveInput() override;
    void cancelActivePendingWork(const std::string& reason) override;
    void cancelActivePendingWork(const RuntimeResetContext& context) override;
    RuntimeResetLease beginActiveReset(const RuntimeResetContext& context) override;
    RuntimeResetLease beginActiveReset(const RuntimeResetContext& context, std::vector<RuntimeResetLease> extending) override;
    RuntimeResetLease beginReset(std::optional<std::string> surfaceID, const RuntimeResetContext& context) override;
    Async<void> resetActive(std::string reason) override;
    Async<void> resetActive(RuntimeResetContext context) override;
    Async<void> reset(std::optional<std::string> surfaceID, std::string reason) override;
    Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) override;

    // The body of every active reset. Adapters the extended leases cover are neither cancelled
    // nor reset again; the lease completes after theirs.
    PreparedActiveReset prepareActiveReset(const RuntimeResetContext& context, std::vector<RuntimeResetLease> extending);
    // Cancels one adapter's pending work and starts one reset operation for it; nothing else.
    RuntimeResetLease beginAdapterReset(const RuntimeResetOwnership& ownership, std::optional<std::string> surfaceID,
                                        const RuntimeResetContext& context);
    bool hasPendingResetOperation(const std::string& adapterID) const;
    // Returns once the adapter has no unfinished operation, including ones added meanwhile.
    Async<void> waitForPendingResetOperations(std::string adapterID);

    // What the router holds, for the gateway's diagnostics and for tests.
    std::set<RuntimeResetOwnership> ownedAdapterOwnerships() const;
    uint64_t routingGeneration() const { return routingGeneration_; }
    const std::optional<RuntimeResetOwnership>& activeAdapterOwnership() const { return activeAdapterOwnership_; }
    const std::optional<RuntimeResetOwnership>& focusBoundaryPreviousAdapterOwnership() const {
        return focusBoundaryPreviousAdapterOwnership_;
    }
    const std::optional<RuntimeResetOwnership>& retainedPointerInteractionAdapterOwnership() const {
        return retainedPointerInteractionAdapterOwnership_;
    }
    const std::optional<PointerGestureRoute>& pointerGestureRoute() const { return pointerGestureRoute_; }
    const std::optional<RuntimeBrowserRouteSnapshot>& activeBrowserRouteSnapshot() const {
        return activeBrowserRouteSnapshot_;
    }
    bool activeBrowserRoutePublicationIsSuspended() const { return activeBrowserRoutePublicationIsSuspended_; }
    // Lets a test start from the end of the generation range.
    void setRoutingGenerationForTesting(uint64_t generation) { routingGeneration_ = generation; }

private:
    struct BrowserRouteResolution {
        enum class Outcome { unavailable,
                             claimed,
                             unclaimed };
        Outcome outcome = Outcome::unclaimed;
        // Meaningful when unavailable.
        BrowserHostObservationUnavailableReason reason = BrowserHostObservationUnavailableReason::processUnavailable;

        bool isUnavailable() const { return outcome == Outcome::unavailable; }
    };

    struct SettledAdapterSelection {
        // An index into the adapter list.
        std::optional<size_t> adapter;
        std::optional<RuntimeBrowserRouteSnapshot> browserRouteSnapshot;
        std::optional<BrowserRouteResolution> browserRouteResolution;
        RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState =
            RuntimePretypingRouteAcquisitionState::notApplicable;

        bool resolutionIsUnavailable() const { return browserRouteResolution && browserRouteResolution->isUnavailable(); }
    };

    struct AdapterActivationResult {
        enum class Outcome { activated,
                             stale,
                             refused };
        Outcome outcome = Outcome::stale;
        // Present when activated.
        RuntimeResetOwnership ownership;
    };

    struct PendingResetOperation {
        Task<void> task;
    };

    // One entry of the adapter list, with what never changes about it.
    struct Entry {
        std::shared_ptr<RuntimeAdapter> adapter;
        std::string identifier;
        // The same object when it routes by page.
        RuntimeBrowserRoutingAdapter* browser = nullptr;
    };

    // Selection, snapshots and activation.
    std::optional<size_t> adapterIndex(const std::string& adapterID) const;
    bool isBrowserRoutingAdapter(const std::string& adapterID) const;
    bool anyBrowserAdapterHandles(const std::string& targetBundleId) const;
    template <class Input>
    std::optional<size_t> adapter(const Input& input, const std::string& targetBundleId,
                                  const std::optional<RuntimeBrowserRouteSnapshot>& snapshot) const;
    static BrowserRouteResolution unavailableResolution(const RuntimeBrowserRouteSnapshot& snapshot);
    static SettledAdapterSelection unsettled(std::optional<RuntimeBrowserRouteSnapshot> snapshot,
                                             std::optional<BrowserRouteResolution> resolution);
    template <class Input>
    Async<SettledAdapterSelection> settleSelection(const Input& input, std::string targetBundleId,
                                                   std::optional<RuntimeBrowserRouteSnapshot> snapshot,
                                                   std::optional<BrowserRouteResolution> unavailable, size_t selected);
    Async<SettledAdapterSelection> settledAdapter(const KeystrokeEvent& event, std::string targetBundleId);
    Async<SettledAdapterSelection> settledAdapter(const PointerEventObservation& event, std::string targetBundleId);
    Async<SettledAdapterSelection> settledAdapter(const RuntimeSurfaceProofRefresh& refresh, std::string targetBundleId);
    std::optional<RuntimeBrowserRouteSnapshot> browserRouteSnapshot(std::optional<int32_t> processIdentifier,
                                                                    const std::string& targetBundleId) const;
    std::optional<RuntimeBrowserRouteSnapshot> browserRouteSnapshotForDraftInput(
        std::optional<int32_t> processIdentifier, const std::string& targetBundleId) const;
    AdapterActivationResult activateAdapter(size_t index, uint64_t expectedRoutingGeneration,
                                            std::optional<uint64_t> postHostPointerGestureIdentifier);
    void cancelPriorPointerAdapterState(const std::optional<std::string>& nextAdapterID,
                                        const std::string& diagnosticReason);
    void bindBrowserHostObservation(const std::optional<RuntimeBrowserRouteSnapshot>& snapshot, size_t index);
    void bindPointerBrowserHostObservation(const std::optional<RuntimeBrowserRouteSnapshot>& snapshot, size_t index);
    void clearActiveBrowserHostObservation();
    bool canRetainActiveBrowserRoute(const RuntimeBrowserRouteSnapshot& afterUnavailable,
                                     const std::optional<std::string>& targetBundleId,
                                     std::optional<int32_t> targetProcessIdentifier) const;
    void suspendActiveBrowserHostPublication();
    Async<bool> retainActiveBrowserRouteIfUnavailable(const SettledAdapterSelection& selection,
                                                      std::optional<std::string> targetBundleId,
                                                      std::optional<int32_t> targetProcessIdentifier,
                                                      std::string lifecycle);
    // An active reset with this kind and reason, awaited.
    Async<void> performActiveReset(RuntimeResetKind kind, std::string diagnosticReason);
    void advanceRoutingGeneration();

    // Pointer gestures.
    Async<void> observePointerDown(PointerEventObservation event, std::optional<std::string> targetBundleId);
    Async<void> observePointerDragOrUp(PointerEventObservation event);
    void invalidatePointerGestureRoute(const PointerGestureRoute& route, const std::string& reason);

    // Refreshes.
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(
        const RuntimeSurfaceProofRefresh& refresh, const std::optional<RuntimeBrowserRouteSnapshot>& snapshot,
        const std::optional<BrowserRouteResolution>& resolution) const;
    uint64_t pretypingRouteAcquisitionRetryDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const;
    Async<bool> retirePostHostActivationWhilePreservingPointerDelivery(
        const RuntimeSurfaceProofRefresh& refresh, std::optional<RuntimeBrowserRouteSnapshot> snapshot,
        std::optional<BrowserRouteResolution> resolution, PointerGestureRoute route);
    bool postHostRefreshMayCrossPointerDeliveryRoute(const RuntimeSurfaceProofRefresh& refresh,
                                                     const std::string& adapterID,
                                                     const PointerGestureRoute& route) const;
    bool isPostHostDeliveryOfRoute(const RuntimeSurfaceProofRefresh& refresh, const PointerGestureRoute& route) const;

    // Resets.
    RuntimeResetContext normalized(const RuntimeResetContext& context) const;
    bool preservesPointerGesture(const RuntimeResetContext& context) const;
    std::set<RuntimeResetOwnership> adapterOwnershipsOwnedByPreservingReset(const RuntimeResetContext& context) const;
    std::optional<RuntimeResetOwnership> browserOwnershipRetainedAcrossPointerFocusSettlement(
        const RuntimeResetContext& context) const;
    uint64_t invalidateRoutingForReset(bool clearActiveAdapter, bool preservePointerGesture);
    RuntimeResetLease makeResetOperation(const std::set<RuntimeResetOwnership>& ownerships,
                                         std::optional<std::string> surfaceID, const RuntimeResetContext& context);
    RuntimeResetLease makePhysicalSuggestionClearOperation(const std::set<RuntimeResetOwnership>& ownerships,
                                                           const RuntimeResetContext& context);
    RuntimeResetLease makeOperations(const std::set<RuntimeResetOwnership>& ownerships,
                                     std::optional<std::string> surfaceID, const RuntimeResetContext& context,
                                     bool clearsOnly);
    void finishResetOperation(uint64_t identifier, const std::set<std::string>& adapterIDs);
    void cancelPendingWork(const std::set<std::string>& adapterIDs, const RuntimeResetContext& context);
    Async<void> clearActiveAdapterPhysicalSuggestion();

    std::vector<Entry> adapters_;
    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate_;
    PretypingRouteRetrySleeper pretypingRouteRetrySleeper_;

    std::optional<RuntimeResetOwnership> activeAdapterOwnership_;
    std::optional<RuntimeResetOwnership> focusBoundaryPreviousAdapterOwnership_;
    std::optional<PointerGestureRoute> pointerGestureRoute_;
    std::optional<PendingPointerRouteTarget> pendingPointerRouteTarget_;
    std::optional<RuntimeBrowserRouteSnapshot> activeBrowserRouteSnapshot_;
    bool activeBrowserRoutePublicationIsSuspended_ = false;
    std::optional<RuntimeResetOwnership> retainedPointerInteractionAdapterOwnership_;
    uint64_t routingGeneration_ = 1;

    uint64_t nextResetOperationIdentifier_ = 1;
    std::map<uint64_t, PendingResetOperation> pendingResetOperations_;
    std::map<std::string, std::set<uint64_t>> pendingResetOperationIDsByAdapter_;
};

}  // namespace corvaline
