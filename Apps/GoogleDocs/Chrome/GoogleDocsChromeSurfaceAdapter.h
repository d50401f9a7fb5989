#pragma once

// The one entry point of Docs reading in Chrome, kept by the runtime for the life of the process:
// the reads both browsers offer over a Chrome host, and the output side's injection and render
// authorization reads.

#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeRenderSurfaceAuthorization.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterReads.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class GoogleDocsDraftTruthSession;
class SerialQueue;

class GoogleDocsChromeSurfaceAdapter final : public GoogleDocsSurfaceAdapterReads {
public:
    GoogleDocsChromeSurfaceAdapter();
    // Discovery walks on `discoveryQueue` instead of a queue of its own.
    explicit GoogleDocsChromeSurfaceAdapter(std::shared_ptr<SerialQueue> discoveryQueue);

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
};

}  // namespace corvaline
