#pragma once

// Google Docs inside one browser as the runtime serves it; each browser builds one over its own
// host. It is the app of the native runtime (NativeAppRuntimeAdapter) and adds what Docs needs in
// the runtime's hooks: it claims a key, refresh or pointer event only when the event names the
// process whose page the router observed and that page is a Docs document, and caches each
// process's document route, hands every read through the draft journal, guards Tab acceptance
// against a changed document, and treats some keys as focus boundaries that clear the Docs state
// and reset everything before the next key or refresh is handled.
//
// Main thread only. Tasks it starts hold it weakly and give up when its lifecycle generation has
// moved; it reaches the runtime through the weak pointer attach() hands it. Its asynchronous hooks
// expect the runtime to keep it alive. Create it with make().

#include "Application/Runtime/Adapters/RuntimeAXProcessTarget.h"
#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "Application/Runtime/App/RuntimeApp.h"
#include "Application/Runtime/Pipeline/Router/RuntimeBrowserRouteSnapshot.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBrowserRoute.h"
#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsAccessibilityPreparer.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeHost.h"
#include "Platform/Core/Concurrency/Task.h"
#include "SuggestionHandoff/SuggestionAuthorizedInjection.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationBinding.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace corvaline {

class NativeAppRuntimeAdapter;

struct GoogleDocsRouteCacheEntry {
    int32_t processIdentifier = 0;
    GoogleDocsBrowserRoute route;
    bool operator==(const GoogleDocsRouteCacheEntry&) const = default;
};

struct GoogleDocsAccessibilitySupportKey {
    int32_t processIdentifier = 0;
    std::string documentID;
    std::string documentTabID;
    bool operator==(const GoogleDocsAccessibilitySupportKey&) const = default;
    bool operator<(const GoogleDocsAccessibilitySupportKey& other) const {
        return std::tie(processIdentifier, documentID, documentTabID) <
               std::tie(other.processIdentifier, other.documentID, other.documentTabID);
    }
};

// The Docs surface a read proved last, shared by the read closures and the coordinator.
struct GoogleDocsActiveSurfaceTracker {
    std::optional<std::string> surfaceID;
};

struct GoogleDocsRouteAcceptanceValidation {
    bool allowsAcceptance = false;
    std::string reason;
    std::optional<int32_t> processIdentifier;
    std::optional<std::string> routeURL;
    std::optional<std::string> routeDocumentID;
    std::optional<std::string> surfaceID;
    std::optional<std::string> surfaceDocumentID;
    bool operator==(const GoogleDocsRouteAcceptanceValidation&) const = default;
};

// A suggestion surface read, with the draft source and anchor the journal reconciles it by; a
// read without an observation is taken as it comes.
struct GoogleDocsRuntimeSuggestionSurfaceRead {
    SuggestionSurfaceState surface;
    std::optional<GoogleDocsDraftObservation> observation;
    bool operator==(const GoogleDocsRuntimeSuggestionSurfaceRead&) const = default;
};

class GoogleDocsRuntimeCoordinator final : public RuntimeApp, public std::enable_shared_from_this<GoogleDocsRuntimeCoordinator> {
public:
    using Runtime = NativeAppRuntimeAdapter;
    using RootProvider = std::function<std::optional<AXUIElement>(int32_t processIdentifier)>;
    using ContractsReadResultReader =
        std::function<RuntimeSurfaceContractsReadResult(const std::optional<AXUIElement>& root, uint64_t revisionId)>;
    using SuggestionSurfaceReader =
        std::function<std::optional<SuggestionSurfaceState>(const std::optional<AXUIElement>& root, uint64_t revisionId)>;
    using ContractsReadAttemptReader = std::function<GoogleDocsSurfaceContractsReadAttempt(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const GoogleDocsScopedInputBuffer& inputBuffer)>;
    using SuggestionSurfaceReadReader = std::function<std::optional<GoogleDocsRuntimeSuggestionSurfaceRead>(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const GoogleDocsScopedInputBuffer& inputBuffer)>;
    using AccessibilityPreparer = std::function<Async<GoogleDocsAccessibilityPreparationReport>(
        AXUIElement root, int32_t processIdentifier, std::string context)>;
    using StructuralDiscoveryPreparer = std::function<Async<void>(int32_t processIdentifier)>;
    using StructuralDiscoveryRequired = std::function<bool(int32_t processIdentifier)>;

