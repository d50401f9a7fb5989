#include "Apps/GoogleDocs/Core/GoogleDocsLiveCandidateCache.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using Cache = GoogleDocsLiveCandidateCache;

std::optional<Cache::Entry> Cache::snapshot(const AXUIElement& root) const {
    MutexLock guard(lock);
    if (!stored || !(stored->root == root)) return std::nullopt;
    return stored;
}

std::optional<Cache::Entry> Cache::storedEntry() const {
    MutexLock guard(lock);
    return stored;
}

bool Cache::hasEntry() const {
    MutexLock guard(lock);
    return stored.has_value();
}

bool Cache::recordIfEmpty(Entry entry) {
    MutexLock guard(lock);
    if (stored) return false;
    stored = std::move(entry);
    return true;
}

void Cache::record(Entry entry) {
    MutexLock guard(lock);
    stored = std::move(entry);
}

void Cache::clear(const Entry& entry) { clear(std::optional<std::string>(entry.cacheIdentity)); }

bool Cache::clear(const std::optional<std::string>& cacheIdentity) {
    if (!cacheIdentity) return false;
    MutexLock guard(lock);
    if (!stored || !text::canonicallyEquivalent(stored->cacheIdentity, *cacheIdentity)) return false;
    stored.reset();
    return true;
}

bool Cache::clearOfficeEditingDiscovery(const GoogleDocsTerminalBoundaryRejection& rejection,
                                        const std::optional<std::string>& cacheIdentity, const Candidate& candidate) {
    if (!cacheIdentity) return false;
    MutexLock guard(lock);
    if (!stored || !text::canonicallyEquivalent(stored->cacheIdentity, *cacheIdentity)) return false;
    const Candidate& cached = stored->candidate;
    bool remove = false;
    switch (rejection.cacheRecovery) {
        case GoogleDocsTerminalBoundaryCacheRecovery::none: return false;
        case GoogleDocsTerminalBoundaryCacheRecovery::invalidateIncompleteOfficeDiscovery:
            // Only a discovery that neither saw the control nor searched to the end is in doubt.
            remove = !candidate.officeEditingFileExtensionElement && !cached.officeEditingFileExtensionElement &&
                     !candidate.officeEditingOwnershipDiscoveryWasConclusive &&
                     !cached.officeEditingOwnershipDiscoveryWasConclusive;
            break;
        case GoogleDocsTerminalBoundaryCacheRecovery::invalidateCachedOfficeEditingElement:
            remove = candidate.officeEditingFileExtensionElement && cached.officeEditingFileExtensionElement &&
                     *candidate.officeEditingFileExtensionElement == *cached.officeEditingFileExtensionElement;
            break;
    }
    if (remove) stored.reset();
    return remove;
}

void Cache::removeEntry() {
    MutexLock guard(lock);
    stored.reset();
}

}  // namespace corvaline
