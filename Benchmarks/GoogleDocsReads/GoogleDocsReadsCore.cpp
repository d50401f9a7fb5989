#include "Benchmarks/GoogleDocsReads/GoogleDocsReads.h"

#include "Accessibility/LiveAXReader.h"
#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceHost.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariSurfaceHost.h"
#include "Benchmarks/BenchmarkDesktop.h"

#include <memory>
#include <utility>

namespace corvaline::benchmarks::docs_reads {

namespace {

// The read of a keystroke: the cached candidate re-proved, then the facts of its document end.
void factsRead(benchmark::State& state, std::string_view page, std::shared_ptr<const GoogleDocsSurfaceHost> surfaceHost) {
    BenchmarkDesktop::reset();
    const int32_t processIdentifier = BenchmarkDesktop::launch(fixture(page));
    if (surfaceHost->browserKind() == GoogleDocsBrowserKind::safari) drawSafariCaretAfterLastWord(processIdentifier);
    const LiveAXReader reader;
    const GoogleDocsSurfaceAdapterCore core(std::move(surfaceHost), std::make_shared<GoogleDocsLiveCandidateCache>());
    const AXUIElement root = AXUIElement::application(processIdentifier);
    const auto discovered = core.focusedLiveCandidate(root, std::nullopt, reader);
    if (!discovered || !core.recordLiveCandidate(root, *discovered)) {
        state.SkipWithError("no editor found");
        return;
    }
    const auto buffer = GoogleDocsScopedInputBuffer::empty();
    measureReads(state, "requestsPerRead", [&]() -> const char* {
        const auto live = core.fastLiveCandidateRead(root, std::nullopt, std::nullopt, std::nullopt, std::nullopt, reader);
        const auto facts = live ? core.facts(live->candidate, 1, buffer, std::nullopt, false, reader) : std::nullopt;
        if (!facts || !facts->placementReadiness.is<SuggestionPlacementReadiness::Ready>()) {
            return "the document end was not read";
        }
        benchmark::DoNotOptimize(facts->userDraft.size());
        return nullptr;
    });
    BenchmarkDesktop::reset();
}

// The walk structural discovery runs off the main thread: the page URL, the focus chain, the
// structural scan and the Office ownership, then the structural validation with the inline
// style controls, on each browser's document end.
void structuralDiscovery(benchmark::State& state, std::string_view page,
                         std::shared_ptr<const GoogleDocsSurfaceHost> surfaceHost) {
    BenchmarkDesktop::reset();
    const int32_t processIdentifier = BenchmarkDesktop::launch(fixture(page));
    const LiveAXReader reader;
    const AXUIElement root = AXUIElement::application(processIdentifier);
    const auto& access = surfaceHost->candidateAccess();
    measureReads(state, "requestsPerDiscovery", [&]() -> const char* {
        const auto entry = GoogleDocsSurfaceAdapterCore::structuralDiscovery(
            root, std::nullopt, surfaceHost->browserKind(), access.discoveryPolicy(), access.cachedCandidateValidation(),
            reader, {});
        if (!entry) return "no editor found";
        benchmark::DoNotOptimize(entry->surfaceID.size());
        return nullptr;
    });
    BenchmarkDesktop::reset();
}

}  // namespace

void chromeFactsRead(benchmark::State& state) {
    factsRead(state, "Chrome/calibri-document-end.json", std::make_shared<GoogleDocsChromeSurfaceHost>());
}

void safariFactsRead(benchmark::State& state) {
    factsRead(state, "Safari/word-document-end.json", std::make_shared<GoogleDocsSafariSurfaceHost>());
}

void chromeStructuralDiscovery(benchmark::State& state) {
    structuralDiscovery(state, "Chrome/calibri-document-end.json", std::make_shared<GoogleDocsChromeSurfaceHost>());
}

void safariStructuralDiscovery(benchmark::State& state) {
    structuralDiscovery(state, "Safari/word-document-end.json", std::make_shared<GoogleDocsSafariSurfaceHost>());
}

}  // namespace corvaline::benchmarks::docs_reads
