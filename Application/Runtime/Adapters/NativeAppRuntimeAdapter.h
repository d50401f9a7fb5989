#pragma once

// The runtime adapter of every app. An app's row builds one over the app (RuntimeApp.h: its reads,
// its product contract and the hooks the RuntimeAdapter operations call) and the autocomplete
// engine its output executor draws and types through. It turns routed keystrokes into projections
// onto the visible suggestion and refreshes, captured Tabs into acceptances typed under checks of its lifecycle,
// the gate's acceptance epoch and the target process, and it starts a new lifecycle generation
// for every refresh, cancellation and reset so that older work drops its results. A pretyping
// writing-context boundary holds a process's input while the new context is read.
//
// It never learns the app's product contract: the app's reads bring back its product read behind
// its interface, so one runtime serves every app; its role pieces are the
// NativeAppRuntimeAdapter+*.cpp sources. Main thread only, without a lock: the gate
// is the only shared object, read under its own lock. Every task the adapter starts and every
// callback it hands out holds it weakly. Its own asynchronous operations expect the caller to
// keep it alive (the router holds its adapters for the life of the process). Create it with
// make().

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "Application/Runtime/App/RuntimeApp.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinatorOwner.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPurpose.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContracts.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContractsReadResult.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefreshTrigger.h"
#include "Application/Runtime/Pipeline/Router/RuntimeBrowserRoutingAdapter.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateRecords.h"
#include "Application/Runtime/Telemetry/AcceptedSuggestionUsageRecording.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Generation.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapterRecords.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeArguments.h"
#include "SurfaceAdapters/Projection/SurfaceAdapterSuggestionSurfaceProjector.h"

