#pragma once

// The one entry point of Docs reading in Safari. The runtime keeps one for the life of the
// process and calls it on the main thread with the browser's root element and the page URL it
// observed (either may be absent). It owns one Safari host, one live candidate cache and the
// serial queue structural discovery walks on; copies share all three. Every read is
// authoritative and falls back to discovery when the cached editor misses; Safari pastes its
// output itself, so there are no injection reads, and a completed paste teaches the host's
// font-size calibrator.

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceContractsReadAttempt.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsSafariSurfaceHost;
class SerialQueue;

class GoogleDocsSafariSurfaceAdapter final {
public:
    GoogleDocsSafariSurfaceAdapter();
    // Discovery walks on `discoveryQueue` instead of a queue of its own.
    explicit GoogleDocsSafariSurfaceAdapter(std::shared_ptr<SerialQueue> discoveryQueue);

    const GoogleDocsSurfaceAdapterCore& core() const { return core_; }

    // The cache holds no editor.
    bool requiresStructuralDiscovery() const;
    // Finds the editor off the main thread and records it into an empty cache; returns at once
    // without a root or with an editor cached for this root. Ends silently when nothing is found
    // or the awaiting task is cancelled.
    Async<void> prepareStructuralDiscovery(std::optional<AXUIElement> root, std::optional<std::string> pageURL) const;
    // The runtime dropped the observed page.
    void invalidateRetainedSurfaceObservation() const;

    // The cached editor first, discovery when it misses.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId) const;
    GoogleDocsSurfaceContractsReadAttempt surfaceContractsReadAttempt(const std::optional<AXUIElement>& root,
                                                                      const std::optional<std::string>& pageURL,
                                                                      uint64_t revisionId,
                                                                      const GoogleDocsScopedInputBuffer& inputBuffer) const;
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

    // A completed paste, for the font-size calibration of the surface; its outcome is not used.
    void recordFontSizeProof(std::string_view surfaceID, std::string_view text, const SuggestionPlacement& beforePlacement,
                             const SuggestionPlacement& afterPlacement) const;

private:
    std::shared_ptr<GoogleDocsSafariSurfaceHost> host_;
    GoogleDocsSurfaceAdapterCore core_;
    std::shared_ptr<SerialQueue> discoveryQueue_;
    LiveAXReader reader_;
};

}  // namespace corvaline
