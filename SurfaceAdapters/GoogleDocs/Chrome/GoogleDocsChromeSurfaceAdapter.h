#pragma once

// The one entry point of Docs reading in Chrome. The runtime keeps one for the life of the
// process and calls it on the main thread with the browser's root element and the page URL it
// observed (either may be absent). It owns one Chrome host, one live candidate cache and the
// serial queue structural discovery walks on; copies share all three.

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/GoogleDocsChromeRenderSurfaceAuthorization.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceContractsReadAttempt.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class GoogleDocsDraftTruthSession;
class SerialQueue;

class GoogleDocsChromeSurfaceAdapter final {
public:
    GoogleDocsChromeSurfaceAdapter();
    // Discovery walks on `discoveryQueue` instead of a queue of its own.
    explicit GoogleDocsChromeSurfaceAdapter(std::shared_ptr<SerialQueue> discoveryQueue);

    const GoogleDocsSurfaceAdapterCore& core() const { return core_; }

    // The cache holds no editor.
    bool requiresStructuralDiscovery() const;
    // Finds the editor off the main thread and records it into an empty cache; returns at once
    // without a root or with an editor cached for this root. Ends silently when nothing is found
    // or the awaiting task is cancelled.
    Async<void> prepareStructuralDiscovery(std::optional<AXUIElement> root, std::optional<std::string> pageURL) const;
    // The runtime dropped the observed page.
    void invalidateRetainedSurfaceObservation() const;

    // Discovers the editor afresh on every call.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId) const;
    GoogleDocsSurfaceContractsReadAttempt surfaceContractsReadAttempt(const std::optional<AXUIElement>& root,
                                                                      const std::optional<std::string>& pageURL,
                                                                      uint64_t revisionId,
                                                                      const GoogleDocsScopedInputBuffer& inputBuffer) const;
    // A journal that continues typing uses the cached editor only, and its projection first.
    std::optional<GoogleDocsSuggestionSurfaceRead> suggestionSurfaceRead(const std::optional<AXUIElement>& root,
                                                                         const std::optional<std::string>& pageURL,
                                                                         uint64_t revisionId,
                                                                         const GoogleDocsScopedInputBuffer& inputBuffer) const;
    GoogleDocsAccessibilityReadiness accessibilityReadiness(const std::optional<AXUIElement>& root,
                                                            const std::optional<std::string>& pageURL) const;
    std::optional<GoogleDocsPlacementProof> placementProof(const std::optional<AXUIElement>& root,
                                                           const std::optional<std::string>& pageURL) const;
    std::optional<GoogleDocsInputBufferTrackingProof> inputBufferTrackingProof(const std::optional<AXUIElement>& root,
                                                                               const std::optional<std::string>& pageURL) const;
    bool canTrackInputBuffer(const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL) const;

    // The output side's reads: the surface at the caret the page reports now, and the render
    // authorization, renewed once through the journal after a definitive rejection.
    std::optional<SuggestionSurfaceState> injectionSurfaceState(const std::optional<AXUIElement>& root,
                                                                const std::optional<std::string>& pageURL,
                                                                uint64_t revisionId,
                                                                const SuggestionSurfaceState& currentProof,
                                                                const SuggestionSurfaceState& renderedProof,
                                                                const GoogleDocsScopedInputBuffer& inputBuffer) const;
    GoogleDocsChromeRenderSurfaceAuthorizationResult renderSurfaceAuthorizationResult(
        const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
        const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
        const GoogleDocsScopedInputBuffer& inputBuffer) const;
    GoogleDocsChromeRenderSurfaceAuthorizationResult renewingRenderSurfaceAuthorizationResult(
        const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
        const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
        GoogleDocsDraftTruthSession& draftTruthSession) const;

private:
    GoogleDocsSurfaceAdapterCore core_;
    std::shared_ptr<SerialQueue> discoveryQueue_;
    LiveAXReader reader_;
};

}  // namespace corvaline
