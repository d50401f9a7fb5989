#pragma once

// The Codex composers of the OpenAI desktop app behind the router: the task composer, and the
// comment editor that opens on a passage of a Codex reply after its add-to-chat button. The
// shared route resolver decides which of the app's composers owns an event; on top of that this
// behaviour claims the events of the annotation flow while the app's focus is no composer yet
// (the click on the button, the first keys typed into a comment editor the probe does not know
// yet). It opens a writing-context boundary in the runtime for the coming comment, has the
// interaction session bind the comment editor to the captured selection, and fails closed
// (drops the key or abandons the boundary) whenever focus, ownership or the selection moved
// underneath it. Every deferred step compares the ownership generation, the start generation
// and the boundary it noted.
//
// The flow is the behaviour of the Codex row's native runtime, which it drives back through the
// weak pointer attach() hands it. Built once at launch by CodexRuntime::live(); main thread only.
// Its tasks and callbacks hold it weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRouteBehavior.h"
#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

class AutocompletePipeline;
class CodexNativeMacLiveSurfaceHost;
class CodexNativeMacSurfaceAdapter;
class CodexNativeMacOutputExecutor;
class CodexResponseSelectionCaptureStore;
class CodexRuntimeInteractionSession;
class NativeAppRuntimeAdapter;
class OpenAIDesktopRuntimeRouteResolver;
struct CodexResponseAnnotationActivationCompletion;
struct CodexResponseAnnotationActivationGesture;
struct CodexResponseSelectionGesture;

// The Codex row's runtime: the native runtime over the composer's reads and output, with the
// annotation flow as its behaviour.
struct CodexRuntime {
    CodexRuntime() = delete;

    // What assemble() builds, before make() gives it its behaviour.
    struct Assembly {
        NativeAppRuntimeArguments arguments;
        std::shared_ptr<CodexRuntimeInteractionSession> interactionSession;
        std::shared_ptr<CodexNativeMacLiveSurfaceHost> host{};
        std::shared_ptr<CodexResponseSelectionCaptureStore> responseSelectionStore{};
        std::shared_ptr<CodexNativeMacOutputExecutor> outputExecutor{};
    };

    // The Codex row.
    static const SupportedApp& app();
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static std::shared_ptr<NativeAppRuntimeAdapter> make(Assembly assembly,
                                                         std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);
    static std::shared_ptr<NativeAppRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                         std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    // Enter is a new line with Shift or Option held and neither Control nor Command.
    static bool projectsEnterAsNewline(const KeystrokeEvent& event);

private:
    // The composer's two reads, boxed for the runtime (CodexRuntimeReads.cpp): the surface,
    // its placement recovered when it is missing, and the contracts, read off the main thread.
    static NativeAppRuntimeArguments::SuggestionSurfaceReader suggestionSurfaceReader(
        const CodexNativeMacSurfaceAdapter& surfaceAdapter);
    static NativeAppRuntimeArguments::ContractsAsyncReader contractsAsyncReader(
        const CodexNativeMacSurfaceAdapter& surfaceAdapter);

    // The row's live output and its interaction session, assembled apart from the rest
    // (CodexRuntimeLiveOutput.cpp): the executor over the surface adapter, the live
    // autocomplete pipeline that draws and types through it, and the session over the host's roots.
    struct LiveOutput {
        std::shared_ptr<CodexNativeMacOutputExecutor> executor;
        std::shared_ptr<AutocompletePipeline> autocomplete;
    };
    static LiveOutput liveOutput(const SupportedApp& app, const CodexNativeMacSurfaceAdapter& surfaceAdapter,
                                 const std::shared_ptr<CodexNativeMacLiveSurfaceHost>& host,
                                 const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                 const RuntimeTelemetry& telemetry);
    static std::shared_ptr<CodexRuntimeInteractionSession> liveInteractionSession(
        const std::shared_ptr<CodexNativeMacLiveSurfaceHost>& host,
        const std::shared_ptr<CodexResponseSelectionCaptureStore>& store);
};

class CodexRuntimeBehavior final : public OpenAIDesktopRouteBehavior,
                                   public std::enable_shared_from_this<CodexRuntimeBehavior> {
public:
    using Session = CodexRuntimeInteractionSession;
    using Snapshot = HostFocusBoundaryCaptureFence::Snapshot;

    // Create it with std::make_shared: its tasks hold it weakly.
    CodexRuntimeBehavior(std::shared_ptr<Session> interactionSession, std::string appBundleId,
                         std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    // ---------------------------------------------------------------------------------------------
    // NativeAppBehavior.

    void attach(const std::weak_ptr<NativeAppRuntimeAdapter>& runtime) override { runtime_ = runtime; }
    bool supportsPreRoutingHostDeliveredPointerDragCapture() const override { return true; }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const override;

    using OpenAIDesktopRouteBehavior::routingDecision;
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event) const override;
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event) const override;

    Async<void> handle(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                       std::optional<SuggestionOpportunity> suggestionOpportunity, std::string targetBundleId) override;
    Async<void> observePointerEvent(PointerEventObservation event, std::string targetBundleId) override;
    void observeHostDeliveredPointerDrag(const PointerEventObservation& event) override;

    // The selection capture is reset unless the context is one the flow itself causes.
    NativeAppPretypingBoundaryOnReset pendingWorkWillEnd(const RuntimeResetContext* context) override;

    // ---------------------------------------------------------------------------------------------
    // Parts and state.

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
    // The runtime, while it lives.
    std::shared_ptr<NativeAppRuntimeAdapter> runtime() const { return runtime_.lock(); }

    bool snapshotIsCurrent(int32_t processIdentifier, const std::optional<Snapshot>& snapshot) const;
    bool isStale(const std::optional<Snapshot>& snapshot) const;

    // Shared steps of the annotation flow.
    void clearWritingSnapshot() { writingSnapshot_.reset(); }
    void dropAnnotationBoundary(const std::string& reason, bool recoversCurrentWritingContext);
    void cancelAnnotationContextTransitionStart();
    void releaseSelectionOwnership();
    void resetSelectionCapture();

    // What becomes of a key after a first-mutation step.
    enum class KeyOutcome { unchanged,
                            dropped,
                            forwardedAsMutation };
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
    static Async<void> runAnnotationContextTransitionStart(std::weak_ptr<CodexRuntimeBehavior> adapter,
                                                           CodexResponseAnnotationActivationGesture gesture,
                                                           std::string reason, std::string supersededReason,
                                                           uint64_t startGeneration, uint64_t ownershipGeneration);
    static Async<void> applyAnnotationActivationCompletion(std::weak_ptr<CodexRuntimeBehavior> adapter,
                                                           CodexResponseAnnotationActivationCompletion completion,
                                                           uint64_t contextBoundaryIdentifier,
                                                           uint64_t selectionOwnershipGeneration);

    std::weak_ptr<NativeAppRuntimeAdapter> runtime_;
    std::shared_ptr<Session> session_;
    std::optional<uint64_t> annotationBoundary_;
    // Keys captured before it belong to an earlier field.
    std::optional<Snapshot> writingSnapshot_;
    uint64_t ownershipGeneration_ = 1;
    std::optional<Task<void>> startTask_;
    uint64_t startGeneration_ = 1;
    std::optional<uint64_t> startGestureIdentifier_;
};

}  // namespace corvaline
