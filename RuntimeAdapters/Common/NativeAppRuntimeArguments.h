#pragma once

// What a per-app factory hands the generic native app runtime (NativeAppRuntimeAdapter::make):
// the app's identifiers, its product pipeline, the shared Tab capture gate, and the readers and
// policies that differ between apps. Kept apart from the runtime's own header so that the apps'
// adapters and factories can assemble it without compiling the runtime's internals.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "Application/Runtime/Pipeline/RuntimeSurfaceContracts.h"
#include "Application/Runtime/Pipeline/RuntimeSurfaceContractsReadResult.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "Platform/Core/Concurrency/Async.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeAdapterRecords.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

class AcceptedSuggestionUsageRecording;
class NativeAppBehavior;
class RuntimeAXProcessTarget;
class RuntimeTabCaptureGate;
class WritingAutocompleteRuntimePipeline;

// A product gives exactly one of the three contracts readers; should several be given, the
// read-result form wins, then the asynchronous one.
struct NativeAppRuntimeArguments {
    using Contracts = RuntimeSurfaceContracts;
    using ContractsReadResult = RuntimeSurfaceContractsReadResult;
    using Fields = std::map<std::string, std::string>;

    using RootProvider = std::function<std::optional<AXUIElement>(int32_t processIdentifier)>;
    // The three forms a product may read its contracts in; the runtime keeps one asynchronous
    // reader built from the form given.
    using ContractsReader = std::function<std::optional<Contracts>(const std::optional<AXUIElement>& root, uint64_t revisionId)>;
    using ContractsAsyncReader =
        std::function<Async<std::optional<Contracts>>(std::optional<AXUIElement> root, uint64_t revisionId)>;
    using ContractsReadResultReader =
        std::function<ContractsReadResult(const std::optional<AXUIElement>& root, uint64_t revisionId)>;
    using SuggestionSurfaceReader =
        std::function<std::optional<SuggestionSurfaceState>(const std::optional<AXUIElement>& root, uint64_t revisionId)>;
    using ContractsDiagnosticFields = std::function<Fields(const Contracts& contracts)>;
    using ProcessPredicate = std::function<bool(int32_t processIdentifier)>;
    using ActiveProcessDidChange = std::function<void(std::optional<int32_t> processIdentifier)>;
    using HostAccessibilityBridgeActivator =
        std::function<AXHostAccessibilityBridgeActivationReport(const AXUIElement& root, int32_t processIdentifier)>;
    using KeyPredicate = std::function<bool(const KeystrokeEvent& event)>;
    using UnsupportedProjectionBehavior = std::function<SuggestionKeystrokeUnsupportedProjectionBehavior(const KeystrokeEvent&)>;
    using ProjectedDisplayReadiness = std::function<SuggestionKeystrokeProjectionDisplayReadiness(const KeystrokeEvent&)>;
    using TextMutationProjectionDidResolve = std::function<void(const NativeAppTextMutationProjectionResolution&)>;

    std::string runtimeAdapterID;
    std::string appBundleId;
    std::string diagnosticNamespace;
    std::shared_ptr<WritingAutocompleteRuntimePipeline> pipeline;
    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate;
    RootProvider rootProvider;
    ContractsReader contractsReader{};
    ContractsAsyncReader contractsAsyncReader{};
    ContractsReadResultReader contractsReadResultReader{};
    SuggestionSurfaceReader suggestionSurfaceReader;
    ContractsDiagnosticFields contractsDiagnosticFields{};
    std::shared_ptr<RuntimeAXProcessTarget> processTarget{};
    ActiveProcessDidChange activeProcessDidChange{};
    ProcessPredicate hostObservationIsCurrent{};
    ProcessPredicate hostObservationCanAdvanceAfterTextMutation{};
    HostAccessibilityBridgeActivator hostAccessibilityBridgeActivator{};
    KeyPredicate unsupportedTextMutationBoundary{};
    UnsupportedProjectionBehavior unsupportedProjectionBehavior{};
    ProjectedDisplayReadiness projectedDisplayReadiness{};
    KeyPredicate projectEnterAsNewline{};
    TextMutationProjectionDidResolve textMutationProjectionDidResolve{};
    // Absent: records nothing (the application passes its usage recorder).
    std::shared_ptr<AcceptedSuggestionUsageRecording> acceptedSuggestionUsageRecorder{};
    uint64_t refreshDelayNanoseconds = 0;
    int64_t firstSurfaceAcquisitionRetryLimit = 0;
    NativeAppBufferedTabRepeatAcceptancePolicy bufferedTabRepeatAcceptancePolicy =
        NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh;
    // Absent: the runtime's plain behaviour.
    std::shared_ptr<NativeAppBehavior> behavior{};
};

}  // namespace corvaline
