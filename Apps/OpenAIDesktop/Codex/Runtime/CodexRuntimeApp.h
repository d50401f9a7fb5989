#pragma once

// The Codex composers of the OpenAI desktop app as the runtime serves them: the task composer, and
// the comment editor that opens on a passage of a Codex reply after its add-to-chat button. The
// composer's reads and output go through the app's live host; its product makes the agent-chat
// writing contract, but refuses one for a task composer whose transcript could not be read, so the
// model is never asked with a context nobody can trust.
//
// The shared route resolver decides which of the app's composers owns an event; on top of that
// this app claims the events of the annotation flow while the app's focus is no composer yet
// (the click on the button, the first keys typed into a comment editor the probe does not know
// yet). It opens a writing-context boundary in the runtime for the coming comment, has the
// interaction session bind the comment editor to the captured selection, and fails closed
// (drops the key or abandons the boundary) whenever focus, ownership or the selection moved
// underneath it. Every deferred step compares the ownership generation, the start generation
// and the boundary it noted.
//
// The flow drives the runtime back through the weak pointer attach() hands it. Built once at
// launch by the Codex row; main thread only. Its tasks and callbacks hold it weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopComposerApp.h"
#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

struct CodexChatProductAdapter;
class CodexNativeMacLiveSurfaceHost;
class CodexNativeMacOutputExecutor;
class CodexNativeMacPlacementRecoveryCoordinator;
class CodexResponseSelectionCaptureStore;
class CodexRuntimeInteractionSession;
class NativeAppRuntimeAdapter;
class OpenAIDesktopRuntimeRouteResolver;
struct CodexResponseAnnotationActivationCompletion;
struct CodexResponseAnnotationActivationGesture;
struct CodexResponseSelectionGesture;

class CodexRuntimeApp : public OpenAIDesktopComposerApp, public std::enable_shared_from_this<CodexRuntimeApp> {
public:
    using Session = CodexRuntimeInteractionSession;
    using Snapshot = HostFocusBoundaryCaptureFence::Snapshot;

    // The same text for every reason the transcript is unavailable.
    static constexpr std::string_view transcriptContextUnavailableReason = "codexTaskComposerTranscriptContextUnavailable";

    // What the app reads through: the app's live host, the store of captured reply selections the
    // surface adapter reads, and the session over the host's roots.
    struct Parts {
        std::shared_ptr<CodexNativeMacLiveSurfaceHost> host;
        std::shared_ptr<CodexResponseSelectionCaptureStore> responseSelectionStore;
        std::shared_ptr<Session> interactionSession;
    };
    // The live parts (CodexRuntimeApp+Construction.cpp).
    static Parts liveParts();

    // Create it with std::make_shared: its tasks hold it weakly.
    CodexRuntimeApp(const SupportedApp& row, std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver, Parts parts);
    ~CodexRuntimeApp() override;

    // Enter is a new line with Shift or Option held and neither Control nor Command.
    static bool projectsEnterAsNewlineFor(const KeystrokeEvent& event);

    // ---------------------------------------------------------------------------------------------
    // The composer's reads, output and product (CodexRuntimeApp+Reads.cpp): the surface, its
    // placement recovered when it is missing, and the contracts, read off the main thread.

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override;
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override;
    AppOutputExecutor outputExecutor() const override;
    // No contract for a task composer whose transcript is unavailable, whatever the reason.
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) override;

    std::optional<AXUIElement> root(int32_t processIdentifier) override;
    void activeProcessDidChange(std::optional<int32_t> processIdentifier) override;
    SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior(const KeystrokeEvent&) const override {
        return SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface;
    }
    bool projectsEnterAsNewline(const KeystrokeEvent& event) const override { return projectsEnterAsNewlineFor(event); }

    // ---------------------------------------------------------------------------------------------
    // Hooks.

    void attach(const std::weak_ptr<NativeAppRuntimeAdapter>& runtime) override { runtime_ = runtime; }
    bool supportsPreRoutingHostDeliveredPointerDragCapture() const override { return true; }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const override;

    using OpenAIDesktopComposerApp::routingDecision;
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event) const override;
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event) const override;

    Async<RuntimeAppKeyPlan> willHandleKey(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event, std::string targetBundleId) override;
    Async<void> observePointerEvent(PointerEventObservation event, std::string targetBundleId) override;
    void observeHostDeliveredPointerDrag(const PointerEventObservation& event) override;

    // The selection capture is reset unless the context is one the flow itself causes.
    NativeAppPretypingBoundaryOnReset pendingWorkWillEnd(const std::string& reason, const RuntimeResetContext* context) override;

    // ---------------------------------------------------------------------------------------------
    // Parts and state.

    const std::shared_ptr<Session>& interactionSession() const { return session_; }
    const std::shared_ptr<CodexNativeMacLiveSurfaceHost>& host() const { return host_; }
    const std::shared_ptr<CodexResponseSelectionCaptureStore>& responseSelectionStore() const { return store_; }
    const std::shared_ptr<const CodexChatProductAdapter>& productAdapter() const { return productAdapter_; }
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
    class KeyboardSelectionAftermath;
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
    static Async<void> runAnnotationContextTransitionStart(std::weak_ptr<CodexRuntimeApp> adapter,
                                                           CodexResponseAnnotationActivationGesture gesture,
                                                           std::string reason, std::string supersededReason,
                                                           uint64_t startGeneration, uint64_t ownershipGeneration);
    static Async<void> applyAnnotationActivationCompletion(std::weak_ptr<CodexRuntimeApp> adapter,
                                                           CodexResponseAnnotationActivationCompletion completion,
                                                           uint64_t contextBoundaryIdentifier,
                                                           uint64_t selectionOwnershipGeneration);

    std::shared_ptr<CodexNativeMacLiveSurfaceHost> host_;
    std::shared_ptr<CodexResponseSelectionCaptureStore> store_;
    CodexNativeMacSurfaceAdapter surfaceAdapter_;
    std::shared_ptr<CodexNativeMacPlacementRecoveryCoordinator> placementRecovery_;
    std::shared_ptr<CodexNativeMacOutputExecutor> outputExecutor_;
    std::shared_ptr<const CodexChatProductAdapter> productAdapter_;
    WritingContractMaker makeWritingContract_;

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
