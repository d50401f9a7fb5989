#pragma once

// Notes' runtime: the native runtime bound to Notes' surface adapter, output executor and its
// row's product pipeline, with a behaviour that keeps its draft truth honest. One surface adapter
// serves the reads, the executor and the draft truth, so the assembly builds them itself. Built
// once at launch by live(); everything it builds lives for the process. Main thread only.

#include <memory>

#include "Application/Runtime/Adapters/NativeAppBehavior.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Apps/Notes/Extraction/NotesNativeMacSurfaceAdapter.h"
#include "Apps/Notes/Output/NotesNativeMacOutputExecutor.h"

namespace corvaline {

// Notes keeps a draft truth between authoritative reads: it drops it before navigation keys,
// before refreshes that may have moved the caret or the app, and before every cancellation and
// reset.
class NotesRuntimeBehavior final : public NativeAppBehavior {
public:
    explicit NotesRuntimeBehavior(std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter)
        : surfaceAdapter_(std::move(surfaceAdapter)) {}

    const std::shared_ptr<NotesNativeMacSurfaceAdapter>& notesSurfaceAdapter() const { return surfaceAdapter_; }

    Async<void> handle(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                       std::optional<SuggestionOpportunity> suggestionOpportunity, std::string targetBundleId) override;
    void surfaceProofWillRefresh(const RuntimeSurfaceProofRefresh& refresh) override;
    NativeAppPretypingBoundaryOnReset pendingWorkWillEnd(const RuntimeResetContext*) override;

private:
    std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter_;
};

struct NotesRuntime {
    NotesRuntime() = delete;

    // What assemble() builds: the runtime's arguments (its behaviour among them), the executor
    // and its root provider.
    struct Assembly {
        NativeAppRuntimeArguments arguments;
        std::shared_ptr<NotesNativeMacOutputExecutor> outputExecutor;
        NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider;
        // The one Notes surface adapter of the process, shared with the executor and the readers.
        std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter;
    };

    // Notes' row.
    static const SupportedApp& app();
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static std::shared_ptr<NativeAppRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);
};

}  // namespace corvaline