namespace corvaline {

class AutocompleteAcceptanceStartLeaseGuard;
class RuntimeAutocompleteCoordinator;
class RuntimeAutocompleteEngine;
class RuntimeTabCaptureGate;
struct AutocompleteTabCaptureUpdate;

class NativeAppRuntimeAdapter final : public RuntimeBrowserRoutingAdapter,
                                      public RuntimeAutocompleteCoordinatorOwner,
                                      public std::enable_shared_from_this<NativeAppRuntimeAdapter> {
public:
    using Contracts = RuntimeSurfaceContracts;
    using ContractsReadResult = RuntimeSurfaceContractsReadResult;
    using Coordinator = RuntimeAutocompleteCoordinator;
    using Engine = RuntimeAutocompleteEngine;
    using Arguments = NativeAppRuntimeArguments;
    using Fields = RuntimeApp::Fields;
    using ShouldContinue = std::function<bool()>;
    using CurrentnessInvalidation = std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>;

    // Builds the adapter and registers it, weakly, as an observer of the Tab capture updates its
    // engine commits.
    static std::shared_ptr<NativeAppRuntimeAdapter> make(Arguments arguments);

private:
    struct Private {};

public:
    NativeAppRuntimeAdapter(Private, Arguments arguments);
    NativeAppRuntimeAdapter(const NativeAppRuntimeAdapter&) = delete;
    NativeAppRuntimeAdapter& operator=(const NativeAppRuntimeAdapter&) = delete;

    // ---------------------------------------------------------------------------------------------
    // RuntimeAdapter.

    using RuntimeAdapter::cancelPendingWork;
    using RuntimeAdapter::reset;
    using RuntimeBrowserRoutingAdapter::routingDecision;

    std::string runtimeAdapterID() const override { return runtimeAdapterID_; }
    // Only an app that routes by the browser's page is asked the snapshot forms.
    RuntimeBrowserRoutingAdapter* browserRouting() override { return app_->routesByBrowserPage() ? this : nullptr; }
    bool supportsPretypingSurfaceAcquisition() const override { return true; }
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override {
        return app_->pretypingAcquisitionDelayNanoseconds(refresh);
    }
    uint64_t pretypingRouteAcquisitionRetryDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override {
        return app_->pretypingAcquisitionDelayNanoseconds(refresh);
    }
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(const RuntimeSurfaceProofRefresh& refresh) const override {
        return app_->pretypingRouteAcquisitionState(refresh);
    }
    bool supportsPreRoutingHostDeliveredPointerDragCapture() const override {
        return app_->supportsPreRoutingHostDeliveredPointerDragCapture();
    }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const override {
        return app_->protectedInteractionTargetProcessIdentifier();
    }
    // Byte-exact: bundle identifiers are ASCII, and the match is case-sensitive.
    bool canHandle(const std::string& targetBundleId) const override { return targetBundleId == appBundleId_; }
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event, const std::string& targetBundleId) const override {
        return canHandle(targetBundleId) ? app_->routingDecision(event) : RuntimeAdapterRoutingDecision::skip;
    }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event,
                                                  const std::string& targetBundleId) const override {
        return canHandle(targetBundleId) ? app_->routingDecision(event) : RuntimeAdapterRoutingDecision::skip;
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh,
                                                  const std::string& targetBundleId) const override {
        return canHandle(targetBundleId) ? app_->routingDecision(refresh) : RuntimeAdapterRoutingDecision::skip;
    }

    // The app's willHandleKey, the runtime's own handling of the key (unless the app kept it) and
    // the app's aftermath (NativeAppRuntimeAdapter+Keystrokes.cpp).
    Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                       std::string targetBundleId) override;
    Async<void> observePointerEvent(PointerEventObservation event, std::string targetBundleId) override {
        return app_->observePointerEvent(std::move(event), std::move(targetBundleId));
    }
    void observeHostDeliveredPointerDrag(const PointerEventObservation& event, const std::string& targetBundleId) override {
        if (canHandle(targetBundleId)) app_->observeHostDeliveredPointerDrag(event);
    }
    void inputResolutionDidComplete(const KeystrokeEvent& event, const std::string& targetBundleId) override {
        if (canHandle(targetBundleId)) app_->inputResolutionDidComplete(event);
    }
    // The app's willRefreshSurfaceProof, then the runtime's own refresh unless the app ended it.
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) override {
        // The app's hook runs when the refresh is awaited.
        Async<bool> goesOn = app_->willRefreshSurfaceProof(*this, refresh);
        return refreshSurfaceProofAfterApp(app_, std::move(goesOn), std::move(refresh));
    }
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() override;
    // The app decides whether the pretyping boundary stays.
    void cancelPendingWork(const std::string& reason) override {
        cancelPendingWork(reason, keepsBoundary(app_->pendingWorkWillEnd(reason, nullptr)));
    }
    void cancelPendingWork(const RuntimeResetContext& context) override {
        cancelPendingWork(context.diagnosticReason, keepsBoundary(app_->pendingWorkWillEnd(context.diagnosticReason, &context)));
    }
    void cancelPendingWork(const std::string& reason, bool preservesPretypingWritingContextBoundary);
    // The app's pendingWorkWillEnd and willReset, the runtime's own reset and the app's aftermath.
    Async<void> reset(std::optional<std::string> surfaceID, std::string reason) override {
        const bool preserves = keepsBoundary(app_->pendingWorkWillEnd(reason, nullptr));
        Async<std::unique_ptr<RuntimeAppAftermath>> aftermath = app_->willReset(surfaceID);
        return resetAfterApp(app_, std::move(aftermath), std::move(surfaceID), std::move(reason), preserves);
    }
    Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) override {
        const bool preserves = keepsBoundary(app_->pendingWorkWillEnd(context.diagnosticReason, &context));
        Async<std::unique_ptr<RuntimeAppAftermath>> aftermath = app_->willReset(surfaceID);
        return resetAfterApp(app_, std::move(aftermath), std::move(surfaceID), std::move(context.diagnosticReason), preserves);
    }

    // Browser routing, for an app that routes by the browser's page (RuntimeApp::routesByBrowserPage).
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return app_->routingDecision(event, targetBundleId, snapshot);
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return app_->routingDecision(refresh, targetBundleId, snapshot);
    }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return app_->routingDecision(event, targetBundleId, snapshot);
    }
    void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot& snapshot) override {
        app_->bindBrowserHostObservation(snapshot);
    }
    void clearBrowserHostObservation() override { app_->clearBrowserHostObservation(); }

    // ---------------------------------------------------------------------------------------------
    // Fixed at construction.

    const std::string& appBundleId() const { return appBundleId_; }
    const std::shared_ptr<RuntimeApp>& app() const { return app_; }
    const std::string& diagnosticNamespace() const { return diagnosticNamespace_; }
    const std::shared_ptr<Engine>& engine() const { return engine_; }
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate() const { return tabCaptureGate_; }
    uint64_t refreshDelayNanoseconds() const { return refreshDelayNanoseconds_; }
    int64_t firstSurfaceAcquisitionRetryLimit() const { return firstSurfaceAcquisitionRetryLimit_; }
    NativeAppBufferedTabRepeatAcceptancePolicy bufferedTabRepeatAcceptancePolicy() const {
        return bufferedTabRepeatAcceptancePolicy_;
    }

    // ---------------------------------------------------------------------------------------------
    // State.

    uint64_t revisionId() const { return revisionId_; }
    std::optional<int32_t> activeProcessIdentifier() const override { return activeProcessIdentifier_; }
    uint64_t lifecycleGeneration() const { return lifecycle_.generation(); }
    const std::optional<PretypingWritingContextBoundary>& pretypingWritingContextBoundary() const {
        return pretypingWritingContextBoundary_;
    }
    bool hasPretypingWritingContextValidator() const { return static_cast<bool>(pretypingWritingContextValidator_); }
    const std::optional<Task<void>>& pretypingWritingContextInvalidationTask() const {
        return pretypingWritingContextInvalidationTask_;
    }
    bool bufferedRepeatRequiresLiveRefresh() const { return bufferedRepeatRequiresLiveRefresh_; }
    std::optional<uint64_t> bufferedRepeatRetryAfterRevision() const { return bufferedRepeatRetryAfterRevision_; }
    const NativeAppHostAccessibilityBridgeBookkeeping& hostAccessibilityBridge() const { return hostAccessibilityBridge_; }
    bool hasAutocompleteCoordinator() const { return static_cast<bool>(autocompleteCoordinator_); }

    // ---------------------------------------------------------------------------------------------
    // Lifecycle, revisions, the active process and the accessibility bridge.

    // This generation, this process, and this adapter the gate's active publisher.
    bool lifecycleIsCurrent(uint64_t generation, int32_t processIdentifier) const;
    uint64_t advanceLifecycleGeneration() { return lifecycle_.advance(); }
    std::optional<uint64_t> registerLifecycleCurrentnessInvalidation(uint64_t expectedGeneration,
                                                                     CurrentnessInvalidation invalidation) {
        return lifecycle_.registerInvalidation(expectedGeneration, std::move(invalidation));
    }
    void removeLifecycleCurrentnessInvalidation(uint64_t registration) { lifecycle_.remove(registration); }
    uint64_t takeNextRevisionId() override { return takeGeneration(revisionId_); }
    void setActiveProcessIdentifier(std::optional<int32_t> processIdentifier);
    void updateEngineDiagnosticAppBundleId();
    void prepareHostAccessibilityBridgeIfNeeded(const AXUIElement& root, int32_t processIdentifier, std::string_view context);
    void prepareHostAccessibilityBridgeIfNeeded(int32_t processIdentifier, std::string_view context);

    // Created on first use, never replaced.
    const std::shared_ptr<Coordinator>& autocompleteCoordinator();
    // What the coordinator asks back (NativeAppRuntimeAdapter+Reads.cpp): its reads' root with the
    // host's accessibility prepared, the runtime's own reset, and the word that a refresh applied.
    std::optional<AXUIElement> preparedRoot(int32_t processIdentifier) override;
    Async<void> resetRuntime(std::optional<std::string> surfaceID, std::string reason) override {
        return performReset(std::move(surfaceID), std::move(reason), false);
    }
    Async<void> refreshDidComplete(int32_t processIdentifier, std::string reason) override;
    void cancelPendingRefresh();

    // ---------------------------------------------------------------------------------------------
    // Keystrokes (NativeAppRuntimeAdapter+Keystrokes.h).

    NativeAppTextMutation textMutation(const KeystrokeEvent& event) const {
        return NativeAppTextMutation::of(event, app_->projectsEnterAsNewline(event));
    }
    static bool shouldAcquireInitialSurface(const NativeAppTextMutation& mutation, const KeystrokeEvent& event,
                                            const std::optional<SuggestionSurfaceState>& previousSurface);
    void cancelPendingRefreshBeforeTextMutation(const std::optional<SuggestionSurfaceState>& previousSurface) {
        if (previousSurface) cancelPendingRefresh();
    }
    Async<void> dismissSurface(std::string reason);

    // ---------------------------------------------------------------------------------------------
    // Tab acceptance (NativeAppRuntimeAdapter+TabAcceptance.h).

    enum class TabAcceptanceOutcome { notAccepted,
                                      rejectedRetainingAcceptance,
                                      accepted };

    Async<void> acceptTab(int32_t processIdentifier, uint64_t acceptanceEpoch, SuggestionAcceptanceToken acceptanceToken,
                          uint64_t lifecycleGeneration);
    Async<TabAcceptanceOutcome> acceptSingleTab(int32_t processIdentifier, AcceptedSuggestionSource source,
                                                uint64_t acceptanceEpoch, SuggestionAcceptanceToken acceptanceToken,
                                                std::optional<SuggestionSurfaceState> suggestionSurface,
                                                uint64_t lifecycleGeneration);
    std::optional<int32_t> currentAcceptanceTargetProcessIdentifier(int32_t expected) const {
        return nativeAppAcceptanceTargetProcessIdentifier(activeProcessIdentifier_, expected, *tabCaptureGate_);
    }
    Async<bool> finishCapturedTabAcceptanceAndReconcileDisplay(uint64_t expectedEpoch, SuggestionAcceptanceToken acceptanceToken,
                                                               std::optional<SuggestionAcceptanceToken> retainedToken,
                                                               int32_t processIdentifier, uint64_t lifecycleGeneration);
    Async<bool> reconcileDeferredDisplayAfterTabCompletion(int32_t processIdentifier, uint64_t lifecycleGeneration);
    void handleAutocompleteTabCaptureUpdate(const AutocompleteTabCaptureUpdate& update);
    Async<void> acceptReadyBufferedPlainTabRepeatsAfterCapturedTab(int32_t processIdentifier, std::string trigger,
                                                                   uint64_t lifecycleGeneration);
    Async<void> acceptReadyBufferedPlainTabRepeats(int32_t processIdentifier, std::string trigger, uint64_t lifecycleGeneration);
    std::optional<SuggestionSurfaceState> bufferedRepeatAcceptanceSurface(int32_t processIdentifier,
                                                                          const SuggestionAcceptanceToken& acceptanceToken);
    Async<TabAcceptanceOutcome> acceptBufferedPlainTabRepeat(RuntimeBufferedPlainTabRepeat repeat, int32_t processIdentifier,
                                                             SuggestionSurfaceState suggestionSurface, std::string trigger,
                                                             uint64_t lifecycleGeneration);
    Async<bool> finishClaimedBufferedPlainTabRepeatAndReconcileDisplay(uint64_t acceptanceEpoch, bool requeue,
                                                                       std::optional<SuggestionAcceptanceToken> retainedToken,
                                                                       int32_t processIdentifier, uint64_t lifecycleGeneration);
    // For products whose display commits wait for input resolution.
    Async<bool> retryDeferredDisplayCommit(int32_t processIdentifier);

    // ---------------------------------------------------------------------------------------------
    // The pretyping writing-context boundary (NativeAppRuntimeAdapter+Pretyping.h).

    // The new boundary's identifier once it is ready, else none.
    Async<std::optional<uint64_t>> beginPretypingWritingContextTransition(
        int32_t processIdentifier, std::string reason,
        ShouldContinue shouldContinue = [] { return true; });
    // True when this refresh resolved the boundary.
    Async<bool> refreshPretypingWritingContext(int32_t processIdentifier, uint64_t boundaryIdentifier, std::string reason,
                                               std::function<bool()> authoritativeContextIsCurrent);
    void abandonPretypingWritingContextTransition(uint64_t boundaryIdentifier, const std::string& reason,
                                                  bool recoversCurrentWritingContext);
    void clearPretypingWritingContextBoundary(std::string_view reason);
    void resolvePretypingWritingContextBoundary(const PretypingWritingContextBoundary& boundary, std::string_view reason);

    // ---------------------------------------------------------------------------------------------
    // Diagnostics: event names built at the decision points. Nothing records them.

    std::string eventPrefix() const { return "runtimePipeline." + diagnosticNamespace_ + "Event"; }
    std::string surfaceProofRefreshPrefix() const { return "runtimePipeline." + diagnosticNamespace_ + "SurfaceProofRefresh"; }
    void record(std::string_view event) const { (void)(eventPrefix() + std::string(event)); }
    void recordSurfaceProofRefresh(std::string_view event) const { (void)(surfaceProofRefreshPrefix() + std::string(event)); }
    void recordBoundary(std::string_view event) const {
        (void)("runtimePipeline." + diagnosticNamespace_ + std::string(event));
    }

