// The Docs coordinator's structural discovery and the preparation of a document's accessibility,
// joined per document and dropped when the coordinator's lifecycle moves on.

#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

#include <string>

namespace corvaline {

void GoogleDocsRuntimeCoordinator::startStructuralDiscoveryIfNeeded(std::optional<int32_t> processIdentifier) {
    if (structuralDiscoveryTask_ || !structuralDiscoveryPreparer_ || !processIdentifier) return;
    if (structuralDiscoveryRequired_ && !structuralDiscoveryRequired_(*processIdentifier)) return;
    std::weak_ptr<GoogleDocsRuntimeCoordinator> weak = weak_from_this();
    const uint64_t generation = lifecycleGeneration_;
    structuralDiscoveryTask_ = Task<void>::start(
        [preparer = structuralDiscoveryPreparer_, pid = *processIdentifier, weak, generation]() -> Async<void> {
            co_await preparer(pid);
            std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = weak.lock();
            if (alive && alive->lifecycleGeneration_ == generation) alive->structuralDiscoveryTask_.reset();
        });
    // A discovery that needed no suspension has already ended.
    if (structuralDiscoveryTask_ && structuralDiscoveryTask_->isFinished()) structuralDiscoveryTask_.reset();
}

Async<void> GoogleDocsRuntimeCoordinator::prepareDocsAccessibilityIfNeeded(std::optional<int32_t> processIdentifier,
                                                                           std::string context, uint64_t generation,
                                                                           bool force) {
    if (generation != lifecycleGeneration_ || !docsAccessibilityPreparer_ || !processIdentifier) co_return;
    const std::optional<AXUIElement> root = routeRootProvider_ ? routeRootProvider_(*processIdentifier) : std::nullopt;
    if (!root) co_return;
    const GoogleDocsRouteCacheEntry* route = fullRoute(*processIdentifier);
    if (!route) co_return;
    GoogleDocsAccessibilitySupportKey key{.processIdentifier = *processIdentifier,
                                          .documentID = *route->route.documentID,
                                          .documentTabID = *route->route.documentTabID};
    if (!force && docsAccessibilitySupportedDocuments_.contains(key)) co_return;

    // Held across the awaits: the preparation entry and the set are touched after them.
    std::shared_ptr<GoogleDocsRuntimeCoordinator> self = shared_from_this();
    std::optional<Task<GoogleDocsAccessibilityPreparationReport>> joined;
    if (const auto running = docsAccessibilityPreparations_.find(key); running != docsAccessibilityPreparations_.end()) {
        joined = running->second.task;
    }
    GoogleDocsAccessibilityPreparationReport report;
    if (joined) {
        report = co_await joined->value();
    } else {
        const uint64_t id = ++nextDocsAccessibilityPreparationID_;
        Task<GoogleDocsAccessibilityPreparationReport> task = Task<GoogleDocsAccessibilityPreparationReport>::start(
            [preparer = docsAccessibilityPreparer_, root = *root, pid = *processIdentifier,
             preparationContext = "docsAccessibility." + context]() -> Async<GoogleDocsAccessibilityPreparationReport> {
                co_return co_await preparer(root, pid, preparationContext);
            });
        docsAccessibilityPreparations_.insert_or_assign(key, DocsAccessibilityPreparation{.id = id, .task = task});
        report = co_await task.value();
        if (const auto entry = docsAccessibilityPreparations_.find(key);
            entry != docsAccessibilityPreparations_.end() && entry->second.id == id) {
            docsAccessibilityPreparations_.erase(entry);
        }
    }
    if (generation != lifecycleGeneration_) co_return;
    if (report.after.hasFocusedBody && report.after.hasBrailleSupport) {
        docsAccessibilitySupportedDocuments_.insert(key);
    } else {
        docsAccessibilitySupportedDocuments_.erase(key);
    }
}

}  // namespace corvaline