    struct Arguments {
        // The host's output executor (none where the caller builds the engine itself) and Docs'
        // product.
        AppOutputExecutor outputExecutor{};
        WritingContractMaker makeWritingContract;
        std::shared_ptr<GoogleDocsRuntimeHost> host;
        std::string appBundleId;
        std::string diagnosticNamespace;
        std::string runtimeAdapterID;
        std::shared_ptr<GoogleDocsDraftTruthSession> draftTruthSession;
        std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate;
        std::shared_ptr<BrowserHostObservationBinding> browserHostObservationBinding;
        RootProvider googleDocsRootProvider{};
        ContractsReadAttemptReader googleDocsContractsReadAttemptReader{};
        SuggestionSurfaceReadReader googleDocsSuggestionSurfaceReadReader{};
        std::shared_ptr<RuntimeAXProcessTarget> processTarget{};
        AccessibilityPreparer googleDocsAccessibilityPreparer{};
        StructuralDiscoveryPreparer googleDocsStructuralDiscoveryPreparer{};
        StructuralDiscoveryRequired googleDocsStructuralDiscoveryRequired{};
    };

    static std::shared_ptr<GoogleDocsRuntimeCoordinator> make(Arguments arguments);

    // The coordinator of one browser as it runs: the host's identity names it, and the factory
    // builds its journal, output executor and accessibility preparer around the host.
    static std::shared_ptr<GoogleDocsRuntimeCoordinator> live(std::shared_ptr<GoogleDocsRuntimeHost> host,
                                                              std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate);

    // Refuses injection unless the observed page of the served process still shows the surface's
    // document and tab.
    static std::function<bool(const SuggestionSurfaceState&)> makeRouteInjectionGuard(
        std::shared_ptr<RuntimeAXProcessTarget> processTarget, std::string appBundleId, std::string diagnosticNamespace,
        std::shared_ptr<BrowserHostObservationBinding> browserHostObservationBinding);

    // The engine's reads through the journal: a read counts only when the journal reconciles it
    // with the snapshot taken before it; a reconciled read sets the tracker.
    static ContractsReadResultReader contractsReadClosure(
        std::shared_ptr<GoogleDocsDraftTruthSession> journal, ContractsReadAttemptReader reader,
        std::shared_ptr<GoogleDocsActiveSurfaceTracker> tracker);
    static SuggestionSurfaceReader suggestionSurfaceClosure(
        std::shared_ptr<GoogleDocsDraftTruthSession> journal, SuggestionSurfaceReadReader reader,
        std::shared_ptr<GoogleDocsActiveSurfaceTracker> tracker);

private:
    struct Private {};

    // The live coordinator's output side (GoogleDocsRuntimeCoordinator+LiveOutput.cpp): the host's
    // output executor over the journal; `attach` links the executor's callbacks to the coordinator
    // once it is made.
    struct LiveOutput {
        AppOutputExecutor executor;
        std::function<void(const std::shared_ptr<GoogleDocsRuntimeCoordinator>&)> attach;
    };
    static LiveOutput liveOutput(const std::shared_ptr<GoogleDocsRuntimeHost>& host,
                                 const std::shared_ptr<RuntimeAXProcessTarget>& processTarget,
                                 const std::shared_ptr<BrowserHostObservationBinding>& binding,
                                 const std::shared_ptr<GoogleDocsDraftTruthSession>& journal);

public:
    GoogleDocsRuntimeCoordinator(Private, Arguments arguments);
    GoogleDocsRuntimeCoordinator(const GoogleDocsRuntimeCoordinator&) = delete;
    GoogleDocsRuntimeCoordinator& operator=(const GoogleDocsRuntimeCoordinator&) = delete;

    // ---------------------------------------------------------------------------------------------
    // The surface and the product (GoogleDocsRuntimeCoordinator.cpp).

