#pragma once

// The Codex composers of the OpenAI desktop app behind the router: the task composer, and the
// comment editor that opens on a passage of a Codex reply after its add-to-chat button. The
// shared route resolver decides which of the app's composers owns an event; on top of that this
// adapter claims the events of the annotation flow while the app's focus is no composer yet
// (the click on the button, the first keys typed into a comment editor the probe does not know
// yet). It opens a writing-context boundary in the runtime for the coming comment, has the
// interaction session bind the comment editor to the captured selection, and fails closed
// (drops the key or abandons the boundary) whenever focus, ownership or the selection moved
// underneath it. Every deferred step compares the ownership generation, the start generation
// and the boundary it noted.
//
// Built once at launch by live(); main thread only. Its tasks and callbacks hold it weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Application/Runtime/Adapters/NativeMacAppRuntimeAdapter.h"
#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

class AutocompletePipeline;
class CodexNativeMacLiveSurfaceHost;
class CodexNativeMacSurfaceAdapter;
class CodexNativeMacOutputExecutor;
class CodexResponseSelectionCaptureStore;
class CodexRuntimeInteractionSession;
class OpenAIDesktopRuntimeRouteResolver;
struct CodexResponseAnnotationActivationCompletion;
struct CodexResponseAnnotationActivationGesture;
struct CodexResponseSelectionGesture;

class CodexRuntimeAdapter final : public NativeMacAppRuntimeAdapter,
                                  public std::enable_shared_from_this<CodexRuntimeAdapter> {
public:
    using Session = CodexRuntimeInteractionSession;
    using Snapshot = HostFocusBoundaryCaptureFence::Snapshot;

    // What live() builds, before the adapter takes it.
    struct Assembly {
        Arguments arguments;
        std::shared_ptr<Session> interactionSession;
        std::shared_ptr<CodexNativeMacLiveSurfaceHost> host{};
        std::shared_ptr<CodexResponseSelectionCaptureStore> responseSelectionStore{};
        std::shared_ptr<CodexNativeMacOutputExecutor> outputExecutor{};
    };

    // The Codex row.
    static const SupportedApp& app();
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static std::shared_ptr<CodexRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                     std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    // Create it with std::make_shared: its tasks hold it weakly.
    CodexRuntimeAdapter(Assembly assembly, std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    // Enter is a new line with Shift or Option held and neither Control nor Command.
    static bool projectsEnterAsNewline(const KeystrokeEvent& event);

    // ---------------------------------------------------------------------------------------------
    // RuntimeAdapter.

    using RuntimeAdapter::reset;

    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override;
    uint64_t pretypingRouteAcquisitionRetryDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override;
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(
        const RuntimeSurfaceProofRefresh& refresh) const override;
    bool supportsPreRoutingHostDeliveredPointerDragCapture() const override { return true; }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const override;

    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event,
                                                  const std::string& targetBundleId) const override;
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event,
                                                  const std::string& targetBundleId) const override;
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh,
                                                  const std::string& targetBundleId) const override;

    Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                       std::string targetBundleId) override;
    Async<void> observePointerEvent(PointerEventObservation event, std::string targetBundleId) override;
    void observeHostDeliveredPointerDrag(const PointerEventObservation& event, const std::string& targetBundleId) override;
    void inputResolutionDidComplete(const KeystrokeEvent& event, const std::string& targetBundleId) override;

    void cancelPendingWork(const std::string& reason) override;
    void cancelPendingWork(const RuntimeResetContext& context) override;
    Async<void> reset(std::optional<std::string> surfaceID, std::string reason) override;
    Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) override;

    // ---------------------------------------------------------------------------------------------
    // Parts and state.

    const std::shared_ptr<OpenAIDesktopRuntimeRouteResolver>& routeResolver() const { return routeResolver_; }
    const std::shared_ptr<Session>& interactionSession() const { return session_; }
    std::optional<uint64_t> annotationActivationContextBoundaryIdentifier() const { return annotationBoundary_; }
    std::optional<Snapshot> annotationWritingFocusBoundarySnapshot() const { return writingSnapshot_; }
    uint64_t annotationSelectionOwnershipGeneration() const { return ownershipGeneration_; }
    bool hasPendingAnnotationContextTransitionStart() const { return startTask_.has_value(); }
    uint64_t annotationContextTransitionStartGeneration() const { return startGeneration_; }
    std::optional<uint64_t> annotationContextTransitionStartGestureIdentifier() const { return startGestureIdentifier_; }

    // Whether a reset or cancellation with this context keeps the captured selection: only the
    // focus boundaries the annotation flow itself causes do.
    bool preservesSelectionCapture(const RuntimeResetContext& context) const;

