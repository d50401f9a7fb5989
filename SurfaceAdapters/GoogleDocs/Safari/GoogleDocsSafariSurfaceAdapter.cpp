#include "SurfaceAdapters/GoogleDocs/Safari/GoogleDocsSafariSurfaceAdapter.h"

#include "Platform/Core/Concurrency/SerialQueue.h"
#include "SurfaceAdapters/GoogleDocs/Safari/GoogleDocsSafariSurfaceHost.h"

namespace corvaline {

using Adapter = GoogleDocsSafariSurfaceAdapter;

Adapter::GoogleDocsSafariSurfaceAdapter()
    : GoogleDocsSafariSurfaceAdapter(std::make_shared<SerialQueue>("com.corvaline.google-docs.safari.structural-discovery")) {}

Adapter::GoogleDocsSafariSurfaceAdapter(std::shared_ptr<SerialQueue> discoveryQueue)
    : host_(std::make_shared<GoogleDocsSafariSurfaceHost>()),
      core_(host_, std::make_shared<GoogleDocsLiveCandidateCache>()),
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

void Adapter::recordFontSizeProof(std::string_view surfaceID, std::string_view text,
                                  const SuggestionPlacement& beforePlacement,
                                  const SuggestionPlacement& afterPlacement) const {
    host_->safariPlacementReader().fontSizeCalibrator().recordPasteProof(surfaceID, text, beforePlacement, afterPlacement);
}

}  // namespace corvaline
