#pragma once

// What the Docs runtime asks of the browser it runs in. The coordinator is written once, against
// this interface, and built once per browser with that browser's host: the host names the
// runtime, forwards every Docs read to the browser's reading facade, builds the browser's output
// executor (keystrokes in Chrome, a clipboard paste in Safari), and answers the small per-browser
// questions about keys, caret moves and deferred displays. Main thread only.

#include "Accessibility/AXUIElement.h"
#include "Application/Runtime/Adapters/RuntimeAXProcessTarget.h"
#include "Application/Runtime/App/AppOutputExecutor.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"
#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"
#include "Apps/GoogleDocs/Core/GoogleDocsScopedInputBuffer.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceContractsReadAttempt.h"
#include "AutoComplete/Session/AutocompleteSessionConfiguration.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionInteraction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

class GoogleDocsDraftTruthSession;
class RuntimeTabCaptureGate;
struct SupportedApp;

struct GoogleDocsRuntimeHostIdentity {
    GoogleDocsBrowserKind browserKind = GoogleDocsBrowserKind::chrome;
    std::string appBundleID;
    std::string diagnosticNamespace;
    std::string runtimeAdapterID;
    bool operator==(const GoogleDocsRuntimeHostIdentity&) const = default;

    // The browser's Google Docs row, and the identity its values make.
    static const SupportedApp& app(GoogleDocsBrowserKind browserKind);
    static GoogleDocsRuntimeHostIdentity of(GoogleDocsBrowserKind browserKind);
};

// What an Enter without Control, Option, Command or Function does.
enum class GoogleDocsEnterInputBehavior {
    focusBoundary,     // ends the Docs focus scope: a full reset
    projectedNewline,  // projected onto the visible suggestion as a new line
};

std::string_view name(GoogleDocsEnterInputBehavior behavior);

struct GoogleDocsRuntimeInputPolicy {
    GoogleDocsEnterInputBehavior enterBehavior = GoogleDocsEnterInputBehavior::focusBoundary;

    // The key ends the Docs focus scope. A Tab the gate captured for acceptance does not.
    bool requiresFocusBoundaryReset(const KeystrokeEvent& event, bool hasCapturedTab) const;
    // The key can be projected onto the visible suggestion before the document is read again.
    bool canProjectWithoutLiveRead(const KeystrokeEvent& event) const;
    // A projected new line has no placement until the document is read again.
    SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness(const KeystrokeEvent& event) const;
    bool projectsEnterAsNewline() const { return enterBehavior == GoogleDocsEnterInputBehavior::projectedNewline; }

    bool operator==(const GoogleDocsRuntimeInputPolicy&) const = default;
};

struct GoogleDocsRuntimeCaretPolicy {
    // After a caret move or a focus change by mouse the journal is dropped and the next read,
    // made after the delay, is authoritative.
    struct AuthoritativeAfterSettle {
        uint64_t delayNanoseconds = 0;
        bool operator==(const AuthoritativeAfterSettle&) const = default;
    };
    // Caret moves keep the current surface.
    struct PreserveCurrentSurface {
        bool operator==(const PreserveCurrentSurface&) const = default;
    };
    CaseVariant<AuthoritativeAfterSettle, PreserveCurrentSurface> value{PreserveCurrentSurface{}};

    static GoogleDocsRuntimeCaretPolicy authoritativeAfterSettle(uint64_t delayNanoseconds);
    static GoogleDocsRuntimeCaretPolicy preserveCurrentSurface();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool shouldRefreshSurfaceAfterCaretMove(const KeystrokeEvent& event) const;
    bool shouldClearDraftTruth(const RuntimeSurfaceProofRefresh& refresh) const;
    // Waits the delay for a caret or mouse-focus refresh. A cancelled wait ends early and
    // returns normally.
    Async<void> settleCaretRefreshIfNeeded(RuntimeSurfaceProofRefresh refresh) const;

    bool operator==(const GoogleDocsRuntimeCaretPolicy&) const = default;
};
extern template class CaseVariant<
    GoogleDocsRuntimeCaretPolicy::AuthoritativeAfterSettle,
    GoogleDocsRuntimeCaretPolicy::PreserveCurrentSurface>;

