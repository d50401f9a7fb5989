#include "Accessibility/LiveAXReader.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsStructuralNodeValidator.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/SerialQueueStep.h"
#include "Platform/Core/Concurrency/Task.h"

#include <atomic>

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;
using Entry = GoogleDocsLiveCandidateCache::Entry;

std::optional<Entry> Core::structuralDiscovery(const AXUIElement& root, const std::optional<std::string>& pageURL,
                                               GoogleDocsBrowserKind browserKind,
                                               GoogleDocsFocusedEditableDiscoveryPolicy discoveryPolicy,
                                               GoogleDocsCachedCandidateValidation validation, const Reader& reader,
                                               const GoogleDocsFocusedEditableFinder::CancellationCheck& isCancelled) {
    const auto candidate = focusedLiveCandidate(root, pageURL, browserKind, discoveryPolicy, reader, isCancelled);
    if (!candidate) return std::nullopt;
    // Unlike a cached candidate's revalidation, a discovery also proves its inline style controls.
    if (!GoogleDocsStructuralNodeValidator::hasValidStructuralNodes(*candidate, validation, true, reader, isCancelled)) {
        return std::nullopt;
    }
    return liveCandidateEntry(browserKind, root, *candidate);
}

namespace {

// A coroutine of its own, so that it owns what it uses: the core that started it may be gone
// when the walk ends.
Async<void> discoverAndRecord(std::shared_ptr<GoogleDocsLiveCandidateCache> cache, AXUIElement root,
                              std::optional<std::string> pageURL, GoogleDocsBrowserKind browserKind,
                              GoogleDocsFocusedEditableDiscoveryPolicy discoveryPolicy,
                              GoogleDocsCachedCandidateValidation validation, std::shared_ptr<SerialQueue> queue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (cache->snapshot(root)) co_return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto discovery = [root, pageURL, browserKind, discoveryPolicy, validation, cancelled]() -> std::optional<Entry> {
        const GoogleDocsFocusedEditableFinder::CancellationCheck isCancelled = [cancelled] {
            return cancelled->load(std::memory_order_acquire);
        };
        const LiveAXReader reader;
        return Core::structuralDiscovery(root, pageURL, browserKind, discoveryPolicy, validation, reader, isCancelled);
    };
    auto onCancel = [cancelled] { cancelled->store(true, std::memory_order_release); };
    auto walk = runOnSerialQueue<std::optional<Entry>>(*queue, std::move(discovery));
    std::optional<Entry> entry = co_await withTaskCancellationHandler(std::move(walk), std::move(onCancel));
    CORVALINE_ASSERT_MAIN_THREAD();
    if (isCurrentTaskCancelled() || !entry) co_return;
    // A read that recorded an editor meanwhile wins.
    cache->recordIfEmpty(std::move(*entry));
}

Async<void> nothingToDiscover() { co_return; }

}  // namespace

bool Core::requiresStructuralDiscovery() const {
    return host_->candidateAccess().cacheMode() == GoogleDocsCandidateCacheMode::reusable &&
           !liveCandidateCache_->hasEntry();
}

void Core::invalidateRetainedSurfaceObservation() const { liveCandidateCache_->removeEntry(); }

Async<void> Core::prepareStructuralDiscovery(std::optional<AXUIElement> root, std::optional<std::string> pageURL,
                                             std::shared_ptr<SerialQueue> queue) const {
    if (!root || host_->candidateAccess().cacheMode() != GoogleDocsCandidateCacheMode::reusable) {
        return nothingToDiscover();
    }
    return prepareStructuralDiscoveryForSupportedHost(std::move(*root), std::move(pageURL), std::move(queue));
}

Async<void> Core::prepareStructuralDiscoveryForSupportedHost(AXUIElement root, std::optional<std::string> pageURL,
                                                             std::shared_ptr<SerialQueue> queue) const {
    const auto& access = host_->candidateAccess();
    return discoverAndRecord(liveCandidateCache_, std::move(root), std::move(pageURL), host_->browserKind(),
                             access.discoveryPolicy(), access.cachedCandidateValidation(), std::move(queue));
}

}  // namespace corvaline
