#include "SurfaceAdapters/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"

#include "Platform/Core/Concurrency/SerialQueue.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/GoogleDocsChromeSurfaceHost.h"

namespace corvaline {

using Adapter = GoogleDocsChromeSurfaceAdapter;

Adapter::GoogleDocsChromeSurfaceAdapter()
    : GoogleDocsChromeSurfaceAdapter(std::make_shared<SerialQueue>("com.corvaline.google-docs.chrome.structural-discovery")) {}

Adapter::GoogleDocsChromeSurfaceAdapter(std::shared_ptr<SerialQueue> discoveryQueue)
    : core_(std::make_shared<GoogleDocsChromeSurfaceHost>(), std::make_shared<GoogleDocsLiveCandidateCache>()),
      discoveryQueue_(std::move(discoveryQueue)) {}

bool Adapter::requiresStructuralDiscovery() const { return core_.requiresStructuralDiscovery(); }

Async<void> Adapter::prepareStructuralDiscovery(std::optional<AXUIElement> root, std::optional<std::string> pageURL) const {
    return core_.prepareStructuralDiscovery(std::move(root), std::move(pageURL), discoveryQueue_);
}

void Adapter::invalidateRetainedSurfaceObservation() const { core_.invalidateRetainedSurfaceObservation(); }

std::optional<SuggestionSurfaceState> Adapter::suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                      const std::optional<std::string>& pageURL,
                                                                      uint64_t revisionId) const {
    return core_.suggestionSurfaceState(root, pageURL, revisionId, reader_);
}

GoogleDocsSurfaceContractsReadAttempt Adapter::surfaceContractsReadAttempt(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const GoogleDocsScopedInputBuffer& inputBuffer) const {
    return core_.surfaceContractsReadAttempt(root, pageURL, revisionId, inputBuffer, reader_);
}

std::optional<GoogleDocsSuggestionSurfaceRead> Adapter::suggestionSurfaceRead(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const GoogleDocsScopedInputBuffer& inputBuffer) const {
    return core_.suggestionSurfaceRead(root, pageURL, revisionId, inputBuffer, reader_);
}

GoogleDocsAccessibilityReadiness Adapter::accessibilityReadiness(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL) const {
    return core_.accessibilityReadiness(root, pageURL, reader_);
}

std::optional<GoogleDocsPlacementProof> Adapter::placementProof(const std::optional<AXUIElement>& root,
                                                                const std::optional<std::string>& pageURL) const {
    return core_.placementProof(root, pageURL, reader_);
}

std::optional<GoogleDocsInputBufferTrackingProof> Adapter::inputBufferTrackingProof(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL) const {
    return core_.inputBufferTrackingProof(root, pageURL, reader_);
}

bool Adapter::canTrackInputBuffer(const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL) const {
    return inputBufferTrackingProof(root, pageURL).has_value();
}

std::optional<SuggestionSurfaceState> Adapter::injectionSurfaceState(const std::optional<AXUIElement>& root,
                                                                     const std::optional<std::string>& pageURL,
                                                                     uint64_t revisionId,
                                                                     const SuggestionSurfaceState& currentProof,
                                                                     const SuggestionSurfaceState& renderedProof,
                                                                     const GoogleDocsScopedInputBuffer& inputBuffer) const {
    return core_.injectionSurfaceState(root, pageURL, revisionId, currentProof, renderedProof, inputBuffer, reader_);
}

GoogleDocsChromeRenderSurfaceAuthorizationResult Adapter::renderSurfaceAuthorizationResult(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
    const GoogleDocsScopedInputBuffer& inputBuffer) const {
    return core_.renderSurfaceAuthorizationResult(root, pageURL, revisionId, currentProof, renderedProof, inputBuffer,
                                                  reader_);
}

GoogleDocsChromeRenderSurfaceAuthorizationResult Adapter::renewingRenderSurfaceAuthorizationResult(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
    GoogleDocsDraftTruthSession& draftTruthSession) const {
    return core_.renewingRenderSurfaceAuthorizationResult(root, pageURL, revisionId, currentProof, renderedProof,
                                                          draftTruthSession, reader_);
}

}  // namespace corvaline