    void attach(const std::weak_ptr<NativeAppRuntimeAdapter>& runtime) override { runtime_ = runtime; }
    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override;
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override;
    AppOutputExecutor outputExecutor() const override { return outputExecutor_; }
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) override;
    AutocompleteSessionConfiguration sessionConfiguration() const override;
    bool defersReplacementRender(RuntimeTabCaptureGate& gate) const override;

    std::optional<AXUIElement> root(int32_t processIdentifier) override { return routeRootProvider_(processIdentifier); }
    void activeProcessDidChange(std::optional<int32_t> processIdentifier) override;
    bool hostObservationIsCurrent(int32_t processIdentifier) const override;
    SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior(const KeystrokeEvent& event) const override;
    SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness(const KeystrokeEvent& event) const override;
    bool projectsEnterAsNewline(const KeystrokeEvent& event) const override;

    // ---------------------------------------------------------------------------------------------
    // The runtime's hooks.

    // Keys and refreshes are claimed only through the browser-routing decision.
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent&) const override { return RuntimeAdapterRoutingDecision::skip; }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation&) const override {
        return RuntimeAdapterRoutingDecision::deferToBundleMatch;
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh&) const override {
        return RuntimeAdapterRoutingDecision::skip;
    }
    Async<RuntimeAppKeyPlan> willHandleKey(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event, std::string targetBundleId) override;
    void inputResolutionDidComplete(const KeystrokeEvent& event) override;
    Async<bool> willRefreshSurfaceProof(NativeAppRuntimeAdapter& runtime, RuntimeSurfaceProofRefresh refresh) override;
    // Every cancellation and reset first ends the coordinator's own work.
    NativeAppPretypingBoundaryOnReset pendingWorkWillEnd(const std::string& reason, const RuntimeResetContext*) override;
    // Drops the draft truth and what the reset ends; once the runtime has reset, the focus
    // boundary pending when it began is complete.
    Async<std::unique_ptr<RuntimeAppAftermath>> willReset(std::optional<std::string> surfaceID) override;

    // ---------------------------------------------------------------------------------------------
    // Browser routing.

    bool routesByBrowserPage() const override { return true; }
    // Only an event of the observed process reaches the route decision below.
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return observedProcessDecision(event.targetProcessIdentifier, targetBundleId, snapshot);
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return observedProcessDecision(refresh.targetProcessIdentifier(), targetBundleId, snapshot);
    }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return observedProcessDecision(event.targetProcessIdentifier, targetBundleId, snapshot);
    }
    // Handle only while the observed page of this process is a Docs document; keeps the route
    // cache to the last decision for each process.
    RuntimeAdapterRoutingDecision routingDecision(const std::string& targetBundleId,
                                                  std::optional<int32_t> processIdentifier,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const;
    // The host forgets its retained editor unless the snapshot matches the one bound.
    void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot& snapshot) override;
    void clearBrowserHostObservation() override;

    // ---------------------------------------------------------------------------------------------
    // Used by the journaling, verification and assembly code.

    GoogleDocsRouteAcceptanceValidation googleDocsRouteAcceptanceValidation(std::optional<int32_t> processIdentifier,
                                                                            const std::string& surfaceID) const;
    void invalidateFocusScopedStateSynchronously(const KeystrokeEvent& event);
    Async<bool> shouldForwardEventAfterGoogleDocsRouteGuard(KeystrokeEvent event);
    // Journals a key's effect on the draft.
    void updateDraftTruth(const KeystrokeEvent& event);
    // "chrome" or "safari", the process, document, tab and focus-boundary generation.
    std::string draftTruthScopeIdentifier(int32_t processIdentifier, const std::string& documentID,
                                          const std::string& documentTabID) const;

    // ---------------------------------------------------------------------------------------------
    // Injected text, reported by the output executor's callbacks.

    // An injection finished whose text the journal took in at mutation fence `mutationFence`:
    // wait for the browser to settle it, then read the document authoritatively.
    void injectionDidRecordDraftTruthMutation(const SuggestionAuthorizedInjection& injection,
                                              const SuggestionSurfaceState& surface, uint64_t mutationFence);
    // Re-reads a surface whose injected text is still pending, at most twice, 80 ms apart.
    void scheduleInjectedTextVerificationIfNeeded(const std::optional<std::string>& expectedSurfaceID, bool startsImmediately);
    // A paste proof failed and the journal rolled the segment back: recover by an authoritative read.
    void injectedTextProofDidFail(const GoogleDocsInjectedTextRollbackOutcome& outcome);
    // The segment and the reason do not matter: the surface is read once more after a yield.
    void injectedTextTransactionDidFinishWithoutConsumptionProof(uint64_t injectedTextID, const std::string& surfaceID,
                                                                 const std::string& reason);
    // The journal is still in the state the recovery was decided in.
    bool draftTruthRecoveryIsCurrent(const GoogleDocsDraftTruthRecoveryFence& fence) const;
    // The served process, tracked surface and observed document are still the fence's.
    bool recoveryRouteIsCurrent(const GoogleDocsDraftTruthRecoveryFence& fence) const;

    bool focusBoundaryResetIsPending() const {
        return completedFocusBoundaryResetGeneration_ != focusBoundaryResetGeneration_;
    }

    // The runtime serving the coordinator, while it lives.
    std::shared_ptr<Runtime> runtime() const { return runtime_.lock(); }
    const std::string& appBundleId() const { return appBundleId_; }
    const std::string& diagnosticNamespace() const { return diagnosticNamespace_; }
    const std::shared_ptr<GoogleDocsRuntimeHost>& host() const { return host_; }
    const std::shared_ptr<GoogleDocsDraftTruthSession>& draftTruthSession() const { return draftTruthSession_; }
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate() const { return tabCaptureGate_; }
    const std::shared_ptr<RuntimeAXProcessTarget>& processTarget() const { return processTarget_; }
    const RootProvider& routeRootProvider() const { return routeRootProvider_; }
    const std::shared_ptr<BrowserHostObservationBinding>& browserHostObservationBinding() const {
        return browserHostObservationBinding_;
    }
    const std::optional<RuntimeBrowserRouteSnapshot>& boundBrowserRouteSnapshot() const { return boundBrowserRouteSnapshot_; }
    const AccessibilityPreparer& docsAccessibilityPreparer() const { return docsAccessibilityPreparer_; }
    const StructuralDiscoveryPreparer& structuralDiscoveryPreparer() const { return structuralDiscoveryPreparer_; }
    const StructuralDiscoveryRequired& structuralDiscoveryRequired() const { return structuralDiscoveryRequired_; }
    const std::shared_ptr<GoogleDocsActiveSurfaceTracker>& activeSurfaceTracker() const { return activeSurfaceTracker_; }
    std::set<GoogleDocsAccessibilitySupportKey>& docsAccessibilitySupportedDocuments() {
        return docsAccessibilitySupportedDocuments_;
    }
    const std::map<int32_t, GoogleDocsRouteCacheEntry>& routeCache() const { return routeCache_; }
    uint64_t lifecycleGeneration() const { return lifecycleGeneration_; }
    uint64_t focusBoundaryResetGeneration() const { return focusBoundaryResetGeneration_; }
    uint64_t completedFocusBoundaryResetGeneration() const { return completedFocusBoundaryResetGeneration_; }

    // The stored tasks of host settlement, injected-text verification and structural discovery,
    // each cancelled and dropped by every cancellation and reset.
    std::optional<Task<void>>& hostSettlementTask() { return hostSettlementTask_; }
    std::optional<GoogleDocsDraftReadRequirement>& hostSettlementRequirement() { return hostSettlementRequirement_; }
    std::optional<Task<void>>& injectedTextVerificationTask() { return injectedTextVerificationTask_; }
    std::optional<uint64_t>& injectedTextVerificationFence() { return injectedTextVerificationFence_; }
    std::optional<Task<void>>& structuralDiscoveryTask() { return structuralDiscoveryTask_; }

    void setFocusBoundaryGenerationsForTesting(uint64_t generation, uint64_t completed) {
        focusBoundaryResetGeneration_ = generation;
        completedFocusBoundaryResetGeneration_ = completed;
    }

