#pragma once

// What the Chrome and Safari hosts answer alike: the identity and configuration they were made
// with, the reads forwarded to the browser's reading facade, and the key and caret policies they
// carry. Each browser's host adds its live-read preparation, its output executor and its render
// deferral. Main thread only.

#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterReads.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeHost.h"

namespace corvaline {

class GoogleDocsFacadeRuntimeHost : public GoogleDocsRuntimeHost {
public:
    // The values both hosts run with: 5 tokens a chunk, 4 visible units, an 80 ms caret settle.
    static AutocompleteSessionConfiguration shippedAutocompleteConfiguration();
    static GoogleDocsRuntimeCaretPolicy shippedCaretPolicy();

    const GoogleDocsRuntimeHostIdentity& identity() const override { return identity_; }
    const AutocompleteSessionConfiguration& autocompleteConfiguration() const override { return autocompleteConfiguration_; }
    const GoogleDocsRuntimeInputPolicy& inputPolicy() const { return inputPolicy_; }
    const GoogleDocsRuntimeCaretPolicy& caretPolicy() const { return caretPolicy_; }

    GoogleDocsSurfaceContractsReadAttempt surfaceContractsReadAttempt(const std::optional<AXUIElement>& root,
                                                                      const std::optional<std::string>& pageURL,
                                                                      uint64_t revisionID,
                                                                      const GoogleDocsScopedInputBuffer& inputBuffer) const override {
        return facade().surfaceContractsReadAttempt(root, pageURL, revisionID, inputBuffer);
    }
    std::optional<GoogleDocsSuggestionSurfaceRead> suggestionSurfaceRead(const std::optional<AXUIElement>& root,
                                                                         const std::optional<std::string>& pageURL,
                                                                         uint64_t revisionID,
                                                                         const GoogleDocsScopedInputBuffer& inputBuffer) const override {
        return facade().suggestionSurfaceRead(root, pageURL, revisionID, inputBuffer);
    }
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionID) const override {
        return facade().suggestionSurfaceState(root, pageURL, revisionID);
    }
    GoogleDocsAccessibilityReadiness accessibilityReadiness(const AXUIElement& root,
                                                            const std::optional<std::string>& pageURL) const override {
        return facade().accessibilityReadiness(root, pageURL);
    }
    bool requiresStructuralDiscovery() const override { return facade().requiresStructuralDiscovery(); }
    Async<void> prepareStructuralDiscovery(std::optional<AXUIElement> root, std::optional<std::string> pageURL) const override {
        return facade().prepareStructuralDiscovery(std::move(root), std::move(pageURL));
    }
    void invalidateRetainedSurfaceObservation() const override { facade().invalidateRetainedSurfaceObservation(); }

    bool shouldRetryDeferredDisplayCommit(const KeystrokeEvent&) const override { return true; }
    SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness(const KeystrokeEvent& event) const override {
        return inputPolicy_.projectedDisplayReadiness(event);
    }
    // The event is not examined.
    bool projectsEnterAsNewline(const KeystrokeEvent&) const override { return inputPolicy_.projectsEnterAsNewline(); }
    bool requiresFocusBoundaryReset(const KeystrokeEvent& event, bool hasCapturedTab) const override {
        return inputPolicy_.requiresFocusBoundaryReset(event, hasCapturedTab);
    }
    bool canProjectWithoutLiveRead(const KeystrokeEvent& event) const override {
        return inputPolicy_.canProjectWithoutLiveRead(event);
    }
    bool shouldRefreshSurfaceAfterCaretMove(const KeystrokeEvent& event) const override {
        return caretPolicy_.shouldRefreshSurfaceAfterCaretMove(event);
    }
    Async<void> settleCaretRefreshIfNeeded(RuntimeSurfaceProofRefresh refresh) const override {
        return caretPolicy_.settleCaretRefreshIfNeeded(std::move(refresh));
    }
    bool shouldClearDraftTruth(const RuntimeSurfaceProofRefresh& refresh) const override {
        return caretPolicy_.shouldClearDraftTruth(refresh);
    }

protected:
    GoogleDocsFacadeRuntimeHost(GoogleDocsRuntimeHostIdentity identity, GoogleDocsRuntimeInputPolicy inputPolicy)
        : identity_(std::move(identity)),
          autocompleteConfiguration_(shippedAutocompleteConfiguration()),
          inputPolicy_(inputPolicy),
          caretPolicy_(shippedCaretPolicy()) {}

    virtual const GoogleDocsSurfaceAdapterReads& facade() const = 0;

private:
    GoogleDocsRuntimeHostIdentity identity_;
    AutocompleteSessionConfiguration autocompleteConfiguration_;
    GoogleDocsRuntimeInputPolicy inputPolicy_;
    GoogleDocsRuntimeCaretPolicy caretPolicy_;
};

}  // namespace corvaline