private:
    // The composer's two reads, boxed for the runtime (CodexRuntimeAdapter+Reads.cpp): the surface,
    // its placement recovered when it is missing, and the contracts, read off the main thread.
    static NativeAppRuntimeArguments::SuggestionSurfaceReader suggestionSurfaceReader(
        const CodexNativeMacSurfaceAdapter& surfaceAdapter);
    static NativeAppRuntimeArguments::ContractsAsyncReader contractsAsyncReader(
        const CodexNativeMacSurfaceAdapter& surfaceAdapter);

    // The row's output and its interaction session, assembled with the rest of the row
    // (CodexRuntimeAdapter+Assembly.cpp): the executor over the surface adapter, the live
    // autocomplete pipeline that draws and types through it, and the session over the host's roots.
    struct LiveOutput {
        std::shared_ptr<CodexNativeMacOutputExecutor> executor;
        std::shared_ptr<AutocompletePipeline> autocomplete;
    };
    static LiveOutput liveOutput(const SupportedApp& app, const CodexNativeMacSurfaceAdapter& surfaceAdapter,
                                 const std::shared_ptr<CodexNativeMacLiveSurfaceHost>& host,
                                 const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                 const RuntimeTelemetry& telemetry);
    static std::shared_ptr<Session> liveInteractionSession(const std::shared_ptr<CodexNativeMacLiveSurfaceHost>& host,
                                                           const std::shared_ptr<CodexResponseSelectionCaptureStore>& store);

    bool snapshotIsCurrent(int32_t processIdentifier, const std::optional<Snapshot>& snapshot) const;
    bool isStale(const std::optional<Snapshot>& snapshot) const;

    // Shared steps of the annotation flow.
    void clearWritingSnapshot() { writingSnapshot_.reset(); }
    void dropAnnotationBoundary(const std::string& reason, bool recoversCurrentWritingContext);
    void cancelAnnotationContextTransitionStart();
    void releaseSelectionOwnership();
    void resetSelectionCapture();

    // What becomes of a key after a first-mutation step.
    enum class KeyOutcome { unchanged, dropped, forwardedAsMutation };
    Async<KeyOutcome> ownedBoundaryFirstMutation(int32_t processIdentifier, bool isNavigation);
    Async<KeyOutcome> fallbackFirstMutation(int32_t processIdentifier, Snapshot focusSnapshot);
    void scheduleKeyboardSelectionSettlement(const CodexResponseSelectionGesture& gesture);
    std::function<bool()> boundEditorIsFocused(int32_t processIdentifier) const;

    // Pointer gestures.
    void observePointerDown(const PointerEventObservation& event, bool targetIsSupported);
    void observePointerDrag(const PointerEventObservation& event, bool targetIsSupported);
    void observePointerUp(const PointerEventObservation& event, bool targetIsSupported);
    void scheduleAnnotationContextTransitionStart(const CodexResponseAnnotationActivationGesture& gesture,
                                                  std::string reason, std::string supersededReason);
    void scheduleAnnotationActivationValidation(const CodexResponseAnnotationActivationGesture& gesture,
                                                uint64_t contextBoundaryIdentifier);
    static Async<void> runAnnotationContextTransitionStart(std::weak_ptr<CodexRuntimeAdapter> adapter,
                                                           CodexResponseAnnotationActivationGesture gesture,
                                                           std::string reason, std::string supersededReason,
                                                           uint64_t startGeneration, uint64_t ownershipGeneration);
    static Async<void> applyAnnotationActivationCompletion(std::weak_ptr<CodexRuntimeAdapter> adapter,
                                                           CodexResponseAnnotationActivationCompletion completion,
                                                           uint64_t contextBoundaryIdentifier,
                                                           uint64_t selectionOwnershipGeneration);

    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver_;
    std::shared_ptr<Session> session_;
    std::shared_ptr<CodexNativeMacLiveSurfaceHost> host_;
    std::optional<uint64_t> annotationBoundary_;
    // Keys captured before it belong to an earlier field.
    std::optional<Snapshot> writingSnapshot_;
    uint64_t ownershipGeneration_ = 1;
    std::optional<Task<void>> startTask_;
    uint64_t startGeneration_ = 1;
    std::optional<uint64_t> startGestureIdentifier_;
};

}  // namespace corvaline
