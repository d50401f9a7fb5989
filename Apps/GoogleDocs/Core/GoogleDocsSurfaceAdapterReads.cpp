#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterReads.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/SerialQueue.h"

namespace corvaline {

using Reads = GoogleDocsSurfaceAdapterReads;

Reads::GoogleDocsSurfaceAdapterReads(std::shared_ptr<const GoogleDocsSurfaceHost> host,
                                     std::shared_ptr<SerialQueue> discoveryQueue)
    : core_(std::move(host), std::make_shared<GoogleDocsLiveCandidateCache>()),
      discoveryQueue_(std::move(discoveryQueue)) {}

bool Reads::requiresStructuralDiscovery() const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.requiresStructuralDiscovery();
}

Async<void> Reads::prepareStructuralDiscovery(std::optional<AXUIElement> root, std::optional<std::string> pageURL) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.prepareStructuralDiscovery(std::move(root), std::move(pageURL), discoveryQueue_);
}

void Reads::invalidateRetainedSurfaceObservation() const {
    CORVALINE_ASSERT_MAIN_THREAD();
    core_.invalidateRetainedSurfaceObservation();
}

std::optional<SuggestionSurfaceState> Reads::suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                    const std::optional<std::string>& pageURL,
                                                                    uint64_t revisionId) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.suggestionSurfaceState(root, pageURL, revisionId, reader_);
}

GoogleDocsSurfaceContractsReadAttempt Reads::surfaceContractsReadAttempt(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const GoogleDocsScopedInputBuffer& inputBuffer) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.surfaceContractsReadAttempt(root, pageURL, revisionId, inputBuffer, reader_);
}

std::optional<GoogleDocsSuggestionSurfaceRead> Reads::suggestionSurfaceRead(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const GoogleDocsScopedInputBuffer& inputBuffer) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.suggestionSurfaceRead(root, pageURL, revisionId, inputBuffer, reader_);
}

GoogleDocsAccessibilityReadiness Reads::accessibilityReadiness(const std::optional<AXUIElement>& root,
                                                               const std::optional<std::string>& pageURL) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.accessibilityReadiness(root, pageURL, reader_);
}

std::optional<GoogleDocsPlacementProof> Reads::placementProof(const std::optional<AXUIElement>& root,
                                                              const std::optional<std::string>& pageURL) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.placementProof(root, pageURL, reader_);
}

std::optional<GoogleDocsInputBufferTrackingProof> Reads::inputBufferTrackingProof(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.inputBufferTrackingProof(root, pageURL, reader_);
}

bool Reads::canTrackInputBuffer(const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL) const {
    return inputBufferTrackingProof(root, pageURL).has_value();
}

}  // namespace corvaline
