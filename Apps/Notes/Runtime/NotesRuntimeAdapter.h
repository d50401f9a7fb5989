#pragma once

// Notes' runtime adapter behind the router: the generic native-app runtime bound to Notes' surface
// adapter, output executor and its row's product pipeline, with its draft truth kept honest. One
// surface adapter serves the reads, the executor and the draft truth, so the adapter builds them
// itself. Built once at launch by live(); everything it builds lives for the process. Main thread
// only.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Application/Runtime/Adapters/NativeMacAppRuntimeAdapter.h"
#include "Apps/Notes/Extraction/NotesNativeMacSurfaceAdapter.h"
#include "Apps/Notes/Output/NotesNativeMacOutputExecutor.h"

namespace corvaline {

class NotesRuntimeAdapter final : public NativeMacAppRuntimeAdapter {
public:
    // What live() builds, before the adapter takes it: the generic runtime's arguments, the
    // executor and its root provider.
    struct Assembly {
        Arguments arguments;
        std::shared_ptr<NotesNativeMacOutputExecutor> outputExecutor;
        NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider;
        // The one Notes surface adapter of the process, shared with the executor and the readers.
        std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter;
    };

    // Notes' row.
    static const SupportedApp& app();
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static std::shared_ptr<NotesRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    explicit NotesRuntimeAdapter(Assembly assembly);

    const std::shared_ptr<NotesNativeMacSurfaceAdapter>& notesSurfaceAdapter() const { return notesSurfaceAdapter_; }

private:
    std::shared_ptr<NotesNativeMacSurfaceAdapter> notesSurfaceAdapter_;
};

}  // namespace corvaline
