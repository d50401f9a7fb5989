#include "Benchmarks/GoogleDocsRender/GoogleDocsRenderRoad.h"

#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"
#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"

#include <optional>
#include <utility>

namespace corvaline::benchmarks::docs_render {

namespace {

// The capture fences are process-wide; the journal's process is one no other code uses.
constexpr int32_t journalProcess = 990'001;

}  // namespace

struct ChromeDocumentEnd::Parts {
    std::optional<AXUIElement> root;
    GoogleDocsChromeSurfaceAdapter adapter;
    SuggestionSurfaceState proof;
    GoogleDocsDraftTruthSession journal{GoogleDocsBrowserKind::chrome, 1, 1};
};

std::shared_ptr<ChromeDocumentEnd> ChromeDocumentEnd::read(int32_t processIdentifier) {
    auto parts = std::make_unique<Parts>();
    parts->root = AXUIElement::application(processIdentifier);
    const auto proof = parts->adapter.suggestionSurfaceState(parts->root, std::nullopt, 5);
    if (!proof || !proof->readyPlacement()) return nullptr;
    parts->proof = *proof;

    auto& journal = parts->journal;
    const GoogleDocsDraftTruthScope scope{.opaqueID = "chrome:bench:1AbC_dEf-123:t.0",
                                          .expectedDocumentID = "1AbC_dEf-123",
                                          .expectedDocumentTabID = "t.0",
                                          .browserKind = GoogleDocsBrowserKind::chrome,
                                          .processIdentifier = journalProcess};
    const auto fence = HostTextMutationCaptureFence::snapshot(journalProcess);
    journal.begin(scope, fence.capturedGeneration, fence.runtimeResolutionGeneration, true);
    journal.reconcile(journal.snapshot(), parts->proof, GoogleDocsDraftSource::verifiedAXDocumentText, std::nullopt);
    return std::shared_ptr<ChromeDocumentEnd>(new ChromeDocumentEnd(std::move(parts)));
}

ChromeDocumentEnd::ChromeDocumentEnd(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

ChromeDocumentEnd::~ChromeDocumentEnd() = default;

const SuggestionSurfaceState& ChromeDocumentEnd::proof() const { return parts_->proof; }

GoogleDocsChromeRenderSurfaceAuthorizationResult ChromeDocumentEnd::renderAuthorization(
    const SuggestionSurfaceState& current, const SuggestionSurfaceState& rendered) {
    return parts_->adapter.renewingRenderSurfaceAuthorizationResult(parts_->root, std::nullopt, current.revisionId,
                                                                    current, rendered, parts_->journal);
}

}  // namespace corvaline::benchmarks::docs_render
