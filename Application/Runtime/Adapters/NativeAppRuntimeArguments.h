#pragma once

// What the generic native app runtime (NativeAppRuntimeAdapter::make) is built from: the app's
// identifiers and values as its table row gives them, the app itself (RuntimeApp.h), the engine
// the app's output executor draws and types through, and the shared Tab capture gate. Kept apart
// from the runtime's own header so that the apps' assemblies name it without compiling the
// runtime's internals.

#include <cstdint>
#include <memory>
#include <string>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapterRecords.h"

namespace corvaline {

class AcceptedSuggestionUsageRecording;
class RuntimeApp;
class RuntimeAutocompleteEngine;
class RuntimeTabCaptureGate;
struct SupportedApp;

struct NativeAppRuntimeArguments {
    std::string runtimeAdapterID;
    std::string appBundleId;
    std::string diagnosticNamespace;
    std::shared_ptr<RuntimeApp> app;
    std::shared_ptr<RuntimeAutocompleteEngine> engine;
    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate;
    // Absent: records nothing (the application passes its usage recorder).
    std::shared_ptr<AcceptedSuggestionUsageRecording> acceptedSuggestionUsageRecorder{};
    uint64_t refreshDelayNanoseconds = 0;
    int64_t firstSurfaceAcquisitionRetryLimit = 0;
    NativeAppBufferedTabRepeatAcceptancePolicy bufferedTabRepeatAcceptancePolicy =
        NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh;
    // Whether the app's web content's accessibility is switched on (RuntimeApp::activateHostAccessibilityBridge)
    // before the field is read.
    bool activatesHostAccessibilityBridge = false;

    // As the app's row gives them: its identifiers, refresh delay, retry limit, buffered-Tab policy
    // and web accessibility.
    static NativeAppRuntimeArguments of(const SupportedApp& row, std::shared_ptr<RuntimeApp> app,
                                        std::shared_ptr<RuntimeAutocompleteEngine> engine,
                                        std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate,
                                        std::shared_ptr<AcceptedSuggestionUsageRecording> acceptedSuggestionUsageRecorder);
};

}  // namespace corvaline
