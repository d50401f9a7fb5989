#pragma once

// What the native runtime (NativeAppRuntimeAdapter) asks of the one app it serves: its surface
// reads, its output executor, its product contract and the hooks around the runtime's own
// operations. Every hook's default is the runtime's plain behaviour, so an app overrides only what
// it decides itself (Notes keeps its draft truth honest, the OpenAI desktop app's composers route
// by the focused composer, Codex follows its annotation flow). An app implements it in one class
// that owns its surface adapter; the values that tell two apps apart stay in its table row.
//
// Main thread only. The runtime holds its app for its life; an app that needs the runtime back
// keeps the weak pointer attach() hands it.
//
//     class DraftKeepingApp final : public RuntimeApp {
//         Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override {
//             co_return ContractsReadResult::ofRead(runtimeSurfaceContracts(adapter_.surfaceContracts(root, revisionId)));
//         }
//         ...
//         Async<bool> willRefreshSurfaceProof(NativeAppRuntimeAdapter&, RuntimeSurfaceProofRefresh) override {
//             drafts_->invalidate();
//             return runtimeGoesOn();
//         }
//     };

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapterRecords.h"
#include "Application/Runtime/App/AppOutputExecutor.h"
#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"
#include "Application/Runtime/Pipeline/Router/RuntimeBrowserRouteSnapshot.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContracts.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContractsReadResult.h"
#include "AutoComplete/Session/AutocompleteSessionConfiguration.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

class NativeAppRuntimeAdapter;
class RuntimeTabCaptureGate;

// The product's answer for one full read: the prompt contract, or why none may be made (the
// session then lets go of the field and the model is not asked).
struct RuntimeAppWriting {
    struct Available {
        WritingAutocompleteContract contract;
    };
    struct Unavailable {
        std::string reason;
    };

    CaseVariant<Available, Unavailable> value;

    static RuntimeAppWriting available(WritingAutocompleteContract contract) { return {Available{std::move(contract)}}; }
    static RuntimeAppWriting unavailable(std::string reason) { return {Unavailable{std::move(reason)}}; }

    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
};

// What an app does after the runtime handled one key or reset, made by its willHandleKey or
// willReset hook before (with what it saw then).
class RuntimeAppAftermath {
public:
    virtual ~RuntimeAppAftermath() = default;
    virtual Async<void> run(NativeAppRuntimeAdapter& runtime) = 0;
};

// The app's answer before a key: whether the runtime handles it, and the app's aftermath (none
// when it has nothing to do after).
struct RuntimeAppKeyPlan {
    bool runtimeHandles = true;
    std::unique_ptr<RuntimeAppAftermath> aftermath{};

    static RuntimeAppKeyPlan handled(std::unique_ptr<RuntimeAppAftermath> aftermath = nullptr) {
        return {.runtimeHandles = true, .aftermath = std::move(aftermath)};
    }
    static RuntimeAppKeyPlan notHandled() { return {.runtimeHandles = false}; }
    // The runtime handles the key and the app does nothing after: an answer at once.
    static Async<RuntimeAppKeyPlan> handledNow();
};

// Whether a cancellation or reset keeps the runtime's pretyping writing-context boundary.
enum class NativeAppPretypingBoundaryOnReset { drop,
                                               preserve };

class RuntimeApp {
public:
    using Contracts = RuntimeSurfaceContracts;
    using ContractsReadResult = RuntimeSurfaceContractsReadResult;
    using Fields = std::map<std::string, std::string>;

    virtual ~RuntimeApp() = default;

    // Once, when the runtime is made.
    virtual void attach(const std::weak_ptr<NativeAppRuntimeAdapter>&) {}

    // ---------------------------------------------------------------------------------------------
    // The surface: its two reads and the output executor over the same surface adapter.

