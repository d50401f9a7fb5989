#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"

#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceHost.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/SerialQueue.h"

namespace corvaline {

using Adapter = GoogleDocsChromeSurfaceAdapter;

Adapter::GoogleDocsChromeSurfaceAdapter()
    : GoogleDocsChromeSurfaceAdapter(std::make_shared<SerialQueue>("com.corvaline.google-docs.chrome.structural-discovery")) {}

Adapter::GoogleDocsChromeSurfaceAdapter(std::shared_ptr<SerialQueue> discoveryQueue)
    : GoogleDocsSurfaceAdapterReads(std::make_shared<GoogleDocsChromeSurfaceHost>(), std::move(discoveryQueue)) {}

std::optional<SuggestionSurfaceState> Adapter::injectionSurfaceState(const std::optional<AXUIElement>& root,
                                                                     const std::optional<std::string>& pageURL,
                                                                     uint64_t revisionId,
                                                                     const SuggestionSurfaceState& currentProof,
                                                                     const SuggestionSurfaceState& renderedProof,
                                                                     const GoogleDocsScopedInputBuffer& inputBuffer) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.injectionSurfaceState(root, pageURL, revisionId, currentProof, renderedProof, inputBuffer, reader_);
}

GoogleDocsChromeRenderSurfaceAuthorizationResult Adapter::renderSurfaceAuthorizationResult(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
    const GoogleDocsScopedInputBuffer& inputBuffer) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.renderSurfaceAuthorizationResult(root, pageURL, revisionId, currentProof, renderedProof, inputBuffer,
                                                  reader_);
}

GoogleDocsChromeRenderSurfaceAuthorizationResult Adapter::renewingRenderSurfaceAuthorizationResult(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
    GoogleDocsDraftTruthSession& draftTruthSession) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return core_.renewingRenderSurfaceAuthorizationResult(root, pageURL, revisionId, currentProof, renderedProof,
                                                          draftTruthSession, reader_);
}

}  // namespace corvaline