// What the runtime hands a host to build its output executor. Every function is called on the
// main thread.
struct GoogleDocsRuntimeOutputContext {
    std::shared_ptr<RuntimeAXProcessTarget> processTarget{};
    // The application element of the observed page, only while the bound observation still
    // validates for the process.
    std::function<std::optional<AXUIElement>(int32_t processIdentifier)> validatedRootProvider{};
    std::function<std::optional<std::string>()> routeURLProvider{};
    std::shared_ptr<GoogleDocsDraftTruthSession> draftTruthSession{};
    std::function<bool(const SuggestionSurfaceState&)> canInjectIntoSurface{};
    std::function<std::optional<SuggestionSurfaceState>(uint64_t revisionId)> liveSurfaceProvider{};
    // Journals accepted text; the injected segment's identifier, or nothing when ignored.
    std::function<std::optional<uint64_t>(const std::string& text, const std::string& surfaceID)> didRecordInjectedText{};
    std::function<void(const SuggestionAuthorizedInjection&, const SuggestionSurfaceState&)> didCompleteInjection{};
    std::function<void(uint64_t segment, const std::string& surfaceID)> didConfirmInjectedTextProof{};
    std::function<void(uint64_t segment, const std::string& surfaceID)> didRejectInjectedTextProof{};
    std::function<void(uint64_t segment, const std::string& surfaceID, const std::string& reason)>
        didFinishInjectedTextTransactionWithoutConsumptionProof{};
};

class GoogleDocsRuntimeHost {
public:
    virtual ~GoogleDocsRuntimeHost() = default;

    virtual const GoogleDocsRuntimeHostIdentity& identity() const = 0;
    virtual const AutocompleteSessionConfiguration& autocompleteConfiguration() const = 0;

    // Forwarded to the browser's reading facade.
    virtual GoogleDocsSurfaceContractsReadAttempt surfaceContractsReadAttempt(
        const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionID,
        const GoogleDocsScopedInputBuffer& inputBuffer) const = 0;
    virtual std::optional<GoogleDocsSuggestionSurfaceRead> suggestionSurfaceRead(
        const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionID,
        const GoogleDocsScopedInputBuffer& inputBuffer) const = 0;
    virtual std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                         const std::optional<std::string>& pageURL,
                                                                         uint64_t revisionID) const = 0;
    virtual GoogleDocsAccessibilityReadiness accessibilityReadiness(const AXUIElement& root,
                                                                    const std::optional<std::string>& pageURL) const = 0;
    virtual bool requiresStructuralDiscovery() const = 0;
    virtual Async<void> prepareStructuralDiscovery(std::optional<AXUIElement> root,
                                                   std::optional<std::string> pageURL) const = 0;
    virtual void invalidateRetainedSurfaceObservation() const = 0;

    // Whatever the browser needs before a live read of the root.
    virtual void prepareLiveSurfaceRead(const AXUIElement& root) const = 0;
    virtual AppOutputExecutor makeOutputExecutor(GoogleDocsRuntimeOutputContext context) = 0;
    virtual void cancelPendingOutputWork(std::string_view reason) = 0;
    virtual bool shouldDeferReplacementRender(RuntimeTabCaptureGate& tabCaptureGate) const = 0;
    virtual bool shouldRetryDeferredDisplayCommit(const KeystrokeEvent& event) const = 0;
    virtual SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness(const KeystrokeEvent& event) const = 0;
    virtual bool projectsEnterAsNewline(const KeystrokeEvent& event) const = 0;
    virtual bool requiresFocusBoundaryReset(const KeystrokeEvent& event, bool hasCapturedTab) const = 0;
    virtual bool canProjectWithoutLiveRead(const KeystrokeEvent& event) const = 0;
    virtual bool shouldRefreshSurfaceAfterCaretMove(const KeystrokeEvent& event) const = 0;
    virtual Async<void> settleCaretRefreshIfNeeded(RuntimeSurfaceProofRefresh refresh) const = 0;
    virtual bool shouldClearDraftTruth(const RuntimeSurfaceProofRefresh& refresh) const = 0;
};

}  // namespace corvaline