private:
    friend struct NativeAppRuntimeAdapterTestAccess;

    static bool keepsBoundary(NativeAppPretypingBoundaryOnReset onReset) {
        return onReset == NativeAppPretypingBoundaryOnReset::preserve;
    }
    bool hasBoundaryFor(int32_t processIdentifier) const {
        return pretypingWritingContextBoundary_ && pretypingWritingContextBoundary_->processIdentifier == processIdentifier;
    }
    std::optional<std::string> currentSurfaceID() const;
    void resolveTextMutationProjection(const NativeAppTextMutationProjectionResolution& resolution) const {
        app_->textMutationProjectionDidResolve(resolution);
    }
    void recordUnsupportedTextMutationIfNeeded(const NativeAppTextMutation& mutation) const {
        if (mutation.isUnsupported()) record(".unsupportedTextMutation");
    }
    void clearVisibleAcceptance();
    // The reservation goes back to the engine; the guard then has nothing left.
    void cancelAcceptanceStartReservation(AutocompleteAcceptanceStartLeaseGuard& lease);

    // The runtime's own handling of a refresh and a reset, without the app's hooks
    // (NativeAppRuntimeAdapter+Refresh.cpp), and each after the app's answer (the app held alive
    // until it is done).
    Async<void> performSurfaceProofRefresh(RuntimeSurfaceProofRefresh refresh);
    Async<void> performReset(std::optional<std::string> surfaceID, std::string reason,
                             bool preservesPretypingWritingContextBoundary);
    Async<void> refreshSurfaceProofAfterApp(std::shared_ptr<RuntimeApp> app, Async<bool> goesOn,
                                            RuntimeSurfaceProofRefresh refresh);
    Async<void> resetAfterApp(std::shared_ptr<RuntimeApp> app, Async<std::unique_ptr<RuntimeAppAftermath>> planned,
                              std::optional<std::string> surfaceID, std::string reason,
                              bool preservesPretypingWritingContextBoundary);

    // The runtime's own handling of a routed key, between the app's answer and its aftermath (the
    // app held alive until both are done).
    Async<void> handlePlannedKey(std::shared_ptr<RuntimeApp> app, Async<RuntimeAppKeyPlan> planned, KeystrokeEvent event,
                                 std::optional<SuggestionOpportunity> suggestionOpportunity, std::string targetBundleId);
    Async<void> handleKeystroke(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                                std::string targetBundleId);
    Async<void> handleTextMutation(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                                   int32_t processIdentifier, uint64_t generation);
    Async<void> handleCapturedTab(KeystrokeEvent event, int32_t processIdentifier, uint64_t generation);

    // Tasks and callbacks, holding the adapter weakly.
    static Async<void> acceptBufferedRepeatsAfterCaptureUpdate(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                               int32_t processIdentifier, uint64_t generation);
    static Async<void> validateBoundaryAfterScheduledRefresh(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                             int32_t processIdentifier, uint64_t boundaryIdentifier,
                                                             std::string reason);
    static Async<bool> runPretypingWritingContextRefresh(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                         int32_t processIdentifier, std::string reason,
                                                         std::function<bool()> validator, ShouldContinue shouldContinue);
    static Async<void> runPretypingWritingContextInvalidation(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                              uint64_t generation, PretypingWritingContextBoundary boundary,
                                                              std::string reason, bool recovers);

    // Set once.
    std::string runtimeAdapterID_;
    std::string appBundleId_;
    std::string diagnosticNamespace_;
    std::shared_ptr<RuntimeApp> app_;
    std::shared_ptr<Engine> engine_;
    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate_;
    std::shared_ptr<AcceptedSuggestionUsageRecording> acceptedSuggestionUsageRecorder_;
    uint64_t refreshDelayNanoseconds_;
    int64_t firstSurfaceAcquisitionRetryLimit_;
    NativeAppBufferedTabRepeatAcceptancePolicy bufferedTabRepeatAcceptancePolicy_;
    bool activatesHostAccessibilityBridge_;

    // Mutable state.
    uint64_t revisionId_ = 1;
    std::optional<int32_t> activeProcessIdentifier_;
    NativeAppLifecycleCurrentness lifecycle_;
    std::optional<PretypingWritingContextBoundary> pretypingWritingContextBoundary_;
    std::function<bool()> pretypingWritingContextValidator_;
    std::optional<Task<bool>> pretypingWritingContextRefreshTask_;
    std::optional<Task<void>> pretypingWritingContextInvalidationTask_;
    uint64_t nextPretypingWritingContextBoundaryIdentifier_ = 1;
    bool bufferedRepeatRequiresLiveRefresh_ = false;
    std::optional<uint64_t> bufferedRepeatRetryAfterRevision_;
    NativeAppHostAccessibilityBridgeBookkeeping hostAccessibilityBridge_;
    std::shared_ptr<Coordinator> autocompleteCoordinator_;
};

}  // namespace corvaline