    // A full read of the focused field: its contracts, or why there are none.
    virtual Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) = 0;
    // Only the field's surface, without the product's contract.
    virtual std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                        uint64_t revisionId) = 0;
    // The diagnostic fields of a read: by default the product read's own beside the surface's.
    virtual Fields contractsDiagnosticFields(const Contracts& contracts) const;
    // Asked once, when the runtime's autocomplete pipeline is built over it, with the session's
    // configuration.
    virtual AppOutputExecutor outputExecutor() const = 0;
    virtual AutocompleteSessionConfiguration sessionConfiguration() const { return AutocompleteSessionConfiguration(5, 4); }
    // Whether a suggestion that would replace the one on screen waits to be drawn.
    virtual bool defersReplacementRender(RuntimeTabCaptureGate&) const { return false; }

    // ---------------------------------------------------------------------------------------------
    // The product: one full read turned into the prompt contract.

    virtual RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) = 0;

    // ---------------------------------------------------------------------------------------------
    // The host.

    // The application's root element for a process: by default its application element.
    virtual std::optional<AXUIElement> root(int32_t processIdentifier);
    // Told every time the runtime's active process is set or cleared.
    virtual void activeProcessDidChange(std::optional<int32_t>) {}
    // Whether the app's view of the host (a browser product's observed page) is current for the
    // process, and whether a typed text mutation may go on when it is not.
    virtual bool hostObservationIsCurrent(int32_t) const { return true; }
    virtual bool hostObservationCanAdvanceAfterTextMutation(int32_t) const { return false; }
    // Switches on the web content's accessibility; asked only of a row that says it activates it.
    virtual AXHostAccessibilityBridgeActivationReport activateHostAccessibilityBridge(const AXUIElement& root,
                                                                                      int32_t processIdentifier);

    // ---------------------------------------------------------------------------------------------
    // Keys typed into the field.

    // Whether an unsupported text mutation ends the visible suggestion.
    virtual bool unsupportedTextMutationBoundary(const KeystrokeEvent&) const { return false; }
    virtual SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior(const KeystrokeEvent&) const {
        return SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface;
    }
    virtual SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness(const KeystrokeEvent&) const {
        return SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent;
    }
    virtual bool projectsEnterAsNewline(const KeystrokeEvent&) const { return false; }
    // How each typed text mutation's projection ended.
    virtual void textMutationProjectionDidResolve(const NativeAppTextMutationProjectionResolution&) {}

    // ---------------------------------------------------------------------------------------------
    // Hooks at the runtime's RuntimeAdapter operations.

    // The wait before a pre-typing surface read, and before a retry of its route.
    virtual uint64_t pretypingAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh&) const { return 0; }
    virtual RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(const RuntimeSurfaceProofRefresh&) const {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    virtual bool supportsPreRoutingHostDeliveredPointerDragCapture() const { return false; }
    virtual std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const { return std::nullopt; }

    // Asked only for the app's own bundle (any other the runtime declines itself).
    virtual RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent&) const {
        return RuntimeAdapterRoutingDecision::deferToBundleMatch;
    }
    virtual RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation&) const {
        return RuntimeAdapterRoutingDecision::deferToBundleMatch;
    }
    virtual RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh&) const {
        return RuntimeAdapterRoutingDecision::deferToBundleMatch;
    }

    // Before the runtime's own handling of a routed key: whether the runtime handles it (an app
    // may deal with the key itself or drop it) and what the app does once it has. Called as the
    // key is handed to the runtime, so what an app does before its first suspension happens then.
    // The default lets the runtime handle every key and does nothing after.
    virtual Async<RuntimeAppKeyPlan> willHandleKey(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                                                   std::string targetBundleId);
    virtual Async<void> observePointerEvent(PointerEventObservation event, std::string targetBundleId);
    // These two only for the app's own bundle.
    virtual void observeHostDeliveredPointerDrag(const PointerEventObservation&) {}
    virtual void inputResolutionDidComplete(const KeystrokeEvent&) {}

    // Before the runtime's own surface-proof refresh, called as the refresh is handed to the
    // runtime as willHandleKey is: whether the runtime goes on with it (an app may settle its own
    // state first, or end the refresh there). The default goes on at once.
    virtual Async<bool> willRefreshSurfaceProof(NativeAppRuntimeAdapter& runtime, RuntimeSurfaceProofRefresh refresh);
    // Before every cancellation and reset from outside the runtime; the context is absent when
    // only a reason was given.
    virtual NativeAppPretypingBoundaryOnReset pendingWorkWillEnd(const std::string&, const RuntimeResetContext*) {
        return NativeAppPretypingBoundaryOnReset::drop;
    }
    // Before the runtime's own reset, after pendingWorkWillEnd() and called as the reset is handed
    // on: what the app does once the runtime has reset. The default does nothing after.
    virtual Async<std::unique_ptr<RuntimeAppAftermath>> willReset(std::optional<std::string> surfaceID);

    // Answers at once: the runtime goes on, and nothing is left to do after a reset.
    static Async<bool> runtimeGoesOn();
    static Async<std::unique_ptr<RuntimeAppAftermath>> noAftermath();

    // ---------------------------------------------------------------------------------------------
    // A product inside a web browser, recognised by the page the router observed rather than by
    // bundle identifier alone. The router asks only such an app the snapshot forms.

    virtual bool routesByBrowserPage() const { return false; }
    virtual RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent&, const std::string&,
                                                          const RuntimeBrowserRouteSnapshot&) const {
        return RuntimeAdapterRoutingDecision::skip;
    }
    virtual RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh&, const std::string&,
                                                          const RuntimeBrowserRouteSnapshot&) const {
        return RuntimeAdapterRoutingDecision::skip;
    }
    virtual RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation&, const std::string&,
                                                          const RuntimeBrowserRouteSnapshot&) const {
        return RuntimeAdapterRoutingDecision::skip;
    }
    virtual void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot&) {}
    virtual void clearBrowserHostObservation() {}
};

// One full read handed to the session: the app's writing contract with the read's surface, or, when
// the app can make none, the field let go of under the read's surface identifier.
Async<RuntimeAutocompletePipelineMutationResult> updateSessionWithFullRead(
    std::shared_ptr<RuntimeApp> app, std::shared_ptr<RuntimeAutocompleteEngine> engine, RuntimeSurfaceContracts contracts,
    std::optional<SuggestionInteraction> interaction, std::optional<RuntimeHostTextMutationCommitFence> commitFence,
    RuntimeAutocompleteEngine::ShouldApply shouldApply);

}  // namespace corvaline