private:
    // Skip unless the event names the process whose page the snapshot observed.
    RuntimeAdapterRoutingDecision observedProcessDecision(std::optional<int32_t> processIdentifier,
                                                          const std::string& targetBundleId,
                                                          const RuntimeBrowserRouteSnapshot& snapshot) const;
    static std::string keyTypeName(const KeystrokeType& type);
    static std::string focusBoundaryReason(const KeystrokeEvent& event) {
        return "googleDocsFocusBoundary:" + keyTypeName(event.type);
    }
    // A Tab the gate holds captured for an acceptance, which the key's own road then owns.
    bool isCapturedTab(const KeystrokeEvent& event) const;
    // A full route: a document and its tab.
    const GoogleDocsRouteCacheEntry* fullRoute(int32_t processIdentifier) const;
    // False, with the journal cleared, without a full route for the process.
    bool beginDraftTruthScope(int32_t processIdentifier, std::optional<uint64_t> generationFence,
                              std::optional<uint64_t> resolutionFence, bool allowsUnmutatedBaselineAcquisition);
    // The shared first steps of a cancellation and a reset.
    void cancelCoordinatorWork(const std::string& reason);
    void cancelHostSettlementVerification();
    void cancelInjectedTextVerification();
    void clearDraftTruth() { draftTruthSession_->clear(); }
    RuntimeSurfaceProofRefresh caretRefresh(const KeystrokeEvent& event, const std::string& targetBundleId) const;
    class KeyAftermath;
    class ResetAftermath;
    Async<RuntimeAppKeyPlan> willHandleBoundaryKey(NativeAppRuntimeAdapter& runtime, const KeystrokeEvent& event,
                                                   const std::string& targetBundleId);
    Async<RuntimeAppKeyPlan> willHandleOrdinaryKey(const KeystrokeEvent& event, const std::string& targetBundleId);
    // The hooks the discovery and host-settlement scheduling attach to.
    void startStructuralDiscoveryIfNeeded(std::optional<int32_t> processIdentifier);
    // Makes sure the document's own screen-reader and braille support is on; unforced, only for
    // documents not yet seen supported. One preparation runs per document: a request meeting it
    // waits for it and applies its report, so the page is never sent the switch twice.
    Async<void> prepareDocsAccessibilityIfNeeded(std::optional<int32_t> processIdentifier, std::string context,
                                                 uint64_t generation, bool force);
    void scheduleHostSettledVerificationIfNeeded(const KeystrokeEvent& event, const std::string& targetBundleId);
    // Replaces any running verification with one for `requirement`.
    void scheduleHostSettledVerification(int32_t processIdentifier, GoogleDocsDraftReadRequirement requirement,
                                         std::string targetBundleId, std::string diagnosticContext,
                                         std::optional<GoogleDocsDraftTruthRecoveryFence> recoveryFence);
    bool hostSettlementIsRunning(const GoogleDocsDraftReadRequirement& requirement) const;
    void finishHostSettlementVerification(const GoogleDocsDraftReadRequirement& requirement);
    void scheduleAuthoritativeInjectionRecoveryRefresh(GoogleDocsDraftTruthRecoveryFence fence, bool requiresCurrentDraftTruth);
    RuntimeSurfaceProofRefresh settledRefresh(const std::string& targetBundleId, int32_t processIdentifier) const;
    // A refresh asked of the runtime as the router would ask it; nothing once the runtime is gone.
    Async<void> refreshThroughRuntime(RuntimeSurfaceProofRefresh refresh);

    static Async<void> runHostSettledVerification(std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator,
                                                  int32_t processIdentifier, GoogleDocsDraftReadRequirement requirement,
                                                  std::string targetBundleId, uint64_t generation,
                                                  std::optional<GoogleDocsDraftTruthRecoveryFence> recoveryFence);
    static Async<void> runInjectedTextVerification(std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator,
                                                   bool startsImmediately, uint64_t generation, std::string surfaceID,
                                                   std::optional<std::string> truthScopeID, int32_t processIdentifier,
                                                   uint64_t mutationFence);

    static Async<void> retryDeferredDisplayCommitThrough(std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator,
                                                         uint64_t generation, int32_t processIdentifier);

    std::string runtimeAdapterID_;
    std::weak_ptr<Runtime> runtime_;
    std::string appBundleId_;
    std::string diagnosticNamespace_;
    std::shared_ptr<GoogleDocsRuntimeHost> host_;
    std::shared_ptr<GoogleDocsDraftTruthSession> draftTruthSession_;
    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate_;
    std::shared_ptr<RuntimeAXProcessTarget> processTarget_;
    RootProvider routeRootProvider_;
    ContractsReadResultReader contractsReader_;
    SuggestionSurfaceReader suggestionSurfaceReader_;
    AppOutputExecutor outputExecutor_;
    WritingContractMaker makeWritingContract_;
    std::shared_ptr<BrowserHostObservationBinding> browserHostObservationBinding_;
    std::optional<RuntimeBrowserRouteSnapshot> boundBrowserRouteSnapshot_;
    AccessibilityPreparer docsAccessibilityPreparer_;
    StructuralDiscoveryPreparer structuralDiscoveryPreparer_;
    StructuralDiscoveryRequired structuralDiscoveryRequired_;
    std::shared_ptr<GoogleDocsActiveSurfaceTracker> activeSurfaceTracker_;
    std::set<GoogleDocsAccessibilitySupportKey> docsAccessibilitySupportedDocuments_;
    // The route decision's record, kept by the router's (const) routing questions.
    mutable std::map<int32_t, GoogleDocsRouteCacheEntry> routeCache_;
    std::optional<Task<void>> hostSettlementTask_;
    std::optional<GoogleDocsDraftReadRequirement> hostSettlementRequirement_;
    std::optional<Task<void>> injectedTextVerificationTask_;
    std::optional<uint64_t> injectedTextVerificationFence_;
    std::optional<Task<void>> structuralDiscoveryTask_;
    struct DocsAccessibilityPreparation {
        uint64_t id = 0;
        Task<GoogleDocsAccessibilityPreparationReport> task;
    };
    std::map<GoogleDocsAccessibilitySupportKey, DocsAccessibilityPreparation> docsAccessibilityPreparations_;
    uint64_t nextDocsAccessibilityPreparationID_ = 0;
    uint64_t lifecycleGeneration_ = 1;
    uint64_t focusBoundaryResetGeneration_ = 0;
    uint64_t completedFocusBoundaryResetGeneration_ = 0;
};

}  // namespace corvaline
