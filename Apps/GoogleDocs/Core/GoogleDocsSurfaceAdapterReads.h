#pragma once

// The reads both Docs facades offer, over one core: its host, its live candidate cache, and the
// serial queue structural discovery walks on. Each facade owns one of each; copies share them.
// Called on the main thread with the browser's root element and the page URL the runtime
// observed (either may be absent).

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceContractsReadAttempt.h"
#include "Platform/Core/Concurrency/Async.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class SerialQueue;

class GoogleDocsSurfaceAdapterReads {
public:
    const GoogleDocsSurfaceAdapterCore& core() const { return core_; }

    // The cache holds no editor.
    bool requiresStructuralDiscovery() const;
    // Finds the editor off the main thread and records it into an empty cache; returns at once
    // without a root or with an editor cached for this root. Ends silently when nothing is found
    // or the awaiting task is cancelled.
    Async<void> prepareStructuralDiscovery(std::optional<AXUIElement> root, std::optional<std::string> pageURL) const;
    // The runtime dropped the observed page.
    void invalidateRetainedSurfaceObservation() const;

    // Chrome discovers the editor afresh on every call; Safari reads the cached editor first.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId) const;
    GoogleDocsSurfaceContractsReadAttempt surfaceContractsReadAttempt(const std::optional<AXUIElement>& root,
                                                                      const std::optional<std::string>& pageURL,
                                                                      uint64_t revisionId,
                                                                      const GoogleDocsScopedInputBuffer& inputBuffer) const;
    // In Chrome a journal that continues typing uses the cached editor only, and its
    // projection first.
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

protected:
    GoogleDocsSurfaceAdapterReads(std::shared_ptr<const GoogleDocsSurfaceHost> host,
                                  std::shared_ptr<SerialQueue> discoveryQueue);
    ~GoogleDocsSurfaceAdapterReads() = default;

    GoogleDocsSurfaceAdapterCore core_;
    std::shared_ptr<SerialQueue> discoveryQueue_;
    LiveAXReader reader_;
};

}  // namespace corvaline
